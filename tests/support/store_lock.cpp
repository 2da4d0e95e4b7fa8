/*
 * The constructor starts a thread that opens its own SQLite connection and begins a write
 * transaction, and returns once the row is inserted. The thread then waits until the time is up or
 * the destructor sets the flag. The transaction is never committed here.
 */
#include "support/store_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/storage/sqlite_database.h"

StoreLock::StoreLock(const QString& path, bool exclusive, int holdMs)
{
    std::promise<void> held;
    std::future<void> ready = held.get_future();
    m_holder = std::thread([path, exclusive, holdMs, held = std::move(held), this]() mutable {
        SqliteDatabase database;
        EXPECT_TRUE(database.open(path, 1000));
        if (exclusive) {
            EXPECT_TRUE(database.execute("PRAGMA locking_mode=EXCLUSIVE"));
        }
        EXPECT_TRUE(database.execute("BEGIN IMMEDIATE"));
        EXPECT_TRUE(database.execute("INSERT INTO unfinished(path, address, referrer, validator, expected_size, device, inode)"
                                     " VALUES('/held', '', '', '', 0, 0, 0)"));
        held.set_value();
        std::unique_lock lock(m_mutex);
        m_released.wait_for(lock, std::chrono::milliseconds(holdMs), [this] { return m_release; });
    });
    ready.wait();
}

StoreLock::~StoreLock()
{
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the thread's
        // check and its wait.
        std::lock_guard lock(m_mutex);
        m_release = true;
    }
    m_released.notify_all();
    m_holder.join();
}
