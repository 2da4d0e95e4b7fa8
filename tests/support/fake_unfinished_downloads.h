#pragma once

#include <QList>

#include "platform/storage/unfinished_downloads.h"

// The records of unfinished downloads in memory, with the same rules as the
// real store. Switches make every write, or every operation, fail, as an
// unwritable or a locked store does.
class FakeUnfinishedDownloads : public UnfinishedDownloads {
public:
    static constexpr const char* Refused = "the store refused";

    void setFailWrites(bool fail) { m_failWrites = fail; }
    void setFailAll(bool fail) { m_failAll = fail; }
    // How many records were stored, replacements included.
    int puts() const { return m_puts; }

    [[nodiscard]] bool put(const Record& record) override;
    std::optional<Record> find(const QString& path) override;
    [[nodiscard]] bool remove(const QString& path) override;
    QList<Record> all() override;
    QString lastError() const override { return m_lastError; }

private:
    bool succeeded(bool done);

    QList<Record> m_records;  // in the order first stored
    QString m_lastError;
    bool m_failWrites = false;
    bool m_failAll = false;
    int m_puts = 0;
};
