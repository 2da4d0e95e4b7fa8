#pragma once

#include <QDateTime>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <vector>

// A copy of the engine's cookie store, fed by its cookieAdded/cookieRemoved
// notifications, that answers what the store cannot: which cookies a browser
// sends with a request to a given address.
//
// Cookies come as the engine stores them: a domain with a leading dot is a
// domain cookie (sent to the domain and its subdomains), a domain without one
// is host-only (sent to that host alone).
class CookieMirror {
public:
    // Adds the cookie, replacing one of the same name, domain and path.
    void add(const QNetworkCookie& cookie);
    // Removes the cookie of the same name, domain and path, if any.
    void remove(const QNetworkCookie& cookie);
    void clear();
    int size() const;

    // The Cookie header value for a request to `address` at the time `now`:
    // "name=value" pairs joined by "; ", longer paths first, then in the order
    // the cookies were first added. Expired cookies, cookies of other hosts or
    // paths, and secure cookies on a non-secure address are left out. Empty
    // when no cookie matches or the address has no host.
    QString cookieHeader(const QUrl& address, const QDateTime& now) const;

private:
    static bool domainMatches(const QString& cookieDomain, const QString& host);
    static bool pathMatches(const QString& cookiePath, const QString& requestPath);

    std::vector<QNetworkCookie> m_cookies; // in the order first added
};
