/*
 * Keeps one record per path in a list. While writes fail, put() returns false and remove() leaves
 * the list as it is without a report, but find() and all() still answer.
 */
#include "support/fake_unfinished_downloads.h"

#include <algorithm>

bool FakeUnfinishedDownloads::put(const Record& record)
{
    if (m_failWrites)
        return false;
    ++m_puts;
    const auto same = std::find_if(m_records.begin(), m_records.end(),
                                   [&](const Record& r) { return r.path == record.path; });
    // Overwriting in place keeps the path unique and the record's position unchanged.
    if (same != m_records.end())
        *same = record;
    else
        m_records.append(record);
    return true;
}

std::optional<UnfinishedDownloads::Record> FakeUnfinishedDownloads::find(const QString& path)
{
    for (const Record& record : m_records) {
        if (record.path == path)
            return record;
    }
    return std::nullopt;
}

void FakeUnfinishedDownloads::remove(const QString& path)
{
    if (m_failWrites)
        return;
    m_records.removeIf([&](const Record& r) { return r.path == path; });
}

QList<UnfinishedDownloads::Record> FakeUnfinishedDownloads::all()
{
    return m_records;
}
