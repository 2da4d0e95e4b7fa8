/*
 * Keeps the records in a list with one entry per path and passes each operation through
 * succeeded() first, so a refused call sets the error text and leaves the records alone.
 */
#include "support/fake_unfinished_downloads.h"

#include <algorithm>

// Passes `done` through; a success also clears the text an earlier failure left.
bool FakeUnfinishedDownloads::succeeded(bool done)
{
    m_lastError = done ? QString() : QString::fromLatin1(Refused);
    return done;
}

bool FakeUnfinishedDownloads::put(const Record& record)
{
    if (!succeeded(!m_failWrites && !m_failAll))
        return false;
    ++m_puts;
    const auto same = std::find_if(m_records.begin(), m_records.end(),
                                   [&](const Record& r) { return r.path == record.path; });
    if (same != m_records.end())
        *same = record;
    else
        m_records.append(record);
    return true;
}

std::optional<UnfinishedDownloads::Record> FakeUnfinishedDownloads::find(const QString& path)
{
    if (!succeeded(!m_failAll))
        return std::nullopt;
    for (const Record& record : m_records) {
        if (record.path == path)
            return record;
    }
    // Not finding a record is no failure: the error text stays empty, which tells this from a
    // refused call.
    return std::nullopt;
}

bool FakeUnfinishedDownloads::remove(const QString& path)
{
    if (!succeeded(!m_failWrites && !m_failAll))
        return false;
    m_records.removeIf([&](const Record& r) { return r.path == path; });
    return true;
}

QList<UnfinishedDownloads::Record> FakeUnfinishedDownloads::all()
{
    if (!succeeded(!m_failAll))
        return {};
    return m_records;
}
