#include "platform/storage/sqlite_database.h"

#include <algorithm>
#include <utility>

#include <sqlite3.h>

#include "platform/storage/sqlite_statement.h"

SqliteDatabase::~SqliteDatabase()
{
    close();
}

SqliteDatabase::SharedWait::SharedWait(SqliteDatabase& database) : m_database(database)
{
    m_database.m_sharedDeadline = QDeadlineTimer(m_database.m_busyTimeoutMs);
}

SqliteDatabase::SharedWait::~SharedWait()
{
    m_database.m_sharedDeadline.reset();
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_busyTimeoutMs(other.m_busyTimeoutMs),
      m_openError(std::move(other.m_openError)),
      m_openCode(other.m_openCode)
{
    // The busy handler knows the connection by its object.
    if (m_handle)
        sqlite3_busy_handler(m_handle, &SqliteDatabase::busyHandler, this);
}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept
{
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_busyTimeoutMs = other.m_busyTimeoutMs;
        m_openError = std::move(other.m_openError);
        m_openCode = other.m_openCode;
        if (m_handle)
            sqlite3_busy_handler(m_handle, &SqliteDatabase::busyHandler, this);
    }
    return *this;
}

bool SqliteDatabase::open(const QString& path, int busyTimeoutMs, Access access)
{
    close();
    m_openError.clear();
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                   (access == Access::ReadOnly ? SQLITE_OPEN_READONLY
                                                               : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
                                       | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        // A handle comes back even on most failures and must be closed.
        m_openError = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        m_openCode = rc & 0xFF;
        sqlite3_close(handle);
        return false;
    }
    m_handle = handle;
    m_busyTimeoutMs = busyTimeoutMs;
    sqlite3_extended_result_codes(m_handle, 1);
    sqlite3_busy_handler(m_handle, &SqliteDatabase::busyHandler, this);
    return true;
}

int SqliteDatabase::busyHandler(void* database, int count)
{
    constexpr int PauseMs = 10;
    const QDeadlineTimer deadline = static_cast<SqliteDatabase*>(database)->waitDeadline(count);
    if (deadline.hasExpired())
        return 0;
    sqlite3_sleep(int(std::min<qint64>(PauseMs, deadline.remainingTime())));
    return 1;
}

QDeadlineTimer SqliteDatabase::waitDeadline(int count)
{
    if (m_sharedDeadline)
        return *m_sharedDeadline;
    // Without a shared wait each statement waits on its own, from its first try.
    if (count == 0)
        m_statementDeadline = QDeadlineTimer(m_busyTimeoutMs);
    return m_statementDeadline;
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
    for (int tries = 0;; ++tries) {
        if (execute(sql))
            return true;
        const int code = errorCode();
        if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || !busyHandler(this, tries))
            return false;
    }
}

int SqliteDatabase::errorCode() const
{
    return m_handle ? sqlite3_errcode(m_handle) & 0xFF : m_openCode;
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
