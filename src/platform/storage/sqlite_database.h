#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <optional>

struct sqlite3;

// One open SQLite connection, closed on destruction. Move-only.
class SqliteDatabase {
public:
    // While one lives, every wait for a busy database (each statement's and
    // executeWaiting()'s) shares one limit, the busy time-out: an operation
    // of several statements waits no longer than that in all.
    class SharedWait {
    public:
        explicit SharedWait(SqliteDatabase& database);
        ~SharedWait();
        SharedWait(const SharedWait&) = delete;
        SharedWait& operator=(const SharedWait&) = delete;

    private:
        SqliteDatabase& m_database;
    };

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    enum class Access { ReadWrite, ReadOnly };
    // Opens the file for reading and writing, creating it when missing, or
    // (ReadOnly) only reads an existing file, never changing it.
    // Busy connections of other processes are waited for up to
    // `busyTimeoutMs` per statement, or per SharedWait. False with
    // errorMessage() on failure.
    [[nodiscard]] bool open(const QString& path, int busyTimeoutMs, Access access = Access::ReadWrite);
    bool isOpen() const { return m_handle != nullptr; }
    sqlite3* handle() const { return m_handle; }
    // Runs one fixed statement without parameters to its end.
    [[nodiscard]] bool execute(const char* sql);
    // As execute(), but tries again while another connection keeps the
    // database busy, for up to the busy timeout: for the statements that
    // SQLite fails at once instead of waiting.
    [[nodiscard]] bool executeWaiting(const char* sql);
    // Row id of the last insert, rows changed by the last statement.
    qint64 lastInsertId() const;
    int changes() const;
    // The connection's last error, or the reason opening failed.
    QString errorMessage() const;
    // The primary SQLite result code of the last error (SQLITE_BUSY,
    // SQLITE_CORRUPT...), or that of the failed open.
    int errorCode() const;

private:
    static int busyHandler(void* database, int count);
    // The end of the current wait: the shared one, else one per statement.
    QDeadlineTimer waitDeadline(int count);
    void close();

    sqlite3* m_handle = nullptr;
    int m_busyTimeoutMs = 0;
    QString m_openError;
    int m_openCode = 0;
    std::optional<QDeadlineTimer> m_sharedDeadline;
    QDeadlineTimer m_statementDeadline;
};
