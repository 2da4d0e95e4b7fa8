// The addresses each engine opens: fixed paths and parameters, the text
// percent-encoded as UTF-8, hosts and search page from the key store.
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "search/search_engines.h"
#include "support/fake_key_store.h"

namespace {

using Engine = SearchEngines::Engine;
using Root = KeyStore::Root;

const QString Cyrillic = QStringLiteral("погода москва");
// Each of the twelve letters takes two UTF-8 bytes and so two escapes. The space becomes %20 and
// not "+".
const QString CyrillicEncoded = QStringLiteral("%D0%BF%D0%BE%D0%B3%D0%BE%D0%B4%D0%B0%20"
                                               "%D0%BC%D0%BE%D1%81%D0%BA%D0%B2%D0%B0");

struct AddressCase {
    const char* name;
    Engine engine;
    QString text;
    QString expected;
    const char* queryKey;  // the parameter that carries the text; null: no text
};

class SearchAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SearchAddressTest, EachEngineBuildsItsAddressFromTheEncodedText)
{
    const AddressCase& c = GetParam();
    FakeKeyStore keys;
    // The store is empty, so hosts and search page are the defaults.
    const QString address = SearchEngines(keys).address(c.engine, c.text);
    EXPECT_EQ(address, c.expected);
    // A null key marks the rows whose address does not carry the text, so there is no parameter to
    // read back.
    if (!c.queryKey)
        return;
    // Whatever the text holds, it comes back whole as its one parameter.
    const QUrl url(address, QUrl::StrictMode);
    // Strict parsing matters here: the tolerant mode would repair a stray space or percent sign
    // and hide an encoding mistake.
    ASSERT_TRUE(url.isValid());
    const QUrlQuery query(url);
    // Comparing the decoded value checks the round trip, independently of the expected string
    // above: "a%20%26%20b%23c%2Bd" has to give "a & b#c+d" again.
    EXPECT_EQ(query.queryItemValue(QString::fromLatin1(c.queryKey), QUrl::FullyDecoded), c.text);
    // A "#" left unescaped in the text would start a fragment and cut the query short.
    EXPECT_FALSE(url.hasFragment());
}

// The text comes last in this address, so the expected result is the prefix with the encoded text
// appended.
const QString Google = QStringLiteral("http://www.google.com/search?ie=UTF-8&hl=de&q=");
const QString Yahoo = QStringLiteral("http://search.yahoo.com/bin/search?p=");
const QString Msn = QStringLiteral("http://search.msn.com/previewx.aspx?q=");
// These parameters follow the text, so an unescaped "&" or "#" in it could override them or cut
// them off.
const QString MsnSuffix = QStringLiteral("&FORM=CBPW&first=1&noredir=1");
const QString Page = QStringLiteral("https://www.bing.com/");
// Holds the characters with a meaning of their own in a query: "&" splits parameters, "#" starts
// the fragment, and "+" is read as a space by many servers.
const QString Tricky = QStringLiteral("a & b#c+d");
const QString TrickyEncoded = QStringLiteral("a%20%26%20b%23c%2Bd");

// Empty text still gives a full address with an empty parameter. The Microsoft rows expect the
// same page for every text. The last argument names each test after its row, so the names must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Engines, SearchAddressTest,
    ::testing::Values(
        AddressCase{"GooglePlain", Engine::Google, "weather", Google + "weather", "q"},
        AddressCase{"GoogleEmpty", Engine::Google, "", Google, "q"},
        AddressCase{"GoogleTricky", Engine::Google, Tricky, Google + TrickyEncoded, "q"},
        AddressCase{"GoogleCyrillic", Engine::Google, Cyrillic, Google + CyrillicEncoded, "q"},
        AddressCase{"GooglePlaceholder", Engine::Google, "Поиск", Google + "%D0%9F%D0%BE%D0%B8%D1%81%D0%BA", "q"},
        AddressCase{"YahooPlain", Engine::Yahoo, "weather", Yahoo + "weather", "p"},
        AddressCase{"YahooEmpty", Engine::Yahoo, "", Yahoo, "p"},
        AddressCase{"YahooTricky", Engine::Yahoo, Tricky, Yahoo + TrickyEncoded, "p"},
        AddressCase{"YahooCyrillic", Engine::Yahoo, Cyrillic, Yahoo + CyrillicEncoded, "p"},
        AddressCase{"MsnPlain", Engine::Msn, "weather", Msn + "weather" + MsnSuffix, "q"},
        AddressCase{"MsnEmpty", Engine::Msn, "", Msn + MsnSuffix, "q"},
        AddressCase{"MsnTricky", Engine::Msn, Tricky, Msn + TrickyEncoded + MsnSuffix, "q"},
        AddressCase{"MsnCyrillic", Engine::Msn, Cyrillic, Msn + CyrillicEncoded + MsnSuffix, "q"},
        AddressCase{"MicrosoftPlain", Engine::Microsoft, "weather", Page, nullptr},
        AddressCase{"MicrosoftEmpty", Engine::Microsoft, "", Page, nullptr},
        AddressCase{"MicrosoftTricky", Engine::Microsoft, Tricky, Page, nullptr},
        AddressCase{"MicrosoftCyrillic", Engine::Microsoft, Cyrillic, Page, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchEngines, TheFixedParametersStayWhateverTheTextHolds)
{
    FakeKeyStore keys;
    // Left unescaped, this text would give q=x, FORM=evil and first=9, and "#frag" would push the
    // real parameters into the fragment.
    const QString text = QStringLiteral("x&FORM=evil&first=9#frag");
    const QUrlQuery query(QUrl(SearchEngines(keys).address(Engine::Msn, text)));
    // The whole list is compared, in order, so an extra, missing or repeated parameter fails the
    // test.
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded),
              (QList<std::pair<QString, QString>>{
                  {"q", text}, {"FORM", "CBPW"}, {"first", "1"}, {"noredir", "1"}}));
}

struct SettingCase {
    const char* name;
    const char* value;  // stored for every engine; null: a number is stored
    const char* used;   // the host then used; null: each engine's default
};

class HostSettingTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(HostSettingTest, HostsAreSettingsWithTheirDefaultsForUnusableValues)
{
    const SettingCase& c = GetParam();
    FakeKeyStore keys;
    // A null value stands for the wrong type: a number is stored where a string is expected, and
    // the default host has to be used.
    const KeyStore::Data data = c.value ? KeyStore::Data(QString::fromUtf8(c.value)) : KeyStore::Data(quint32(7));
    // Names match without regard to case.
    for (const char* setting : {"GoogleHost", "yahoohost", "MSNHOST"})
        ASSERT_TRUE(keys.writeValue(Root::CurrentUser, SearchEngines::SettingsKey, setting, data).isOk());
    const SearchEngines engines(keys);
    // Gives the host a row expects: the stored one if it is usable, otherwise the default of the
    // engine being checked.
    const auto host = [&](const char* fallback) { return QString::fromUtf8(c.used ? c.used : fallback); };
    // The setting replaces the host and port alone; scheme, path and parameters stay fixed.
    EXPECT_EQ(engines.address(Engine::Google, "x"), "http://" + host("www.google.com") + "/search?ie=UTF-8&hl=de&q=x");
    EXPECT_EQ(engines.address(Engine::Yahoo, "x"), "http://" + host("search.yahoo.com") + "/bin/search?p=x");
    EXPECT_EQ(engines.host(Engine::Msn), host("search.msn.com"));
}

// A port is allowed and spaces around the host are trimmed. A path, query or user part makes the
// whole value unusable instead of being cut off: "search.test/evil" gives the default host, not
// "search.test".
INSTANTIATE_TEST_SUITE_P(
    Values, HostSettingTest,
    ::testing::Values(SettingCase{"Stored", "search.test", "search.test"},
                      SettingCase{"StoredWithPort", "127.0.0.1:8080", "127.0.0.1:8080"},
                      SettingCase{"SpacesAround", "  search.test ", "search.test"},
                      SettingCase{"Empty", "", nullptr},
                      SettingCase{"WithPath", "search.test/evil", nullptr},
                      SettingCase{"WithQuery", "search.test?x=1", nullptr},
                      SettingCase{"WithUser", "user@search.test", nullptr},
                      SettingCase{"NotAString", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchEngines, TheSearchPageIsASettingThatMustBeAWebAddress)
{
    FakeKeyStore keys;
    const QString key = SearchEngines::SettingsKey;
    EXPECT_EQ(SearchEngines(keys).searchPage(), "https://www.bing.com/");
    ASSERT_TRUE(keys.writeString(Root::CurrentUser, key, "SearchPage", "http://127.0.0.1:9/find").isOk());
    // The stored address is opened as it stands, and the search text is not added to it.
    EXPECT_EQ(SearchEngines(keys).address(Engine::Microsoft, "ignored"), "http://127.0.0.1:9/find");
    // Each value overwrites the last one, starting from a usable address, so the result shows a
    // return to the default and not to the page stored before.
    for (const char* unusable : {"file:///etc/passwd", "javascript:alert(1)", "not an address", ""}) {
        ASSERT_TRUE(keys.writeString(Root::CurrentUser, key, "SearchPage", unusable).isOk());
        EXPECT_EQ(SearchEngines(keys).searchPage(), "https://www.bing.com/") << unusable;
    }
}

} // namespace
