#pragma once

#include <QList>

#include "platform/storage/unfinished_downloads.h"

// The records of unfinished downloads in memory, with the same rules as the
// real store. A switch makes every write fail, as an unwritable store does.
class FakeUnfinishedDownloads : public UnfinishedDownloads {
public:
    void setFailWrites(bool fail) { m_failWrites = fail; }
    // How many records were stored, replacements included.
    int puts() const { return m_puts; }

    [[nodiscard]] bool put(const Record& record) override;
    std::optional<Record> find(const QString& path) override;
    void remove(const QString& path) override;
    QList<Record> all() override;

private:
    QList<Record> m_records;  // in the order first stored
    bool m_failWrites = false;
    int m_puts = 0;
};
