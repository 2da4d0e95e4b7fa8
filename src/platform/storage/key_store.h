#pragma once

#include <variant>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/storage/key_store_status.h"

// A registry: three roots, each a tree of keys; every key holds named,
// typed values. Key paths are backslash-separated names below a root
// ("SOFTWARE\Veltrane\Links"; one leading or trailing backslash is ignored,
// an empty path is the root itself). Key and value names match without
// regard to case (full Unicode case folding) and keep the spelling they were
// created with. The empty value name is the key's default value.
//
// Subkeys enumerate in name order, values in the order they were first
// written; replacing a value keeps its place, deleting and writing it again
// puts it last. Every call that changes the store is one transaction: it
// happens whole or not at all. Errors come back as a KeyStoreStatus, never
// as exceptions. Not thread-safe: one instance serves one thread.
class KeyStore {
public:
    enum class Root { LocalMachine, CurrentUser, ClassesRoot };
    // The registry's type numbers (REG_SZ, REG_BINARY, REG_DWORD).
    enum class ValueType { String = 1, Binary = 3, Dword = 4 };
    using Data = std::variant<QString, QByteArray, quint32>;
    struct Value {
        QString name;
        Data data;
    };

    virtual ~KeyStore() = default;

    // Creates the key and every missing key above it; Ok when it exists.
    virtual KeyStoreStatus createKey(Root root, const QString& path) = 0;
    // Ok when the key exists, NotFound when it does not. Nothing is held
    // open: every later call names its key again.
    virtual KeyStoreStatus openKey(Root root, const QString& path) = 0;
    // Deletes the key with all its subkeys and values; NotFound when it does
    // not exist. A root cannot be deleted (InvalidArgument).
    virtual KeyStoreStatus deleteKey(Root root, const QString& path) = 0;
    // Names of the key's direct subkeys, in name order.
    virtual KeyStoreStatus subkeyNames(Root root, const QString& path, QStringList* names) = 0;
    // All values of the key, in enumeration order. On failure `values` holds
    // those read before it.
    virtual KeyStoreStatus values(Root root, const QString& path, QList<Value>* values) = 0;
    virtual KeyStoreStatus readValue(Root root, const QString& path, const QString& name, Data* data) = 0;
    // Writes the value, creating the key (and the keys above it) when missing.
    virtual KeyStoreStatus writeValue(Root root, const QString& path, const QString& name, const Data& data) = 0;
    // NotFound when the key or the value does not exist.
    virtual KeyStoreStatus deleteValue(Root root, const QString& path, const QString& name) = 0;

    // The type of a stored value; NotFound when it does not exist.
    KeyStoreStatus valueType(Root root, const QString& path, const QString& name, ValueType* type);
    // WrongType when the value is not a string.
    KeyStoreStatus readString(Root root, const QString& path, const QString& name, QString* text);
    KeyStoreStatus writeString(Root root, const QString& path, const QString& name, const QString& text);

    static ValueType typeOf(const Data& data);
    // The names of a key path, or InvalidArgument for an empty name in it.
    static KeyStoreStatus splitPath(const QString& path, QStringList* names);
    // The form in which names are compared.
    static QString foldName(const QString& name);
};
