#pragma once

#include "platform/storage/key_store.h"
#include "platform/storage/zones.h"

// Zones by fixed rules plus a zone map in the key store, under
// HKEY_CURRENT_USER\SOFTWARE\Veltrane\Zones: the keys "Trusted" and
// "Restricted" hold one string value per site, named by its host (the ASCII
// form of international names) with the scheme it applies to ("https", or
// "*" for every scheme).
//
// Rules, first match wins: no address, "file:" on this machine, "about:" and
// "qrc:" are the local machine; "file:" on another host is the intranet;
// "view-source:" and "blob:" take the zone of the address they wrap; a host
// in the restricted map is restricted, a host in the trusted map with the
// entry's scheme is trusted (a restricted entry wins); single-label names,
// "localhost", and loopback, private and link-local addresses are the
// intranet; everything else is the Internet. A map that cannot be read
// counts as empty. The key store must outlive the map.
class ZoneMap : public Zones {
public:
    static inline const QString MapKey = QStringLiteral("SOFTWARE\\Veltrane\\Zones");

    explicit ZoneMap(KeyStore& store);

    Zone zoneOf(const QUrl& address) override;
    QString displayName(Zone zone) const override;
    QIcon icon(Zone zone) const override;
    AddResult addTrustedSite(const QUrl& address) override;
    AddResult addRestrictedSite(const QUrl& address) override;

    // The form in which a host is kept in the map; empty when there is none.
    static QString siteOf(const QUrl& address);

private:
    // Whether the map's key `list` has an entry for the host that applies to `scheme`.
    bool listed(const QString& list, const QString& host, const QString& scheme);
    AddResult add(const QString& list, const QString& host, const QString& scheme);

    KeyStore& m_store;
};
