/*
 * Stores a list of addresses as numbered string values, url1 upward to MaxCount, under one key of
 * the current user. Both directions walk all the numbers and stop at the first real failure,
 * returning its status.
 */
#include "app/typed_addresses.h"

#include <algorithm>

#include "platform/storage/key_store.h"

namespace TypedAddresses {

namespace {

const QString Key = QStringLiteral("SOFTWARE\\Veltrane\\TypedURLs");

QString valueName(int number)
{
    return QStringLiteral("url%1").arg(number);
}

} // namespace

KeyStoreStatus read(KeyStore& keys, QStringList* addresses)
{
    addresses->clear();
    for (int number = 1; number <= MaxCount; ++number) {
        KeyStore::Data data;
        const KeyStoreStatus status = keys.readValue(KeyStore::Root::CurrentUser, Key, valueName(number), &data);
        // A gap in the numbering is skipped, so later addresses are still found.
        if (status.isNotFound())
            continue;
        if (!status.isOk())
            return status;
        const QString* address = std::get_if<QString>(&data);
        // Values of another type, blank ones and repeats are left out; the first occurrence keeps
        // its place.
        if (address && !address->trimmed().isEmpty() && !addresses->contains(*address))
            addresses->append(*address);
    }
    return KeyStoreStatus::ok();
}

KeyStoreStatus write(KeyStore& keys, const QStringList& addresses)
{
    const qsizetype count = std::min<qsizetype>(addresses.size(), MaxCount);
    for (int number = 1; number <= MaxCount; ++number) {
        const QString name = valueName(number);
        // With three addresses, url1 to url3 are written and the higher numbers deleted, so no
        // entry of a longer earlier list survives.
        const KeyStoreStatus status = number <= count
                                          ? keys.writeString(KeyStore::Root::CurrentUser, Key, name, addresses.at(number - 1))
                                          : keys.deleteValue(KeyStore::Root::CurrentUser, Key, name);
        // Deleting a value that is not there counts as done.
        if (!status.isOk() && !status.isNotFound())
            return status;
    }
    return KeyStoreStatus::ok();
}

} // namespace TypedAddresses
