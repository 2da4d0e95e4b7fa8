#include "settings/engine_home_page.h"

#include "app/main_window.h"
#include "platform/storage/key_store.h"

namespace EngineHomePage {

QString read(KeyStore& keys)
{
    QString address;
    if (!keys.readString(KeyStore::Root::CurrentUser, TForm1::MainKey, TForm1::StartPageValue, &address).isOk())
        return QString();
    return address;
}

KeyStoreStatus write(KeyStore& keys, const QString& address)
{
    return keys.writeString(KeyStore::Root::CurrentUser, TForm1::MainKey, TForm1::StartPageValue, address);
}

} // namespace EngineHomePage
