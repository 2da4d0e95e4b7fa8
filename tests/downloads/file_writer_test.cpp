/*
 * Hands blocks to a writer that puts them on disk in its own time, over a file system whose writes
 * wait at a gate. A test creates a file, opens it with the writer and hands over blocks; before it
 * reads the file back it waits for the writes, through a drain or the writer's end. The gate
 * starts shut, so it has to open before anything that waits for a write, or the test hangs. The
 * descriptors stay the test's own to close.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "downloads/file_writer.h"
#include "support/faulty_file_system.h"

namespace {

constexpr qsizetype MiB = 1024 * 1024;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that can't be opened apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A disk that takes no write until the test opens it: a slow disk.
class GatedFileSystem : public FaultyFileSystem {
public:
    int writeAt(int file, quint64 offset, const char* data, qint64 size, qint64& written) override
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
        // Released before the real write, so writes past the gate don't take turns on this lock.
        lock.unlock();
        return FaultyFileSystem::writeAt(file, offset, data, size, written);
    }
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

class FileWriterTest : public testing::Test {
protected:
    int create(const char* name)
    {
        int fd = -1;
        EXPECT_EQ(m_files.createNew(QFile::encodeName(m_dir.filePath(QLatin1String(name))), fd), 0);
        return fd;
    }

    QTemporaryDir m_dir;
    // A writer is a local of its test, so it ends before the file system it was made with.
    GatedFileSystem m_files;
};

TEST_F(FileWriterTest, ASlowDiskHoldsTheHandOverInsteadOfGrowingTheQueue)
{
    FileWriter writer(m_files, 2 * MiB);
    const int fd = create("f");
    const auto file = writer.open(fd);
    writer.write(file, 0, QByteArray(MiB, 'a'));
    writer.write(file, MiB, QByteArray(MiB, 'b'));
    std::atomic<bool> third{false};
    std::thread handOver([&] {
        writer.write(file, 2 * MiB, QByteArray(MiB, 'c'));
        third = true;
    });
    // Two blocks fill the bound: the third waits for the disk.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Without the bound the third hand-over would have returned by now and set the flag.
    EXPECT_FALSE(third);
    // Has to come before the join: the thread is stuck in its hand-over until the disk takes a
    // block.
    m_files.open();
    handOver.join();
    writer.drain(*file);
    EXPECT_EQ(writer.error(*file), 0);
    EXPECT_EQ(m_files.close(fd), 0);
    EXPECT_EQ(ReadAll(m_dir.filePath("f")), QByteArray(MiB, 'a') + QByteArray(MiB, 'b') + QByteArray(MiB, 'c'));
}

TEST_F(FileWriterTest, EachFileIsWrittenInTheOrderItsBlocksCame)
{
    m_files.open();
    FileWriter writer(m_files);
    const int first = create("first");
    const int second = create("second");
    const auto one = writer.open(first);
    const auto two = writer.open(second);
    // The same bytes written over and over: the last block handed over wins.
    for (char c = 'a'; c <= 'z'; ++c) {
        // Every block covers the same bytes, so one written out of turn could leave an earlier
        // letter behind.
        writer.write(one, 0, QByteArray(64 * 1024, c));
        writer.write(two, 10, QByteArray(1000, c));
    }
    writer.drain(*one);
    writer.drain(*two);
    EXPECT_EQ(m_files.close(first), 0);
    EXPECT_EQ(m_files.close(second), 0);
    EXPECT_EQ(ReadAll(m_dir.filePath("first")), QByteArray(64 * 1024, 'z'));
    // Nothing was written before offset 10, and such a hole reads back as zero bytes.
    EXPECT_EQ(ReadAll(m_dir.filePath("second")), QByteArray(10, '\0') + QByteArray(1000, 'z'));
}

TEST_F(FileWriterTest, TheFirstWriteErrorStaysWithItsFileAndNothingLaterIsWritten)
{
    m_files.open();
    // Room for the whole first block and 10 bytes of the second, which then fails with ENOSPC.
    m_files.room = MiB + 10;
    FileWriter writer(m_files);
    const int fd = create("f");
    const int other = create("other");
    const auto file = writer.open(fd);
    const auto untouched = writer.open(other);
    writer.write(file, 0, QByteArray(MiB, 'a'));
    writer.write(file, MiB, QByteArray(MiB, 'b'));
    writer.drain(*file);
    EXPECT_EQ(writer.error(*file), ENOSPC);
    // Room again, but the file has failed: its later blocks are dropped.
    m_files.room.reset();
    writer.write(file, 2 * MiB, QByteArray(MiB, 'c'));
    writer.drain(*file);
    EXPECT_EQ(writer.error(*file), ENOSPC);
    EXPECT_EQ(writer.error(*untouched), 0);
    EXPECT_EQ(m_files.close(fd), 0);
    EXPECT_EQ(m_files.close(other), 0);
    // The 10 bytes that fitted stay in the file; nothing of the third block follows them.
    EXPECT_EQ(ReadAll(m_dir.filePath("f")), QByteArray(MiB, 'a') + QByteArray(10, 'b'));
}

TEST_F(FileWriterTest, TheWriterWritesWhatWaitsBeforeItEnds)
{
    const int fd = create("f");
    {
        FileWriter writer(m_files);
        const auto file = writer.open(fd);
        writer.write(file, 0, QByteArray("last words"));
        // Opened only after the hand-over, and with no drain: the end of this scope has to see the
        // block onto the disk.
        m_files.open();
    }
    EXPECT_EQ(m_files.close(fd), 0);
    EXPECT_EQ(ReadAll(m_dir.filePath("f")), QByteArray("last words"));
}

} // namespace

TEST_F(FileWriterTest, OnlyBlocksWhoseWritesReturnedCountAsWrittenAndACutDropsWhatFollows)
{
    FileWriter writer(m_files);
    const int fd = create("f");
    // The file opens with ranges already counted as written, each from its first byte up to, not
    // including, its end.
    const auto file = writer.open(fd, {{0, 100}, {6 * MiB, 7 * MiB}});
    writer.write(file, 4 * MiB, QByteArray(MiB, 'b'));
    writer.write(file, 100, QByteArray(MiB - 100, 'a'));
    // Handed over, not written: the disk has not taken them.
    EXPECT_EQ(writer.written(*file), (FileWriter::Ranges{{0, 100}, {6 * MiB, 7 * MiB}}));
    m_files.open();
    writer.drain(*file);
    // The block from 100 to 1 MiB closes up with 0 to 100 into one range; the block at 4 MiB
    // touches nothing and stands alone, though it was handed over first.
    EXPECT_EQ(writer.written(*file), (FileWriter::Ranges{{0, MiB}, {4 * MiB, 5 * MiB}, {6 * MiB, 7 * MiB}}));
    writer.write(file, MiB, QByteArray(MiB, 'c'));
    writer.write(file, 5 * MiB, QByteArray(MiB, 'd'));
    writer.drain(*file);
    // The block at 5 MiB fills the gap between two ranges, so three become one, 4 to 7 MiB.
    EXPECT_EQ(writer.written(*file), (FileWriter::Ranges{{0, 2 * MiB}, {4 * MiB, 7 * MiB}}));
    // The cut falls inside the first range, which is shortened to it; the range from 4 MiB lies
    // wholly past it and goes.
    writer.cut(*file, MiB + 10);
    EXPECT_EQ(writer.written(*file), (FileWriter::Ranges{{0, MiB + 10}}));
    writer.cut(*file, 0);
    EXPECT_TRUE(writer.written(*file).empty());
    EXPECT_EQ(m_files.close(fd), 0);
}
