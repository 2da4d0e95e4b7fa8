/*
 * Keeps the run's cookies in one list and the identities removed in the run in another, and builds
 * a Cookie header from them on request. add() and remove() follow the engine's notifications in
 * their order, which matters: a repeated removal is recognised only by the one directly before it.
 * cookieHeader() changes nothing; it puts the still valid stored cookies before the run's, filters
 * them by security, expiry, domain and path, and sorts what is left.
 */
#include "platform/engine/cookie_mirror.h"

#include <QStringList>

#include <algorithm>

namespace {

// The engine writes IPv6 hosts in brackets; QUrl::host() gives them bare.
QString bareHost(QString host)
{
    // "[::1]" becomes "::1"; lower case makes the comparisons in domainMatches() independent of
    // case.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    return host.toLower();
}

bool isSecureScheme(const QString& scheme)
{
    return scheme == QLatin1String("https") || scheme == QLatin1String("wss");
}

} // namespace

void CookieMirror::add(const QNetworkCookie& cookie)
{
    // An addition between two removals breaks the pair, so that the second removal counts as a
    // real one.
    m_lastRemoval.reset();
    std::erase_if(m_removed, [&](const QNetworkCookie& c) { return c.hasSameIdentifier(cookie); });
    auto same = std::find_if(m_cookies.begin(), m_cookies.end(),
                             [&](const QNetworkCookie& c) { return c.hasSameIdentifier(cookie); });
    if (same != m_cookies.end())
        *same = cookie; // an overwritten cookie keeps its place, as it keeps its creation time
    else
        m_cookies.push_back(cookie);
}

void CookieMirror::remove(const QNetworkCookie& cookie)
{
    // This compares the whole cookie, value and expiry included, not only its identity. The first
    // removal took it from, say, place 2; the second puts it back at place 2, so the header's
    // order is unchanged.
    if (m_lastRemoval && m_lastRemoval->cookie == cookie) {
        // A cookie cannot be removed twice: it was set again unchanged.
        if (m_lastRemoval->place >= 0)
            m_cookies.insert(m_cookies.begin() + m_lastRemoval->place, cookie);
        // Nothing was added or removed since the first removal, so its entry is still the last
        // one.
        m_removed.pop_back();
        m_lastRemoval.reset();
        return;
    }
    const auto same = std::find_if(m_cookies.begin(), m_cookies.end(),
                                   [&](const QNetworkCookie& c) { return c.hasSameIdentifier(cookie); });
    // The place is worked out before the erase, which makes the iterator invalid.
    m_lastRemoval = Removal{cookie, same == m_cookies.end() ? -1 : same - m_cookies.begin()};
    if (same != m_cookies.end())
        m_cookies.erase(same);
    m_removed.push_back(cookie);
}

void CookieMirror::clear()
{
    // m_storedForgotten stays as it is: after clear() alone stored cookies count again, since the
    // list of removals is emptied too.
    m_lastRemoval.reset();
    m_cookies.clear();
    m_removed.clear();
}

void CookieMirror::forgetStored()
{
    m_storedForgotten = true;
}

int CookieMirror::size() const
{
    return static_cast<int>(m_cookies.size());
}

QString CookieMirror::cookieHeader(const QUrl& address, const QDateTime& now,
                                   const std::vector<QNetworkCookie>& stored) const
{
    const auto known = [](const std::vector<QNetworkCookie>& list, const QNetworkCookie& cookie) {
        return std::any_of(list.begin(), list.end(), [&](const QNetworkCookie& c) { return c.hasSameIdentifier(cookie); });
    };
    // The stored cookies are older than the run's: they come first.
    std::vector<const QNetworkCookie*> all;
    if (!m_storedForgotten)
        for (const QNetworkCookie& c : stored)
            if (!known(m_cookies, c) && !known(m_removed, c))
                all.push_back(&c);
    for (const QNetworkCookie& c : m_cookies)
        all.push_back(&c);

    const QString host = bareHost(address.host());
    if (host.isEmpty())
        return {};
    const QString path = address.path().isEmpty() ? QStringLiteral("/") : address.path();
    const bool secure = isSecureScheme(address.scheme().toLower());

    std::vector<const QNetworkCookie*> matching;
    for (const QNetworkCookie* c : all) {
        if (c->isSecure() && !secure)
            continue;
        // A cookie that expires exactly at `now` is already left out.
        if (!c->isSessionCookie() && c->expirationDate() <= now)
            continue;
        if (!domainMatches(c->domain(), host) || !pathMatches(c->path(), path))
            continue;
        matching.push_back(c);
    }
    // The sort must be stable to keep the order of age among equal paths: "/", "/shop", "/" gives
    // "/shop" first, then the two "/" cookies as they stood.
    std::stable_sort(matching.begin(), matching.end(), [](const QNetworkCookie* a, const QNetworkCookie* b) {
        return a->path().size() > b->path().size();
    });

    QStringList pairs;
    for (const QNetworkCookie* c : matching) {
        const QString value = QString::fromUtf8(c->value());
        // A cookie without a name is sent as its bare value, with no equals sign.
        pairs << (c->name().isEmpty() ? value : QString::fromUtf8(c->name()) + QLatin1Char('=') + value);
    }
    return pairs.join(QLatin1String("; "));
}

bool CookieMirror::domainMatches(const QString& cookieDomain, const QString& host)
{
    // ".example.org" matches "example.org" and "a.example.org" but not "myexample.org", because
    // the dot is part of the compared ending. `host` must already have gone through bareHost().
    if (cookieDomain.startsWith(QLatin1Char('.'))) {
        const QString domain = bareHost(cookieDomain.mid(1));
        return !domain.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain));
    }
    return !cookieDomain.isEmpty() && host == bareHost(cookieDomain);
}

bool CookieMirror::pathMatches(const QString& cookiePath, const QString& requestPath)
{
    // A cookie without a path counts as set for the whole site.
    if (cookiePath.isEmpty() || cookiePath == requestPath)
        return true;
    if (!requestPath.startsWith(cookiePath))
        return false;
    // "/shop" covers "/shop/cart" but not "/shopping". The index is within range: equal paths have
    // returned above, so the request path is longer than the cookie's.
    return cookiePath.endsWith(QLatin1Char('/')) || requestPath.at(cookiePath.size()) == QLatin1Char('/');
}
