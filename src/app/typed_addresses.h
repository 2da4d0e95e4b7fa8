#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/storage/key_store.h"
#include "platform/storage/key_store_status.h"

// The addresses typed into the address box, newest first, kept per user as
// the string values "url1" (the newest) to "url25" of
// HKEY_CURRENT_USER\SOFTWARE\Veltrane\TypedURLs. It remembers what the key
// held after its last read or write, so that a write changes only the values
// that differ.
class TypedAddresses {
public:
    static constexpr int MaxCount = 25;

    explicit TypedAddresses(KeyStore& keys);

    // The stored addresses in order, from one read of the key; values that
    // are missing, empty, not text or repeated are left out. A missing key
    // gives an empty list and Ok.
    [[nodiscard]] KeyStoreStatus read(QStringList* addresses);
    // Replaces the stored list by the first MaxCount addresses. After a
    // failure what the key holds is unknown, and the next write sets every
    // value again.
    [[nodiscard]] KeyStoreStatus write(const QStringList& addresses);

private:
    // What each of "url1" to "url25" holds; none where it is missing.
    using Slots = QList<std::optional<KeyStore::Data>>;

    KeyStore& m_keys;
    std::optional<Slots> m_stored;
};
