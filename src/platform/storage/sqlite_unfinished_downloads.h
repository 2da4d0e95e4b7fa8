#pragma once

#include <QString>

#include "platform/storage/sqlite_database.h"
#include "platform/storage/unfinished_downloads.h"

// The records of unfinished downloads in a SQLite file of their own beside
// the key store (write-ahead log, every write a transaction), so that the
// browser and veltrane-get can use it at once: each operation waits for the
// other program up to its busy limit in all, then fails with lastError().
// A file that SQLite finds corrupt, or a folder in its place, is moved aside
// once at open (with its -wal and -shm files, as "downloads.db.corrupt-<time>")
// and a new one is made; notice() tells the user so. A store of version 1
// gains the ranges column at open, its records meaning what they did. A
// store of a newer or another format is left untouched: it is unusable
// (openError() says why) and every operation fails.
class SqliteUnfinishedDownloads : public UnfinishedDownloads {
public:
    static constexpr int BusyTimeoutMs = 5000;

    // Opens the file, creating it when missing, and its folder (private to
    // this user) when that is missing; waits at most `busyLimitMs` for
    // another program in each operation.
    explicit SqliteUnfinishedDownloads(const QString& path, int busyLimitMs = BusyTimeoutMs);

    // Empty when the store is usable, else why it is not.
    QString openError() const { return m_openError; }
    // What the user must be told once about the store's opening (a corrupt
    // one moved aside); empty for nothing.
    QString notice() const { return m_notice; }

    [[nodiscard]] bool put(const Record& record) override;
    std::optional<Record> find(const QString& path) override;
    [[nodiscard]] bool remove(const QString& path) override;
    QList<Record> all() override;
    QString lastError() const override { return m_lastError; }

private:
    // Each returns an empty text or why the store cannot be used.
    QString open(const QString& path);
    QString openFile(const QString& path);
    // Moves a corrupt store and its log files aside under an exclusive lock,
    // unless another program did so meanwhile; false when it cannot.
    bool moveAside(const QString& path);
    // Notes the outcome of one operation for lastError().
    bool succeeded(bool done);

    int m_busyLimitMs;
    SqliteDatabase m_database;
    int m_openCode = 0;  // the primary SQLite code of a failed open
    QString m_notice;
    QString m_openError;
    QString m_lastError;
};
