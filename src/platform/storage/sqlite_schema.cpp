#include "platform/storage/sqlite_schema.h"

#include <QByteArray>

#include "platform/storage/sqlite_database.h"
#include "platform/storage/sqlite_statement.h"
#include "platform/storage/sqlite_transaction.h"

QString PrepareSchema(SqliteDatabase& database, qint64 version, const std::function<bool()>& createTables,
                      const std::function<bool(qint64 found)>& upgradeFrom)
{
    // Switching to the write-ahead log does not wait for other connections.
    if (!database.executeWaiting("PRAGMA journal_mode=WAL"))
        return database.errorMessage();
    SqliteTransaction transaction(database, SqliteTransaction::Mode::Write);
    if (!transaction.begun())
        return database.errorMessage();
    SqliteStatement current(database, "PRAGMA user_version");
    if (current.step() != SqliteStatement::Step::Row)
        return database.errorMessage();
    const qint64 found = current.columnInt(0);
    const bool older = found != 0 && found < version && upgradeFrom;
    if (found != 0 && found != version && !older)
        return QStringLiteral("The store has the unknown format %1").arg(found);  // left untouched
    if (found == version)
        return transaction.commit() ? QString() : database.errorMessage();
    // A failed step rolls back with the transaction: the file keeps its old version.
    const QByteArray setVersion = "PRAGMA user_version = " + QByteArray::number(version);
    const bool made = older ? upgradeFrom(found) : createTables();
    if (!made || !database.execute(setVersion.constData()) || !transaction.commit())
        return database.errorMessage();
    return QString();
}
