#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// Holds a record store of unfinished downloads locked from a thread of its
// own, for `holdMs` or until it is destroyed, as another program in the
// middle of a write does: a writer lets readers go on, an exclusive holder
// (SQLite's locking mode EXCLUSIVE) lets nobody in. The store must exist.
class StoreLock {
public:
    StoreLock(const QString& path, bool exclusive, int holdMs);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    std::thread m_holder;
};
