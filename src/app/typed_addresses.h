#pragma once

#include <QString>
#include <QStringList>

#include "platform/storage/key_store_status.h"

class KeyStore;

// The addresses typed into the address box, newest first, kept per user as
// the string values "url1" (the newest) to "url25" of
// HKEY_CURRENT_USER\SOFTWARE\Veltrane\TypedURLs.
namespace TypedAddresses {

constexpr int MaxCount = 25;

// The stored addresses in order; values that are missing, empty, not text or
// repeated are left out. A missing key gives an empty list and Ok.
KeyStoreStatus read(KeyStore& keys, QStringList* addresses);
// Replaces the stored list by the first MaxCount addresses.
KeyStoreStatus write(KeyStore& keys, const QStringList& addresses);

} // namespace TypedAddresses
