/*
 * Owns one SQLite connection and closes it once: moves leave a null handle behind, and open()
 * first closes what was open. The text of a failed open is stored apart, since no handle remains
 * to ask for it. Statements run on the raw handle, and their errors are read from the connection
 * afterwards.
 */
#include "platform/storage/sqlite_database.h"

#include <utility>

#include <sqlite3.h>

#include "platform/storage/sqlite_statement.h"

SqliteDatabase::~SqliteDatabase()
{
    close();
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_busyTimeoutMs(other.m_busyTimeoutMs),
      m_openError(std::move(other.m_openError))
{
}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept
{
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_busyTimeoutMs = other.m_busyTimeoutMs;
        m_openError = std::move(other.m_openError);
    }
    return *this;
}

bool SqliteDatabase::open(const QString& path, int busyTimeoutMs)
{
    close();
    m_openError.clear();
    sqlite3* handle = nullptr;
    // SQLITE_OPEN_NOMUTEX drops SQLite's own locking, so two threads must not use this connection
    // at once.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A handle comes back even on most failures and must be closed.
        m_openError = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(handle);
        return false;
    }
    m_handle = handle;
    m_busyTimeoutMs = busyTimeoutMs;
    // Errors now carry detail above the low byte, which executeWaiting() has to mask off.
    sqlite3_extended_result_codes(m_handle, 1);
    sqlite3_busy_timeout(m_handle, busyTimeoutMs);
    return true;
}

bool SqliteDatabase::execute(const char* sql)
{
    SqliteStatement statement(*this, sql);
    SqliteStatement::Step step;
    // Rows are discarded; stepping on to Done lets statements that return rows run to completion.
    do
        step = statement.step();
    while (step == SqliteStatement::Step::Row);
    return step == SqliteStatement::Step::Done;
}

qint64 SqliteDatabase::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_handle);
}

int SqliteDatabase::changes() const
{
    return sqlite3_changes(m_handle);
}

bool SqliteDatabase::executeWaiting(const char* sql)
{
    constexpr int PauseMs = 10;
    // Counts only the pauses, not the time spent in execute(). A timeout of 25 allows four tries,
    // at 0, 10, 20 and 30; a timeout of 0 allows one.
    for (int waited = 0;; waited += PauseMs) {
        if (execute(sql))
            return true;
        // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, becomes 5, SQLITE_BUSY.
        const int code = sqlite3_errcode(m_handle) & 0xFF;
        if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || waited >= m_busyTimeoutMs)
            return false;
        sqlite3_sleep(PauseMs);
    }
}

QString SqliteDatabase::errorMessage() const
{
    if (!m_handle)
        return m_openError.isEmpty() ? QStringLiteral("The database is not open") : m_openError;
    return QString::fromUtf8(sqlite3_errmsg(m_handle));
}

void SqliteDatabase::close()
{
    // Statements are finalised by their owners first, so close_v2 frees at once.
    sqlite3_close_v2(std::exchange(m_handle, nullptr));
}
