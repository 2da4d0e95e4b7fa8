#pragma once

#include <QDateTime>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// A copy of the engine's cookie store, fed by its cookieAdded/cookieRemoved
// notifications, that answers what the store cannot: which cookies a browser
// sends with a request to a given address. The engine notifies only the
// changes of the run, not the cookies it reloads from its file, so those
// are handed in as `stored` (read from the engine's file at the time of the
// request); the run's changes and removals win over them. Nothing of it is
// written anywhere.
//
// Cookies come as the engine stores them: a domain with a leading dot is a
// domain cookie (sent to the domain and its subdomains), a domain without one
// is host-only (sent to that host alone).
class CookieMirror {
public:
    // Adds the cookie, replacing one of the same name, domain and path.
    void add(const QNetworkCookie& cookie);
    // Removes the cookie of the same name, domain and path, if any; a stored
    // one of that identity no longer counts either. The same cookie removed
    // twice in a row with nothing between is a cookie set again unchanged
    // (as Qt 6.11 reports it, though the engine keeps it): it stays.
    void remove(const QNetworkCookie& cookie);
    void clear();
    // The engine's store was emptied: no stored cookie counts for the run.
    void forgetStored();
    int size() const;

    // The Cookie header value for a request to `address` at the time `now`:
    // "name=value" pairs joined by "; ", longer paths first, then in the order
    // the cookies were first added. Expired cookies, cookies of other hosts or
    // paths, and secure cookies on a non-secure address are left out. Empty
    // when no cookie matches or the address has no host.
    QString cookieHeader(const QUrl& address, const QDateTime& now,
                         const std::vector<QNetworkCookie>& stored = {}) const;

private:
    static bool domainMatches(const QString& cookieDomain, const QString& host);
    static bool pathMatches(const QString& cookiePath, const QString& requestPath);

    std::vector<QNetworkCookie> m_cookies; // in the order first added
    std::vector<QNetworkCookie> m_removed; // removed in the run: their stored copies are stale
    bool m_storedForgotten = false;
    // The last notification, when it was a removal: the cookie and its place
    // in m_cookies (-1: it was not there).
    struct Removal {
        QNetworkCookie cookie;
        qsizetype place = -1;
    };
    std::optional<Removal> m_lastRemoval;
};
