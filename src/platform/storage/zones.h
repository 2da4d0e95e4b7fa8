#pragma once

#include <QIcon>
#include <QString>
#include <QUrl>

// Security zones of addresses, and the per-user map of trusted and
// restricted sites.
class Zones {
public:
    // The zone numbers of the system the features were written against.
    enum class Zone { LocalMachine = 0, LocalIntranet = 1, Trusted = 2, Internet = 3, Restricted = 4 };
    enum class AddResult {
        Added,
        NotSecure,    // a trusted site must be an https address
        NoHost,       // the address names no site (a file, "about:", text that is no address)
        StoreFailed,  // the map could not be written
    };

    virtual ~Zones() = default;

    virtual Zone zoneOf(const QUrl& address) = 0;
    // The zone's name for the status bar; never empty.
    virtual QString displayName(Zone zone) const = 0;
    // The zone's icon; never null.
    virtual QIcon icon(Zone zone) const = 0;
    // Records the address's site as trusted, for https only.
    virtual AddResult addTrustedSite(const QUrl& address) = 0;
    // Records the address's site as restricted, for every scheme.
    virtual AddResult addRestrictedSite(const QUrl& address) = 0;
};
