/*
 * Keeps the registry tree in two SQLite tables: `keys` links each key to its parent's id, and
 * `key_values` attaches typed data to a key id. A call splits its path, starts a transaction,
 * walks down from the root's fixed id one name at a time, and then works on the id it reached.
 * begin() does this for the calls other than deleteKey(), which has to turn away a root first.
 * Calls that change data must reach commit() to succeed. If opening failed, m_openError answers
 * the calls and the database is not touched.
 */
#include "platform/storage/sqlite_key_store.h"

#include <QDir>
#include <QFileInfo>

#include "platform/storage/sqlite_schema.h"
#include "platform/storage/sqlite_statement.h"
#include "platform/storage/sqlite_transaction.h"

namespace {

constexpr qint64 SchemaVersion = 1;

// The roots are rows with fixed ids; keys below them have a parent.
qint64 rootId(KeyStore::Root root)
{
    // These ids must agree with the rows createSchema() inserts. Stored keys refer to them as
    // parents, so renumbering would detach the trees in existing files.
    switch (root) {
    case KeyStore::Root::LocalMachine:
        return 1;
    case KeyStore::Root::CurrentUser:
        return 2;
    case KeyStore::Root::ClassesRoot:
        return 3;
    }
    return 0;
}

// The type goes in beside the data because columnData() picks the column reader by it. A quint32
// is widened to 64 bits, so 0xFFFFFFFF is stored as 4294967295 and not as -1, which columnData()
// would reject.
void bindData(SqliteStatement& statement, int typeIndex, int dataIndex, const KeyStore::Data& data)
{
    statement.bind(typeIndex, qint64(KeyStore::typeOf(data)));
    if (const auto* text = std::get_if<QString>(&data))
        statement.bind(dataIndex, *text);
    else if (const auto* bytes = std::get_if<QByteArray>(&data))
        statement.bindBlob(dataIndex, *bytes);
    else
        statement.bind(dataIndex, qint64(std::get<quint32>(data)));
}

// Reads type and data from two columns of a row; false for a type or
// number this store never writes (a foreign or damaged file).
bool columnData(const SqliteStatement& statement, int typeColumn, int dataColumn, KeyStore::Data* data)
{
    switch (statement.columnInt(typeColumn)) {
    case qint64(KeyStore::ValueType::String):
        *data = statement.columnText(dataColumn);
        return true;
    case qint64(KeyStore::ValueType::Binary):
        *data = statement.columnBlob(dataColumn);
        return true;
    case qint64(KeyStore::ValueType::Dword): {
        const qint64 number = statement.columnInt(dataColumn);
        // Without this check the conversion would wrap silently: 4294967296 would read as 0.
        if (number < 0 || number > 0xFFFFFFFFLL)
            return false;
        *data = quint32(number);
        return true;
    }
    default:
        return false;
    }
}

// Reports Failed rather than WrongType, which is kept for a readable value of another type than
// the caller asked for.
KeyStoreStatus unreadable(const QString& name)
{
    return KeyStoreStatus::failed(QStringLiteral("The value \"%1\" has a type this store cannot read").arg(name));
}

KeyStoreStatus keyMissing(const QString& path)
{
    return KeyStoreStatus::notFound(QStringLiteral("The key \"%1\" does not exist").arg(path));
}

} // namespace

// open() uses m_database while m_openError is being initialised, so m_database must stay declared
// before m_openError in the class.
SqliteKeyStore::SqliteKeyStore(const QString& path) : m_openError(open(path))
{
}

QString SqliteKeyStore::open(const QString& path)
{
    // SQLite creates a missing file but not its folder, so the folder has to exist before the
    // database is opened.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("Cannot create the folder \"%1\"").arg(folder);
    if (!m_database.open(path, BusyTimeoutMs))
        return m_database.errorMessage();
    const QString error = PrepareSchema(m_database, SchemaVersion, [this] { return createSchema(); });
    // Assigning an empty database closes the connection. The error text was taken before that and
    // ends up in m_openError, where prepare() finds it.
    if (!error.isEmpty())
        m_database = SqliteDatabase();
    return error;
}

// The unique indexes enforce one spelling per name under a parent or key, and also serve the
// lookups by folded name. writeValue() depends on the second one, because its ON CONFLICT(key,
// folded) needs a matching unique index. A BLOB column converts nothing, so text, bytes and
// numbers come back as they were bound. The chain stops at the first statement that fails.
bool SqliteKeyStore::createSchema()
{
    return m_database.execute("CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER,"
                              " name TEXT NOT NULL, folded TEXT NOT NULL)")
        && m_database.execute("CREATE UNIQUE INDEX keys_by_name ON keys(parent, folded)")
        && m_database.execute("CREATE TABLE key_values(id INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
                              " name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB)")
        && m_database.execute("CREATE UNIQUE INDEX values_by_name ON key_values(key, folded)")
        && m_database.execute("INSERT INTO keys(id, parent, name, folded) VALUES"
                              " (1, NULL, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),"
                              " (2, NULL, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
                              " (3, NULL, 'HKEY_CLASSES_ROOT', 'hkey_classes_root')");
}

// The open error is tested before the path, so after a failed open even a malformed path gives
// Failed.
KeyStoreStatus SqliteKeyStore::prepare(const QString& path, QStringList* names) const
{
    if (!m_openError.isEmpty())
        return KeyStoreStatus::failed(m_openError);
    return splitPath(path, names);
}

// Takes the connection's latest error, so call it right after the step that failed, before another
// statement replaces the text.
KeyStoreStatus SqliteKeyStore::failure() const
{
    return KeyStoreStatus::failed(m_database.errorMessage());
}

// Follows the names down from the root, each found row becoming the parent for the next lookup.
// For SOFTWARE\Links under CurrentUser it asks for parent 2 and "software", then for that row's id
// and "links". An empty list gives the root's id without a query. `id` is set only on success.
KeyStoreStatus SqliteKeyStore::findKey(Root root, const QStringList& names, qint64* id)
{
    SqliteStatement find(m_database, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    qint64 current = rootId(root);
    for (const QString& name : names) {
        // SQLite accepts new bindings on a stepped statement only after a reset.
        find.reset();
        find.bind(1, current);
        find.bind(2, foldName(name));
        switch (find.step()) {
        case SqliteStatement::Step::Row:
            current = find.columnInt(0);
            break;
        case SqliteStatement::Step::Done:
            // The message names the whole path asked for, not the part at which the walk stopped.
            return keyMissing(names.join(u'\\'));
        case SqliteStatement::Step::Error:
            return failure();
        }
    }
    *id = current;
    return KeyStoreStatus::ok();
}

// Walks like findKey() but inserts what is missing and goes on below the new row. If A exists and
// A\B\C is asked for, B is inserted under A and C under B. Run it inside a write transaction,
// since a failure at C would otherwise leave B behind.
KeyStoreStatus SqliteKeyStore::makeKey(Root root, const QStringList& names, qint64* id)
{
    SqliteStatement find(m_database, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    SqliteStatement insert(m_database, "INSERT INTO keys(parent, name, folded) VALUES (?1, ?2, ?3)");
    qint64 current = rootId(root);
    for (const QString& name : names) {
        find.reset();
        find.bind(1, current);
        find.bind(2, foldName(name));
        const SqliteStatement::Step found = find.step();
        if (found == SqliteStatement::Step::Error)
            return failure();
        if (found == SqliteStatement::Step::Row) {
            current = find.columnInt(0);
            continue;
        }
        insert.reset();
        insert.bind(1, current);
        // Keeps the caller's spelling for display; lookups go by the folded form. Keys found above
        // are not rewritten, so they keep their first spelling.
        insert.bind(2, name);
        insert.bind(3, foldName(name));
        if (insert.step() != SqliteStatement::Step::Done)
            return failure();
        // `id` is the INTEGER PRIMARY KEY and therefore the rowid, so this is the id of the key
        // just inserted.
        current = m_database.lastInsertId();
    }
    *id = current;
    return KeyStoreStatus::ok();
}

// The transaction is placed in the caller's optional because it has to outlast this function and
// cover the caller's own statements. Callers declare it before those statements, so that they are
// destroyed first. Lookup::Make inserts rows and so belongs with Mode::Write.
KeyStoreStatus SqliteKeyStore::begin(Root root, const QString& path, SqliteTransaction::Mode mode, Lookup lookup,
                                     std::optional<SqliteTransaction>& transaction, qint64* id)
{
    QStringList names;
    // A malformed path is turned away before a transaction is started.
    if (const KeyStoreStatus status = prepare(path, &names); !status.isOk())
        return status;
    transaction.emplace(m_database, mode);
    if (!transaction->begun())
        return failure();
    return lookup == Lookup::Make ? makeKey(root, names, id) : findKey(root, names, id);
}

KeyStoreStatus SqliteKeyStore::createKey(Root root, const QString& path)
{
    std::optional<SqliteTransaction> transaction;
    qint64 id = 0;
    if (const KeyStoreStatus status = begin(root, path, SqliteTransaction::Mode::Write, Lookup::Make, transaction, &id);
        !status.isOk())
        return status;
    // When the whole path existed, nothing was inserted and the commit still gives Ok.
    return transaction->commit() ? KeyStoreStatus::ok() : failure();
}

KeyStoreStatus SqliteKeyStore::openKey(Root root, const QString& path)
{
    std::optional<SqliteTransaction> transaction;
    qint64 id = 0;
    // Only the status of the lookup matters; the id is dropped and the transaction ends on return.
    return begin(root, path, SqliteTransaction::Mode::Read, Lookup::Find, transaction, &id);
}

KeyStoreStatus SqliteKeyStore::deleteKey(Root root, const QString& path)
{
    QStringList names;
    KeyStoreStatus status = prepare(path, &names);
    if (!status.isOk())
        return status;
    // An empty list means the root, whether the path was empty or a single backslash. Without this
    // test the deletion below would remove the root's own row, and its tree could no longer be
    // rebuilt under it.
    if (names.isEmpty())
        return KeyStoreStatus::invalidArgument(QStringLiteral("A root key cannot be deleted"));
    SqliteTransaction transaction(m_database, SqliteTransaction::Mode::Write);
    if (!transaction.begun())
        return failure();
    qint64 id = 0;
    if (status = findKey(root, names, &id); !status.isOk())
        return status;
    // Values must go before keys: both statements find the subtree through `keys`, and once those
    // rows are gone the values of subkeys could not be found. For key 7 with child 9 and
    // grandchild 12, `tree` is 7, 9 and 12.
    SqliteStatement dropValues(m_database,
                               "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
                               " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
                               " DELETE FROM key_values WHERE key IN tree");
    dropValues.bind(1, id);
    if (dropValues.step() != SqliteStatement::Step::Done)
        return failure();
    SqliteStatement dropKeys(m_database,
                             "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
                             " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
                             " DELETE FROM keys WHERE id IN tree");
    dropKeys.bind(1, id);
    if (dropKeys.step() != SqliteStatement::Step::Done)
        return failure();
    return transaction.commit() ? KeyStoreStatus::ok() : failure();
}

KeyStoreStatus SqliteKeyStore::subkeyNames(Root root, const QString& path, QStringList* names)
{
    // Cleared before anything can fail, so names from an earlier call do not survive an error.
    names->clear();
    std::optional<SqliteTransaction> transaction;
    qint64 id = 0;
    if (const KeyStoreStatus status = begin(root, path, SqliteTransaction::Mode::Read, Lookup::Find, transaction, &id);
        !status.isOk())
        return status;
    // Sorting by the folded form keeps upper and lower case together: "alpha" comes before "Beta".
    SqliteStatement list(m_database, "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded");
    list.bind(1, id);
    SqliteStatement::Step step;
    while ((step = list.step()) == SqliteStatement::Step::Row)
        names->append(list.columnText(0));
    // The loop ends on Done as well as on Error, and only Done means that the list is complete.
    return step == SqliteStatement::Step::Done ? KeyStoreStatus::ok() : failure();
}

KeyStoreStatus SqliteKeyStore::values(Root root, const QString& path, QList<Value>* values)
{
    values->clear();
    std::optional<SqliteTransaction> transaction;
    qint64 id = 0;
    if (const KeyStoreStatus status = begin(root, path, SqliteTransaction::Mode::Read, Lookup::Find, transaction, &id);
        !status.isOk())
        return status;
    // A new row gets an id above the highest in the table, so id order is the order of first
    // writing. A value deleted and written again therefore comes last.
    SqliteStatement list(m_database, "SELECT name, type, data FROM key_values WHERE key = ?1 ORDER BY id");
    list.bind(1, id);
    SqliteStatement::Step step;
    while ((step = list.step()) == SqliteStatement::Step::Row) {
        Value value{list.columnText(0), Data()};
        // One unreadable row ends the listing with Failed; the values appended before it stay in
        // the list.
        if (!columnData(list, 1, 2, &value.data))
            return unreadable(value.name);
        values->append(value);
    }
    return step == SqliteStatement::Step::Done ? KeyStoreStatus::ok() : failure();
}

KeyStoreStatus SqliteKeyStore::readValue(Root root, const QString& path, const QString& name, Data* data)
{
    std::optional<SqliteTransaction> transaction;
    qint64 id = 0;
    if (const KeyStoreStatus status = begin(root, path, SqliteTransaction::Mode::Read, Lookup::Find, transaction, &id);
        !status.isOk())
        return status;
    SqliteStatement read(m_database, "SELECT type, data FROM key_values WHERE key = ?1 AND folded = ?2");
    read.bind(1, id);
    read.bind(2, foldName(name));
    // One step is enough, since the unique index allows at most one row for a key and folded name.
    switch (read.step()) {
    case SqliteStatement::Step::Row:
        return columnData(read, 0, 1, data) ? KeyStoreStatus::ok() : unreadable(name);
    case SqliteStatement::Step::Done:
        return KeyStoreStatus::notFound(QStringLiteral("The value \"%1\" does not exist").arg(name));
    case SqliteStatement::Step::Error:
        break;
    }
    return failure();
}

KeyStoreStatus SqliteKeyStore::writeValue(Root root, const QString& path, const QString& name, const Data& data)
{
    std::optional<SqliteTransaction> transaction;
    qint64 id = 0;
    if (const KeyStoreStatus status = begin(root, path, SqliteTransaction::Mode::Write, Lookup::Make, transaction, &id);
        !status.isOk())
        return status;
    // A replaced value keeps its row, so it keeps its place and its spelling.
    SqliteStatement write(m_database,
                          "INSERT INTO key_values(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
                          " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    // `id` may belong to a key that begin() has just created. It shares this transaction, so key
    // and value are committed together.
    write.bind(1, id);
    write.bind(2, name);
    write.bind(3, foldName(name));
    bindData(write, 4, 5, data);
    if (write.step() != SqliteStatement::Step::Done)
        return failure();
    return transaction->commit() ? KeyStoreStatus::ok() : failure();
}

KeyStoreStatus SqliteKeyStore::deleteValue(Root root, const QString& path, const QString& name)
{
    std::optional<SqliteTransaction> transaction;
    qint64 id = 0;
    // Lookup::Find, so that deleting a value does not create the key it was sought in.
    if (const KeyStoreStatus status = begin(root, path, SqliteTransaction::Mode::Write, Lookup::Find, transaction, &id);
        !status.isOk())
        return status;
    SqliteStatement erase(m_database, "DELETE FROM key_values WHERE key = ?1 AND folded = ?2");
    erase.bind(1, id);
    erase.bind(2, foldName(name));
    if (erase.step() != SqliteStatement::Step::Done)
        return failure();
    // A DELETE that matches nothing still ends in Done, so the row count is what tells a missing
    // value. Leaving without a commit loses nothing, as no row changed.
    if (m_database.changes() == 0)
        return KeyStoreStatus::notFound(QStringLiteral("The value \"%1\" does not exist").arg(name));
    return transaction->commit() ? KeyStoreStatus::ok() : failure();
}
