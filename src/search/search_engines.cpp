/*
 * Builds the address of a search from the chosen engine, the percent-encoded text and a host or
 * page read from the key store. Stored values are checked before use and give way to built-in
 * constants when they fail, so a broken setting still leaves a working address.
 */
#include "search/search_engines.h"

#include <QUrl>

#include "platform/storage/key_store.h"

namespace {

// The engines' public search hosts and the search page of "Microsoft".
const QString DefaultGoogleHost = QStringLiteral("www.google.com");
const QString DefaultYahooHost = QStringLiteral("search.yahoo.com");
const QString DefaultMsnHost = QStringLiteral("search.msn.com");
const QString DefaultSearchPage = QStringLiteral("https://www.bing.com/");

struct HostSetting {
    const char* name;
    // Refers to one of the constants above, which live as long as the program; a temporary bound
    // here would dangle.
    const QString& fallback;
};

HostSetting hostSetting(SearchEngines::Engine engine)
{
    switch (engine) {
    case SearchEngines::Engine::Google: return {"GoogleHost", DefaultGoogleHost};
    case SearchEngines::Engine::Yahoo: return {"YahooHost", DefaultYahooHost};
    // Microsoft would land here as well, but address() asks for a host only for the other three.
    default: return {"MsnHost", DefaultMsnHost};
    }
}

// A bare host name (with an optional port): nothing that would change the
// path or the query the address is built with.
bool isUsableHost(const QString& host)
{
    if (host.isEmpty())
        return false;
    // Parsing the finished form shows what the value would do to it: "localhost:8080" leaves the
    // path "/" and passes, "localhost/a" gives "/a/" and fails, and "me@localhost" fails for its
    // user info.
    const QUrl url(QStringLiteral("http://") + host + QLatin1Char('/'), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && url.path() == QLatin1String("/")
           && !url.hasQuery() && !url.hasFragment();
}

bool isUsablePage(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

} // namespace

const QString SearchEngines::SettingsKey = QStringLiteral("SOFTWARE\\Veltrane\\Search");

SearchEngines::SearchEngines(KeyStore& keys) : m_keys(keys) {}

QString SearchEngines::address(Engine engine, const QString& text) const
{
    const QString query = queryValue(text);
    switch (engine) {
    case Engine::Google:
        return QStringLiteral("http://") + host(engine) + QStringLiteral("/search?ie=UTF-8&hl=de&q=") + query;
    case Engine::Yahoo:
        return QStringLiteral("http://") + host(engine) + QStringLiteral("/bin/search?p=") + query;
    case Engine::Msn:
        return QStringLiteral("http://") + host(engine) + QStringLiteral("/previewx.aspx?q=") + query
               + QStringLiteral("&FORM=CBPW&first=1&noredir=1");
    case Engine::Microsoft:
        return searchPage();
    }
    return {};
}

QString SearchEngines::host(Engine engine) const
{
    const HostSetting host = hostSetting(engine);
    const QString value = setting(QString::fromLatin1(host.name));
    return isUsableHost(value) ? value : host.fallback;
}

QString SearchEngines::searchPage() const
{
    const QString value = setting(QStringLiteral("SearchPage"));
    return isUsablePage(value) ? value : DefaultSearchPage;
}

QString SearchEngines::queryValue(const QString& text)
{
    // Percent-encoding leaves ASCII only, so the Latin-1 conversion loses nothing: "a&b" becomes
    // "a%26b".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString SearchEngines::setting(const QString& name) const
{
    QString value;
    // A failed read gives an empty string, which both checks refuse, so the caller falls back to
    // its default.
    if (!m_keys.readString(KeyStore::Root::CurrentUser, SettingsKey, name, &value).isOk())
        return {};
    return value.trimmed();
}
