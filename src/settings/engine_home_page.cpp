#include "settings/engine_home_page.h"

#include "platform/key_store.h"

namespace {

const QString MainKey = QStringLiteral("SOFTWARE\\Veltrane\\Main");
const QString StartPage = QStringLiteral("Start Page");

} // namespace

namespace EngineHomePage {

QString read(KeyStore& keys)
{
    QString address;
    if (!keys.readString(KeyStore::Root::CurrentUser, MainKey, StartPage, &address).isOk())
        return QString();
    return address;
}

KeyStoreStatus write(KeyStore& keys, const QString& address)
{
    return keys.writeString(KeyStore::Root::CurrentUser, MainKey, StartPage, address);
}

} // namespace EngineHomePage
