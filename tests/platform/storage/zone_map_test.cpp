// Zones of addresses by the rules and the per-user map, on the in-memory store.
#include <QIcon>
#include <gtest/gtest.h>

#include "platform/storage/zone_map.h"
#include "support/fake_key_store.h"

namespace {

using Zone = Zones::Zone;
using AddResult = Zones::AddResult;

// The literals are UTF-8, so they are decoded as such before parsing; otherwise Cyrillic hosts
// would reach QUrl garbled. An empty text gives an empty QUrl, which the tables use as the case
// without an address.
QUrl url(const char* text)
{
    return QUrl(QString::fromUtf8(text));
}

// Each test gets a new fixture and so an empty map; what one test adds cannot change the zones
// seen by another.
class ZoneMapTest : public ::testing::Test {
protected:
    FakeKeyStore m_store;
    // Built from m_store, so it must stay declared after it: members are constructed in the order
    // of declaration.
    ZoneMap m_zones{m_store};
};

TEST_F(ZoneMapTest, ZonesFollowTheRulesAndTheMap)
{
    ASSERT_EQ(m_zones.addTrustedSite(url("https://bank.example/login")), AddResult::Added);
    // Added in mixed case and looked up below in lower case and in its xn-- form, so all three
    // spellings have to lead to the same entry.
    ASSERT_EQ(m_zones.addTrustedSite(url("https://Пример.РФ/")), AddResult::Added);
    ASSERT_EQ(m_zones.addTrustedSite(url("https://both.example/")), AddResult::Added);
    ASSERT_EQ(m_zones.addRestrictedSite(url("http://bad.example/x")), AddResult::Added);
    // The host is now in both lists, which sets up the check that the restricted entry wins.
    ASSERT_EQ(m_zones.addRestrictedSite(url("https://both.example/")), AddResult::Added);
    ASSERT_EQ(m_zones.addRestrictedSite(url("http://intranet/")), AddResult::Added);
    const struct {
        const char* address;
        Zone zone;
    } cases[] = {
        {"", Zone::LocalMachine},
        {"about:blank", Zone::LocalMachine},
        {"file:///home/user/page.html", Zone::LocalMachine},
        {"file://localhost/etc/hosts", Zone::LocalMachine},
        {"file://fileserver/share/a.html", Zone::LocalIntranet},
        {"qrc:/start.html", Zone::LocalMachine},
        {"http://localhost:8080/", Zone::LocalIntranet},
        {"http://app.localhost/", Zone::LocalIntranet},
        {"http://127.0.0.1/", Zone::LocalIntranet},
        {"http://[::1]/", Zone::LocalIntranet},
        {"http://192.168.1.20/", Zone::LocalIntranet},
        {"http://10.1.2.3/", Zone::LocalIntranet},
        {"http://172.31.0.1/", Zone::LocalIntranet},
        {"http://172.32.0.1/", Zone::Internet},
        {"http://169.254.0.9/", Zone::LocalIntranet},
        {"http://[fd00::1]/", Zone::LocalIntranet},
        {"http://8.8.8.8/", Zone::Internet},
        {"http://printer/", Zone::LocalIntranet},
        {"http://www.example.com/", Zone::Internet},
        {"https://bank.example/other", Zone::Trusted},
        {"https://BANK.example./", Zone::Trusted},
        {"http://bank.example/", Zone::Internet},           // trusted for https only
        {"https://www.bank.example/", Zone::Internet},      // exact host only
        {"https://пример.рф/путь", Zone::Trusted},
        {"https://xn--e1afmkfd.xn--p1ai/", Zone::Trusted},  // the same host in ASCII form
        {"http://bad.example/", Zone::Restricted},
        {"https://BAD.example:8443/", Zone::Restricted},
        {"ftp://bad.example/", Zone::Restricted},
        {"https://both.example/", Zone::Restricted},        // restricted wins
        {"http://intranet/", Zone::Restricted},             // the map comes before the rules
        {"view-source:https://bank.example/", Zone::Trusted},
        {"blob:http://bad.example/0f3c", Zone::Restricted},
        {"data:text/html,hi", Zone::Internet},
        {"mailto:someone@example.com", Zone::Internet},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_zones.zoneOf(url(c.address)), c.zone) << c.address;
}

TEST_F(ZoneMapTest, TrustedSitesMustBeSecureAndEverySiteNeedsAHost)
{
    const struct {
        const char* address;
        AddResult trusted;
        AddResult restricted;
    } cases[] = {
        {"https://shop.example/", AddResult::Added, AddResult::Added},
        {"HTTPS://Shop.Example/", AddResult::Added, AddResult::Added},
        {"http://shop.example/", AddResult::NotSecure, AddResult::Added},
        {"http://https.example/https", AddResult::NotSecure, AddResult::Added},
        {"ftp://files.example/", AddResult::NotSecure, AddResult::Added},
        {"file:///etc/passwd", AddResult::NotSecure, AddResult::NoHost},
        {"about:blank", AddResult::NotSecure, AddResult::NoHost},
        {"", AddResult::NotSecure, AddResult::NoHost},
        {"https:", AddResult::NoHost, AddResult::NoHost},
    };
    for (const auto& c : cases) {
        // The same host comes up in several rows and still gives Added, so adding a host twice is
        // no error.
        EXPECT_EQ(m_zones.addTrustedSite(url(c.address)), c.trusted) << c.address;
        EXPECT_EQ(m_zones.addRestrictedSite(url(c.address)), c.restricted) << c.address;
    }
    // The map keeps one entry per host, whatever its spelling.
    QList<KeyStore::Value> values;
    // Restricting shop.example right after trusting it leaves its trusted entry in place, so the
    // entry must still be found here.
    ASSERT_TRUE(m_store.values(KeyStore::Root::CurrentUser, ZoneMap::MapKey + QStringLiteral("\\Trusted"), &values)
                    .isOk());
    // Stops the test on a wrong count, since values[0] is read next.
    ASSERT_EQ(values.size(), 1);
    // The entry is named by the host in lower case and holds the scheme as its data.
    EXPECT_EQ(values[0].name, QStringLiteral("shop.example"));
    EXPECT_TRUE(values[0].data == KeyStore::Data(QStringLiteral("https")));
}

TEST_F(ZoneMapTest, AStoreThatCannotBeUsedFailsTheAdditionAndLeavesTheRules)
{
    // Stored while writes still work, so there is an entry to look up once they fail.
    ASSERT_EQ(m_zones.addRestrictedSite(url("http://bad.example/")), AddResult::Added);
    m_store.setFailWrites(true);
    EXPECT_EQ(m_zones.addTrustedSite(url("https://bank.example/")), AddResult::StoreFailed);
    EXPECT_EQ(m_zones.addRestrictedSite(url("http://worse.example/")), AddResult::StoreFailed);
    // The failed addition must leave no trace: the host keeps the zone that the rules give it.
    EXPECT_EQ(m_zones.zoneOf(url("https://bank.example/")), Zone::Internet);
    EXPECT_EQ(m_zones.zoneOf(url("http://bad.example/")), Zone::Restricted);
    // With reads failing too, the map counts as empty and zoneOf falls back to the rules:
    // bad.example turns from Restricted to Internet, and localhost stays LocalIntranet.
    m_store.setFailReads(true);
    EXPECT_EQ(m_zones.zoneOf(url("http://bad.example/")), Zone::Internet);
    EXPECT_EQ(m_zones.zoneOf(url("http://localhost/")), Zone::LocalIntranet);
}

TEST_F(ZoneMapTest, EveryZoneHasItsNameAndAnIcon)
{
    const struct {
        Zone zone;
        const char* name;
    } cases[] = {
        {Zone::LocalMachine, "Мой компьютер"}, {Zone::LocalIntranet, "Местная интрасеть"},
        {Zone::Trusted, "Надежные узлы"},      {Zone::Internet, "Интернет"},
        {Zone::Restricted, "Ограниченные узлы"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_zones.displayName(c.zone), QString::fromUtf8(c.name));
        const QIcon icon = m_zones.icon(c.zone);
        EXPECT_FALSE(icon.isNull()) << c.name;
        // A QIcon made from a file name is not null even when the file cannot be read, so a pixmap
        // is drawn to prove that there is an image.
        EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << c.name;
    }
}

} // namespace
