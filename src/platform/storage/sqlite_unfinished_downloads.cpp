/*
 * Keeps one table row per path and turns rows into records and back. The constructor runs open(),
 * which makes the folder, opens the database and prepares the table. When the schema step fails,
 * the database is replaced by an unopened one, so later statements fail by themselves and no
 * method has to test m_openError. Both queries list the columns in the order in which
 * columnRecord() reads them, so the three must change together.
 */
#include "platform/storage/sqlite_unfinished_downloads.h"

#include <QDir>
#include <QFileInfo>

#include "platform/storage/sqlite_schema.h"
#include "platform/storage/sqlite_statement.h"

namespace {

constexpr qint64 SchemaVersion = 1;

// SQLite keeps signed numbers: the unsigned ones are stored by their bits.
UnfinishedDownloads::Record columnRecord(const SqliteStatement& row)
{
    UnfinishedDownloads::Record record;
    record.path = row.columnText(0);
    record.address = row.columnText(1);
    record.referrer = row.columnText(2);
    record.validator = row.columnText(3);
    // The cast undoes the one in put(): 18446744073709551615 is stored as -1 and comes back
    // unchanged.
    record.expectedSize = quint64(row.columnInt(4));
    record.device = quint64(row.columnInt(5));
    record.inode = quint64(row.columnInt(6));
    return record;
}

} // namespace

// open() uses m_database, which is declared before m_openError and so is already constructed.
SqliteUnfinishedDownloads::SqliteUnfinishedDownloads(const QString& path) : m_openError(open(path))
{
}

QString SqliteUnfinishedDownloads::open(const QString& path)
{
    // The records name files and addresses: a folder made here is private.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    // For /a/b/c.db, mkpath makes /a with the usual permissions and mkdir makes /a/b for the owner
    // only. An existing folder keeps its permissions.
    if (!folder.exists()) {
        QDir().mkpath(folder.absolutePath());
        QDir().mkdir(folder.absoluteFilePath(),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // A new QFileInfo is asked, because `folder` may still hold its answer from before the
    // creation. This test stands in for the results of both calls above, and also passes when
    // another process made the folder meanwhile.
    if (!QFileInfo(folder.absoluteFilePath()).isDir())
        return QStringLiteral("Cannot create the folder \"%1\"").arg(folder.absoluteFilePath());
    if (!m_database.open(path, BusyTimeoutMs))
        return m_database.errorMessage();
    // The callback runs inside the transaction of PrepareSchema, so the table appears only
    // together with its version number.
    const QString error = PrepareSchema(m_database, SchemaVersion, [this] {
        return m_database.execute("CREATE TABLE unfinished(path TEXT PRIMARY KEY, address TEXT NOT NULL,"
                                  " referrer TEXT NOT NULL, validator TEXT NOT NULL,"
                                  " expected_size INTEGER NOT NULL, device INTEGER NOT NULL,"
                                  " inode INTEGER NOT NULL)");
    });
    if (!error.isEmpty())
        m_database = SqliteDatabase();
    return error;
}

bool SqliteUnfinishedDownloads::put(const Record& record)
{
    // An update in place keeps the row id, and so the record's place.
    SqliteStatement statement(m_database,
                              "INSERT INTO unfinished(path, address, referrer, validator, expected_size, device,"
                              " inode) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(path) DO UPDATE SET"
                              " address = ?2, referrer = ?3, validator = ?4, expected_size = ?5, device = ?6,"
                              " inode = ?7");
    statement.bind(1, record.path);
    statement.bind(2, record.address);
    statement.bind(3, record.referrer);
    statement.bind(4, record.validator);
    statement.bind(5, qint64(record.expectedSize));
    statement.bind(6, qint64(record.device));
    statement.bind(7, qint64(record.inode));
    return statement.step() == SqliteStatement::Step::Done;
}

std::optional<UnfinishedDownloads::Record> SqliteUnfinishedDownloads::find(const QString& path)
{
    SqliteStatement statement(m_database,
                              "SELECT path, address, referrer, validator, expected_size, device, inode"
                              " FROM unfinished WHERE path = ?1");
    statement.bind(1, path);
    // A missing record and a failed read give the same answer.
    if (statement.step() != SqliteStatement::Step::Row)
        return std::nullopt;
    return columnRecord(statement);
}

void SqliteUnfinishedDownloads::remove(const QString& path)
{
    SqliteStatement statement(m_database, "DELETE FROM unfinished WHERE path = ?1");
    statement.bind(1, path);
    // Deleting no row also ends in Done, and an error is dropped because the interface reports
    // none.
    statement.step();
}

QList<UnfinishedDownloads::Record> SqliteUnfinishedDownloads::all()
{
    // A new row gets a rowid above the highest one present, so sorting by it gives the order of
    // first storing.
    SqliteStatement statement(m_database,
                              "SELECT path, address, referrer, validator, expected_size, device, inode"
                              " FROM unfinished ORDER BY rowid");
    QList<Record> records;
    while (statement.step() == SqliteStatement::Step::Row)
        records.append(columnRecord(statement));
    return records;
}
