#include "app/typed_addresses.h"

#include <algorithm>
#include <utility>

namespace {

const QString Key = QStringLiteral("SOFTWARE\\Veltrane\\TypedURLs");

QString valueName(int number)
{
    return QStringLiteral("url%1").arg(number);
}

// The number of a value named "url1" to "url25" (in any case); 0 for others.
int numberOf(const QString& name)
{
    for (int number = 1; number <= TypedAddresses::MaxCount; ++number)
        if (name.compare(valueName(number), Qt::CaseInsensitive) == 0)
            return number;
    return 0;
}

} // namespace

TypedAddresses::TypedAddresses(KeyStore& keys) : m_keys(keys)
{
}

KeyStoreStatus TypedAddresses::read(QStringList* addresses)
{
    addresses->clear();
    m_stored.reset();
    QList<KeyStore::Value> values;
    const KeyStoreStatus status = m_keys.values(KeyStore::Root::CurrentUser, Key, &values);
    if (!status.isOk() && !status.isNotFound())
        return status;
    Slots stored(MaxCount);
    for (const KeyStore::Value& value : std::as_const(values))
        if (const int number = numberOf(value.name))
            stored[number - 1] = value.data;
    for (const std::optional<KeyStore::Data>& data : std::as_const(stored)) {
        const QString* address = data ? std::get_if<QString>(&*data) : nullptr;
        if (address && !address->trimmed().isEmpty() && !addresses->contains(*address))
            addresses->append(*address);
    }
    m_stored = stored;
    return KeyStoreStatus::ok();
}

KeyStoreStatus TypedAddresses::write(const QStringList& addresses)
{
    // Until the write is whole, the key holds an unknown mix.
    const std::optional<Slots> before = std::exchange(m_stored, std::nullopt);
    Slots stored = before.value_or(Slots(MaxCount));
    const qsizetype count = std::min<qsizetype>(addresses.size(), MaxCount);
    for (int number = 1; number <= MaxCount; ++number) {
        std::optional<KeyStore::Data>& slot = stored[number - 1];
        const QString name = valueName(number);
        if (number <= count) {
            const KeyStore::Data wanted = addresses.at(number - 1);
            if (before && slot == wanted)
                continue;
            const KeyStoreStatus status = m_keys.writeValue(KeyStore::Root::CurrentUser, Key, name, wanted);
            if (!status.isOk())
                return status;
            slot = wanted;
        } else if (!before || slot) {
            const KeyStoreStatus status = m_keys.deleteValue(KeyStore::Root::CurrentUser, Key, name);
            if (!status.isOk() && !status.isNotFound())
                return status;
            slot.reset();
        }
    }
    m_stored = stored;
    return KeyStoreStatus::ok();
}
