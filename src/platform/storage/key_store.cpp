/*
 * Adds typed access, path splitting and name folding on top of the virtual readValue() and
 * writeValue(). Type questions are answered by reading the whole value and looking at which
 * variant alternative it holds. Outputs of the typed reads are written only on success.
 */
#include "platform/storage/key_store.h"

KeyStoreStatus KeyStore::valueType(Root root, const QString& path, const QString& name, ValueType* type)
{
    Data data;
    KeyStoreStatus status = readValue(root, path, name, &data);
    if (status.isOk())
        *type = typeOf(data);
    return status;
}

KeyStoreStatus KeyStore::readString(Root root, const QString& path, const QString& name, QString* text)
{
    Data data;
    KeyStoreStatus status = readValue(root, path, name, &data);
    if (!status.isOk())
        return status;
    if (!std::holds_alternative<QString>(data))
        return KeyStoreStatus::wrongType(QStringLiteral("The value \"%1\" is not a string").arg(name));
    *text = std::get<QString>(data);
    return status;
}

KeyStoreStatus KeyStore::writeString(Root root, const QString& path, const QString& name, const QString& text)
{
    return writeValue(root, path, name, Data(text));
}

KeyStore::ValueType KeyStore::typeOf(const Data& data)
{
    if (std::holds_alternative<QString>(data))
        return ValueType::String;
    if (std::holds_alternative<QByteArray>(data))
        return ValueType::Binary;
    return ValueType::Dword;
}

KeyStoreStatus KeyStore::splitPath(const QString& path, QStringList* names)
{
    QStringView view(path);
    // Strips one backslash, not a run: "\A\B\" gives A and B, while "\\A" keeps an empty first
    // part and is rejected below.
    if (view.startsWith(u'\\'))
        view = view.mid(1);
    names->clear();
    // Must come before the split, which would turn empty text into one empty name and make the
    // root an error.
    if (view.isEmpty())
        return KeyStoreStatus::ok();
    if (view.endsWith(u'\\'))
        view = view.chopped(1);
    for (QStringView part : view.split(u'\\')) {
        if (part.isEmpty())
            return KeyStoreStatus::invalidArgument(QStringLiteral("Empty key name in \"%1\"").arg(path));
        names->append(part.toString());
    }
    return KeyStoreStatus::ok();
}

QString KeyStore::foldName(const QString& name)
{
    return name.toCaseFolded();
}
