#pragma once

#include <QString>

#include "platform/storage/key_store_status.h"

class KeyStore;

// The browser engine's own home page, the page that its Go Home opens: the
// string value "Start Page" of HKEY_CURRENT_USER\SOFTWARE\Veltrane\Main.
namespace EngineHomePage {

// Empty when the key or the value is missing or cannot be read.
QString Read(KeyStore& keys);
// Creates the key when missing.
KeyStoreStatus Write(KeyStore& keys, const QString& address);

} // namespace EngineHomePage
