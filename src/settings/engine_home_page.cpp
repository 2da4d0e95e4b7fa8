#include "settings/engine_home_page.h"

#include "platform/storage/key_store.h"
#include "settings/key_names.h"

namespace EngineHomePage {

QString Read(KeyStore& keys)
{
    QString address;
    if (!keys.readString(KeyStore::Root::CurrentUser, KeyNames::MainKey, KeyNames::StartPageValue, &address).isOk())
        return QString();
    return address;
}

KeyStoreStatus Write(KeyStore& keys, const QString& address)
{
    return keys.writeString(KeyStore::Root::CurrentUser, KeyNames::MainKey, KeyNames::StartPageValue, address);
}

} // namespace EngineHomePage
