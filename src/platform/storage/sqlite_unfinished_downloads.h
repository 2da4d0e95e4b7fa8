#pragma once

#include <QString>

#include "platform/storage/sqlite_database.h"
#include "platform/storage/unfinished_downloads.h"

// The records of unfinished downloads in a SQLite file of their own beside
// the key store (write-ahead log, every write a transaction), so that the
// browser and veltrane-get can use it at once: a writer waits up to
// BusyTimeoutMs for the other. A file that cannot be opened, or one of an
// unknown format, is left untouched; the store then has no records and
// keeps none (openError() says why).
class SqliteUnfinishedDownloads : public UnfinishedDownloads {
public:
    static constexpr int BusyTimeoutMs = 5000;

    // Opens the file, creating it when missing, and its folder (private to
    // this user) when that is missing.
    explicit SqliteUnfinishedDownloads(const QString& path);

    // Empty when the store is usable, else why it is not.
    QString openError() const { return m_openError; }

    [[nodiscard]] bool put(const Record& record) override;
    std::optional<Record> find(const QString& path) override;
    void remove(const QString& path) override;
    QList<Record> all() override;

private:
    // Each returns an empty text or why the store cannot be used.
    QString open(const QString& path);

    SqliteDatabase m_database;
    QString m_openError;
};
