#pragma once

#include <QString>

class KeyStore;

// The addresses a search opens. The hosts of the three engines and the
// search page of "Microsoft" are settings: string values under
// HKEY_CURRENT_USER\SOFTWARE\Veltrane\Search of the key store ("GoogleHost",
// "YahooHost", "MsnHost", "SearchPage"). A value that is missing, not a
// string or not a usable host (or address) gives the built-in default.
// The settings are read at every call, so a change applies to the next search.
class SearchEngines {
public:
    enum class Engine { Google, Yahoo, Msn, Microsoft };

    static const QString SettingsKey;

    explicit SearchEngines(KeyStore& keys);

    // The address that searching `text` with `engine` opens. The text goes in
    // percent-encoded as UTF-8, so no character of it changes the address's
    // structure. Microsoft opens its search page; the text is not used.
    QString address(Engine engine, const QString& text) const;

    QString host(Engine engine) const;  // Google, Yahoo or Msn
    QString searchPage() const;

    // `text` percent-encoded (UTF-8) as the value of a query parameter.
    static QString queryValue(const QString& text);

private:
    QString setting(const QString& name) const;

    KeyStore& m_keys;
};
