/*
 * Sorts an address into a zone by its scheme first, then by the user's two lists in the key store,
 * and last by the look of its host. siteOf() gives the host one spelling, and both the adding
 * methods and zoneOf() go through it, so that a stored name is found again. The lists are read
 * from the store at each question and nothing is cached here, so a change to them counts from the
 * next call.
 */
#include "platform/storage/zone_map.h"

#include <QApplication>
#include <QHostAddress>
#include <QStyle>

#include "platform/desktop/theme_icon.h"

namespace {

const QString Trusted = QStringLiteral("Trusted");
const QString Restricted = QStringLiteral("Restricted");
const QString EveryScheme = QStringLiteral("*");

bool isIntranetAddress(const QHostAddress& address)
{
    static const std::pair<QHostAddress, int> ranges[] = {
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
        QHostAddress::parseSubnet(QStringLiteral("fe80::/10")),
    };
    if (address.isLoopback())
        return true;
    for (const auto& range : ranges) {
        if (address.isInSubnet(range))
            return true;
    }
    return false;
}

// `host` is in the map's form (lower case, ASCII).
bool isIntranetHost(const QString& host)
{
    // Numeric addresses must be settled before the test for a dot: 2001:db8::1 has none and would
    // pass for a single-label name.
    QHostAddress address;
    if (address.setAddress(host))
        return isIntranetAddress(address);
    return host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))
        || !host.contains(u'.');
}

} // namespace

ZoneMap::ZoneMap(KeyStore& store) : m_store(store)
{
}

// "Bücher.Example." becomes "xn--bcher-kva.example". Changing this form would leave entries
// already stored under the old one unfound.
QString ZoneMap::siteOf(const QUrl& address)
{
    QString host = address.host().toLower();
    // IPv6 addresses are not names: the ASCII form is for names only.
    if (QHostAddress(host).isNull())
        host = QString::fromLatin1(QUrl::toAce(host));
    // "example.com." and "example.com" name the same site, so they must share one entry.
    if (host.endsWith(u'.'))
        host.chop(1);
    return host;
}

Zones::Zone ZoneMap::zoneOf(const QUrl& address)
{
    const QString scheme = address.scheme();
    if (address.isEmpty() || scheme == QLatin1String("about") || scheme == QLatin1String("qrc"))
        return Zone::LocalMachine;
    const QString host = siteOf(address);
    if (scheme == QLatin1String("file"))
        return host.isEmpty() || host == QLatin1String("localhost") ? Zone::LocalMachine : Zone::LocalIntranet;
    if (scheme == QLatin1String("view-source") || scheme == QLatin1String("blob"))
        return zoneOf(QUrl(address.path(QUrl::FullyEncoded), QUrl::StrictMode));
    // Addresses without a host, such as "data:", have no name to look up.
    if (host.isEmpty())
        return Zone::Internet;
    if (listed(Restricted, host, scheme))
        return Zone::Restricted;
    if (listed(Trusted, host, scheme))
        return Zone::Trusted;
    // Reached only when neither list applies, so an intranet host can still be listed as trusted
    // or restricted.
    return isIntranetHost(host) ? Zone::LocalIntranet : Zone::Internet;
}

QString ZoneMap::displayName(Zone zone) const
{
    switch (zone) {
    case Zone::LocalMachine:
        return QStringLiteral("Мой компьютер");
    case Zone::LocalIntranet:
        return QStringLiteral("Местная интрасеть");
    case Zone::Trusted:
        return QStringLiteral("Надежные узлы");
    case Zone::Internet:
        return QStringLiteral("Интернет");
    case Zone::Restricted:
        return QStringLiteral("Ограниченные узлы");
    }
    // Serves a number outside the enum, which keeps the name from being empty.
    return QStringLiteral("Интернет");
}

QIcon ZoneMap::icon(Zone zone) const
{
    // The style's icons stand in when the desktop has no icon theme.
    struct Choice {
        const char* themeName;
        QStyle::StandardPixmap fallback;
    };
    // Indexed by the zone's number, so the order must follow Zones::Zone.
    static const Choice choices[] = {
        {"computer", QStyle::SP_ComputerIcon},
        {"network-workgroup", QStyle::SP_DirLinkIcon},
        {"security-high", QStyle::SP_DialogApplyButton},
        {"applications-internet", QStyle::SP_DriveNetIcon},
        {"security-low", QStyle::SP_MessageBoxCritical},
    };
    const int index = int(zone);
    // A number outside the table, such as 9, gets the Internet entry.
    const Choice& choice = choices[index >= 0 && index < int(std::size(choices)) ? index : int(Zone::Internet)];
    return ThemeIcon(QString::fromLatin1(choice.themeName), QApplication::style()->standardIcon(choice.fallback));
}

Zones::AddResult ZoneMap::addTrustedSite(const QUrl& address)
{
    if (address.scheme() != QLatin1String("https"))
        return AddResult::NotSecure;
    // The entry holds "https", so the same host over http does not become trusted.
    return add(Trusted, siteOf(address), address.scheme());
}

Zones::AddResult ZoneMap::addRestrictedSite(const QUrl& address)
{
    // zoneOf() decides "file:" addresses before it reads the lists, so an entry could not restrict
    // one.
    if (address.scheme() == QLatin1String("file"))
        return AddResult::NoHost;
    return add(Restricted, siteOf(address), EveryScheme);
}

bool ZoneMap::listed(const QString& list, const QString& host, const QString& scheme)
{
    QString entry;
    if (!m_store.readString(KeyStore::Root::CurrentUser, MapKey + u'\\' + list, host, &entry).isOk())
        return false;
    return entry == EveryScheme || entry.compare(scheme, Qt::CaseInsensitive) == 0;
}

Zones::AddResult ZoneMap::add(const QString& list, const QString& host, const QString& scheme)
{
    // Without a host the value would have no site as its name.
    if (host.isEmpty())
        return AddResult::NoHost;
    // Only the given list is written; an entry for the host in the other one stays.
    const KeyStoreStatus status = m_store.writeString(KeyStore::Root::CurrentUser, MapKey + u'\\' + list, host, scheme);
    return status.isOk() ? AddResult::Added : AddResult::StoreFailed;
}
