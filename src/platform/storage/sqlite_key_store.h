#pragma once

#include <optional>

#include "platform/storage/key_store.h"
#include "platform/storage/sqlite_database.h"
#include "platform/storage/sqlite_transaction.h"

// The key store in one SQLite file (write-ahead log, every write a
// transaction). Several processes may use the same file at once: a writer
// waits up to BusyTimeoutMs for another one. A store that cannot be opened
// answers every call with Failed and the reason.
class SqliteKeyStore : public KeyStore {
public:
    static constexpr int BusyTimeoutMs = 5000;

    // Opens the file, creating it and its folder when missing.
    explicit SqliteKeyStore(const QString& path);

    // Empty when the store is usable, else why it is not.
    QString openError() const { return m_openError; }

    KeyStoreStatus createKey(Root root, const QString& path) override;
    KeyStoreStatus openKey(Root root, const QString& path) override;
    KeyStoreStatus deleteKey(Root root, const QString& path) override;
    KeyStoreStatus subkeyNames(Root root, const QString& path, QStringList* names) override;
    KeyStoreStatus values(Root root, const QString& path, QList<Value>* values) override;
    KeyStoreStatus readValue(Root root, const QString& path, const QString& name, Data* data) override;
    KeyStoreStatus writeValue(Root root, const QString& path, const QString& name, const Data& data) override;
    KeyStoreStatus deleteValue(Root root, const QString& path, const QString& name) override;

private:
    // Each returns an empty text or why the store cannot be used.
    QString open(const QString& path);
    [[nodiscard]] bool createSchema();
    // Failed when the store is unusable, else the key names of `path`.
    KeyStoreStatus prepare(const QString& path, QStringList* names) const;
    KeyStoreStatus failure() const;
    // Id of the key, NotFound when it (or a key above it) is missing.
    KeyStoreStatus findKey(Root root, const QStringList& names, qint64* id);
    // Id of the key, created with the keys above it when missing.
    KeyStoreStatus makeKey(Root root, const QStringList& names, qint64* id);
    enum class Lookup { Find, Make };
    // Checks `path`, starts `transaction` and finds (or makes) the key in it;
    // the caller goes on inside the transaction.
    KeyStoreStatus begin(Root root, const QString& path, SqliteTransaction::Mode mode, Lookup lookup,
                         std::optional<SqliteTransaction>& transaction, qint64* id);

    SqliteDatabase m_database;
    QString m_openError;
};
