/*
 * Checks positional file writing through the FileSystem interface. One parameterised suite runs
 * against the real implementation and against the fault double with no fault set, so that tests
 * built on the double can rely on it behaving alike. Each test gets a new temporary folder and a
 * new file system, writes through the interface, closes the file and then reads it back with
 * QFile, which does not depend on the code under test. A separate test gives the double a limited
 * room and follows it until the disk is full.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/desktop/posix_file_system.h"
#include "support/faulty_file_system.h"

namespace {

// The marker keeps a file that cannot be opened apart from an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct Implementation {
    const char* name;
    // A factory and not an object, so that no test sees state left by another.
    std::function<std::unique_ptr<FileSystem>()> make;
};

// The real file system and its fault double without a fault pass the same suite.
class FileSystemTest : public testing::TestWithParam<Implementation> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_files = GetParam().make();
    }

    QByteArray pathOf(const char* name) const { return QFile::encodeName(m_dir.filePath(QLatin1String(name))); }

    // Writes all of `bytes` at `offset`, as often as a short write needs.
    void writeAllAt(int fd, quint64 offset, QByteArrayView bytes)
    {
        while (!bytes.isEmpty()) {
            qint64 done = 0;
            // The return value is 0 or an errno code, and `done` tells how many bytes were taken.
            // Success may cover just a part, so the loop goes on with the rest at the moved
            // offset.
            ASSERT_EQ(m_files->writeAt(fd, offset, bytes.data(), bytes.size(), done), 0);
            offset += quint64(done);
            bytes = bytes.sliced(done);
        }
    }

    QTemporaryDir m_dir;
    std::unique_ptr<FileSystem> m_files;
};

TEST_P(FileSystemTest, WriteAtPutsBytesAtTheirOffsetAndLeavesTheRest)
{
    int fd = -1;
    ASSERT_EQ(m_files->createNew(pathOf("f"), fd), 0);
    writeAllAt(fd, 0, "0123456789");
    writeAllAt(fd, 3, "abc");
    // Past the end: the bytes between read as zeros.
    writeAllAt(fd, 12, "xy");
    writeAllAt(fd, 0, "Z");
    EXPECT_EQ(m_files->close(fd), 0);
    // Z replaces byte 0 and abc bytes 3 to 5; bytes 10 and 11 were never written. The length is
    // given because the text contains zeros.
    EXPECT_EQ(ReadAll(m_dir.filePath("f")), QByteArray("Z12abc6789\0\0xy", 14));
}

TEST_P(FileSystemTest, AFileOpenedForWritingIsWrittenAtTheOffsetNotAtItsEnd)
{
    int fd = -1;
    ASSERT_EQ(m_files->createNew(pathOf("f"), fd), 0);
    writeAllAt(fd, 0, "old bytes");
    EXPECT_EQ(m_files->close(fd), 0);
    ASSERT_EQ(m_files->openForWriting(pathOf("f"), fd), 0);
    writeAllAt(fd, 0, "new");
    EXPECT_EQ(m_files->close(fd), 0);
    // Three of nine bytes are replaced, so opening neither cut the file nor moved the write to its
    // end.
    EXPECT_EQ(ReadAll(m_dir.filePath("f")), QByteArray("new bytes"));
}

TEST_P(FileSystemTest, OpenForWritingNeverFollowsALinkNorMakesAFile)
{
    // The target does not exist. ELOOP instead of ENOENT shows that the link itself was refused.
    ASSERT_EQ(::symlink(m_dir.filePath("target").toLocal8Bit().constData(), pathOf("link").constData()), 0);
    int fd = -1;
    EXPECT_EQ(m_files->openForWriting(pathOf("link"), fd), ELOOP);
    EXPECT_EQ(m_files->openForWriting(pathOf("missing"), fd), ENOENT);
    EXPECT_EQ(fd, -1);
}

TEST_P(FileSystemTest, ThreadsWriteTheirOwnRangesOfOneFile)
{
    constexpr int Threads = 4;
    constexpr qsizetype Piece = 256 * 1024;
    int fd = -1;
    ASSERT_EQ(m_files->createNew(pathOf("f"), fd), 0);
    // Complete before the first thread starts and just read afterwards, so the threads share it
    // without a lock.
    QByteArray expected;
    for (int t = 0; t < Threads; ++t)
        expected += QByteArray(Piece, char('a' + t));
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        // `t` is copied, because the loop changes it while the threads run.
        writers.emplace_back([&, t] {
            // Small writes, so that the threads' writes interleave.
            for (qsizetype at = 0; at < Piece; at += 4096)
                writeAllAt(fd, quint64(t * Piece + at), QByteArrayView(expected).sliced(t * Piece + at, 4096));
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(m_files->close(fd), 0);
    EXPECT_EQ(ReadAll(m_dir.filePath("f")), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Implementations, FileSystemTest,
    testing::Values(Implementation{"Posix", [] { return std::make_unique<PosixFileSystem>(); }},
                    Implementation{"FaultyWithoutFault", [] { return std::make_unique<FaultyFileSystem>(); }}),
    [](const testing::TestParamInfo<Implementation>& info) { return std::string(info.param.name); });

TEST(FaultyFileSystem, PositionalWritesFillTheDiskThenFailWithItsError)
{
    QTemporaryDir dir;
    FaultyFileSystem files;
    // Room counts bytes written, not file length, so the gap before offset 10 costs nothing. "abc"
    // leaves 2 of 5, "wxyz" gets those 2 and still succeeds, and the next write fails.
    files.room = 5;
    int fd = -1;
    ASSERT_EQ(files.createNew(QFile::encodeName(dir.filePath("f")), fd), 0);
    qint64 done = 0;
    ASSERT_EQ(files.writeAt(fd, 10, "abc", 3, done), 0);
    EXPECT_EQ(done, 3);
    // Only what fits reaches the file; the next write finds the disk full.
    ASSERT_EQ(files.writeAt(fd, 0, "wxyz", 4, done), 0);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(files.writeAt(fd, 2, "yz", 2, done), ENOSPC);
    EXPECT_EQ(files.close(fd), 0);
    EXPECT_EQ(ReadAll(dir.filePath("f")), QByteArray("wx\0\0\0\0\0\0\0\0abc", 13));
}

} // namespace
