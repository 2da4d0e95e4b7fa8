/*
 * Keeps download records in one SQLite table, recovering once from a damaged store when the object
 * is built. Construction opens the file, brings its schema up to date and checks its pages; only
 * corruption or a folder at the path leads to a move aside and one second try. Each later
 * operation prepares its own statement, runs it on the shared connection and passes the outcome
 * through succeeded(), which sets the text for lastError(). If opening failed, the connection
 * stays closed and the saved open code and text explain each failure.
 */
#include "platform/storage/sqlite_unfinished_downloads.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/storage/sqlite_schema.h"
#include "platform/storage/sqlite_statement.h"

namespace {

// 2 adds the done ranges of a download on several connections.
constexpr qint64 SchemaVersion = 2;

// SQLite keeps signed numbers: the unsigned ones are stored by their bits.
UnfinishedDownloads::Record columnRecord(const SqliteStatement& row)
{
    // The column numbers follow the SELECT lists in find() and all(); a change to either list must
    // be made here too.
    UnfinishedDownloads::Record record;
    record.path = row.columnText(0);
    record.address = row.columnText(1);
    record.referrer = row.columnText(2);
    record.validator = row.columnText(3);
    // The cast undoes the one in put(): 18446744073709551615 is stored as -1 and comes back whole.
    record.expectedSize = quint64(row.columnInt(4));
    record.device = quint64(row.columnInt(5));
    record.inode = quint64(row.columnInt(6));
    record.ranges = row.columnText(7);
    return record;
}

// Compares primary result codes; an extended code would not match.
bool isCorruption(int code)
{
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Takes the exclusive lock of `file`, waiting at most `limitMs` for its holder.
bool lockWithin(int file, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    // The lock is tried before the deadline is looked at, so a limit of 0 still gets one attempt.
    // Any error other than a held lock ends the wait at once.
    while (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || deadline.hasExpired())
            return false;
        ::usleep(10 * 1000);
    }
    return true;
}

// SQLITE_CORRUPT when the file's pages are damaged, else SQLITE_OK or the
// reason they could not be read. The store is small: reading all of it at
// open is cheap.
int checkPages(SqliteDatabase& database)
{
    SqliteStatement check(database, "PRAGMA quick_check");
    if (check.step() != SqliteStatement::Step::Row)
        return database.errorCode();
    // A sound file yields the single row "ok"; otherwise the rows describe damage, so the first
    // row decides.
    return check.columnText(0) == QStringLiteral("ok") ? SQLITE_OK : SQLITE_CORRUPT;
}

// Feminine in Russian, and the endings in the messages below agree with it; another name needs the
// same gender or new endings.
const QString StoreName = QStringLiteral("Запись незавершённых загрузок");

} // namespace

// open() runs while m_openError is being initialised and uses m_database, m_openCode and m_notice,
// so these must stay declared before it in the class.
SqliteUnfinishedDownloads::SqliteUnfinishedDownloads(const QString& path, int busyLimitMs)
    : m_busyLimitMs(busyLimitMs)
    , m_openError(open(path))
{
}

QString SqliteUnfinishedDownloads::open(const QString& path)
{
    // The records name files and addresses: a folder made here is private.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.exists()) {
        // Only the last folder gets the private permissions; missing parents are made with the
        // default ones.
        QDir().mkpath(folder.absolutePath());
        QDir().mkdir(folder.absoluteFilePath(),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Asks the disk again instead of checking mkdir(), so a folder that another program made in
    // the meantime is accepted.
    if (!QFileInfo(folder.absoluteFilePath()).isDir())
        return QStringLiteral("Cannot create the folder \"%1\"").arg(folder.absoluteFilePath());
    const bool folderInItsPlace = QFileInfo(path).isDir();
    const QString error = folderInItsPlace ? QStringLiteral("A folder is in its place") : openFile(path);
    // Success leaves here too, with SQLITE_OK and an empty error. A folder in the way never
    // reached SQLite and set no code, hence its separate test.
    if (!folderInItsPlace && !isCorruption(m_openCode))
        return error;
    if (!moveAside(path))
        return error;
    return openFile(path);
}

QString SqliteUnfinishedDownloads::openFile(const QString& path)
{
    if (!m_database.open(path, m_busyLimitMs)) {
        m_openCode = m_database.errorCode();
        return m_database.errorMessage();
    }
    SqliteDatabase::SharedWait wait(m_database);
    const QString error = PrepareSchema(
        m_database, SchemaVersion,
        [this] {
            return m_database.execute("CREATE TABLE unfinished(path TEXT PRIMARY KEY, address TEXT NOT NULL,"
                                      " referrer TEXT NOT NULL, validator TEXT NOT NULL,"
                                      " expected_size INTEGER NOT NULL, device INTEGER NOT NULL,"
                                      " inode INTEGER NOT NULL, ranges TEXT NOT NULL DEFAULT '')");
        },
        // A version 1 record has no ranges: the prefix the file's size holds.
        [this](qint64) {
            // SQLite adds a NOT NULL column only with a non-null default. It lands last, where
            // CREATE TABLE has it too.
            return m_database.execute("ALTER TABLE unfinished ADD COLUMN ranges TEXT NOT NULL DEFAULT ''");
        });
    m_openCode = error.isEmpty() ? checkPages(m_database) : m_database.errorCode();
    if (error.isEmpty() && m_openCode == SQLITE_OK)
        return QString();
    // The message belongs to the connection, so it is copied before the connection is replaced.
    // Afterwards isOpen() is false, which sends succeeded() to the saved open error.
    const QString reason = error.isEmpty() ? m_database.errorMessage() : error;
    m_database = SqliteDatabase();
    return reason;
}

bool SqliteUnfinishedDownloads::moveAside(const QString& path)
{
    // Two programs that both find it corrupt move it once: the second finds
    // a good store in its place when its turn comes.
    const int lock = ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return false;
    // True means that the path may be opened again, whether this call moved the store or found
    // nothing left to move.
    bool moved = false;
    if (lockWithin(lock, m_busyLimitMs)) {
        SqliteDatabase probe;
        const bool stillBroken =
            QFileInfo(path).isDir() || (probe.open(path, m_busyLimitMs) && isCorruption(checkPages(probe)));
        // The probe lets go of the file before it is renamed.
        probe = SqliteDatabase();
        if (!stillBroken) {
            moved = true;
        } else {
            const QString aside = path + QStringLiteral(".corrupt-")
                + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            moved = QFile::rename(path, aside) || QDir().rename(path, aside);
            // SQLite finds these logs by the database's name, so they take the new name with it;
            // left behind, they would sit beside the fresh store as if they were its own.
            for (const QString& log : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                if (QFileInfo::exists(path + log))
                    QFile::rename(path + log, aside + log);
            }
            if (moved)
                m_notice = StoreName + QStringLiteral(" была повреждена и отложена как «%1»; начата новая.")
                                           .arg(QFileInfo(aside).fileName());
        }
    }
    ::close(lock);
    // The lock file stays on disk: if it were deleted, one program could hold the removed file's
    // lock while another locks a new file.
    return moved;
}

bool SqliteUnfinishedDownloads::succeeded(bool done)
{
    if (done) {
        m_lastError.clear();
    } else {
        // Must run before another call on the connection replaces its error; the callers therefore
        // invoke it while their statement still exists.
        const int code = m_database.isOpen() ? m_database.errorCode() : m_openCode;
        const QString reason = m_database.isOpen() ? m_database.errorMessage() : m_openError;
        m_lastError = code == SQLITE_BUSY || code == SQLITE_LOCKED
            ? StoreName + QStringLiteral(" занята другой программой.")
            : StoreName + QStringLiteral(" недоступна: ") + reason;
    }
    return done;
}

bool SqliteUnfinishedDownloads::put(const Record& record)
{
    SqliteDatabase::SharedWait wait(m_database);
    // An update in place keeps the row id, and so the record's place.
    SqliteStatement statement(m_database,
                              "INSERT INTO unfinished(path, address, referrer, validator, expected_size, device,"
                              " inode, ranges) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(path) DO UPDATE"
                              " SET address = ?2, referrer = ?3, validator = ?4, expected_size = ?5, device = ?6,"
                              " inode = ?7, ranges = ?8");
    statement.bind(1, record.path);
    statement.bind(2, record.address);
    statement.bind(3, record.referrer);
    statement.bind(4, record.validator);
    // Values above the signed range turn negative here and are restored on reading.
    statement.bind(5, qint64(record.expectedSize));
    statement.bind(6, qint64(record.device));
    statement.bind(7, qint64(record.inode));
    statement.bind(8, record.ranges);
    return succeeded(statement.step() == SqliteStatement::Step::Done);
}

std::optional<UnfinishedDownloads::Record> SqliteUnfinishedDownloads::find(const QString& path)
{
    SqliteDatabase::SharedWait wait(m_database);
    SqliteStatement statement(m_database,
                              "SELECT path, address, referrer, validator, expected_size, device, inode, ranges"
                              " FROM unfinished WHERE path = ?1");
    statement.bind(1, path);
    const SqliteStatement::Step step = statement.step();
    // Done without a row is a success with no record, so it clears lastError(); that is how a
    // caller tells it from a failed read.
    succeeded(step != SqliteStatement::Step::Error);
    if (step != SqliteStatement::Step::Row)
        return std::nullopt;
    return columnRecord(statement);
}

bool SqliteUnfinishedDownloads::remove(const QString& path)
{
    SqliteDatabase::SharedWait wait(m_database);
    SqliteStatement statement(m_database, "DELETE FROM unfinished WHERE path = ?1");
    statement.bind(1, path);
    // Deleting a path that has no record also ends in Done, so it returns true.
    return succeeded(statement.step() == SqliteStatement::Step::Done);
}

QList<UnfinishedDownloads::Record> SqliteUnfinishedDownloads::all()
{
    SqliteDatabase::SharedWait wait(m_database);
    // A new row gets the highest row id plus one: after 1, 2, 3 and the removal of 3, the next is
    // 3 again and still sorts last.
    SqliteStatement statement(m_database,
                              "SELECT path, address, referrer, validator, expected_size, device, inode, ranges"
                              " FROM unfinished ORDER BY rowid");
    QList<Record> records;
    SqliteStatement::Step step;
    while ((step = statement.step()) == SqliteStatement::Step::Row)
        records.append(columnRecord(statement));
    // The step that ended the loop tells a full list from one cut short; on an error the records
    // read so far are still returned.
    succeeded(step == SqliteStatement::Step::Done);
    return records;
}
