#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "downloads/target_file.h"
#include "platform/desktop/posix_file_system.h"

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList Entries(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST(TargetFile, NewFileIsWrittenInPlaceWithoutExecuteBits)
{
    PosixFileSystem files;
    QTemporaryDir dir;
    const QString path = dir.filePath("new.bin");
    TargetFile file(files);
    ASSERT_EQ(file.create(path), S_OK);
    QByteArray expected;
    for (int i = 0; i < 5000; ++i) {
        const QByteArray piece(i % 977 + 1, char('a' + i % 26));
        expected += piece;
        ASSERT_EQ(file.write(piece.constData(), piece.size()), S_OK);
    }
    const QByteArray big(3 * 1024 * 1024, 'z');
    expected += big;
    ASSERT_EQ(file.write(big.constData(), big.size()), S_OK);
    ASSERT_EQ(file.commit(), S_OK);
    EXPECT_EQ(ReadAll(path), expected);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0111, 0u);
    EXPECT_EQ(Entries(dir), QStringList{"new.bin"});
}

TEST(TargetFile, ReplacementLeavesTheOldFileWholeUntilCommitted)
{
    PosixFileSystem files;
    QTemporaryDir dir;
    const QString path = dir.filePath("file.txt");
    WriteAll(path, "old contents");
    {
        TargetFile file(files);
        ASSERT_EQ(file.create(path), S_OK);
        const QByteArray fresh(2 * 1024 * 1024, 'n');
        ASSERT_EQ(file.write(fresh.constData(), fresh.size()), S_OK);
        EXPECT_EQ(ReadAll(path), QByteArray("old contents"));
        // Abandoned (destroyed) without commit: the old file stays, the temporary goes.
    }
    EXPECT_EQ(ReadAll(path), QByteArray("old contents"));
    EXPECT_EQ(Entries(dir), QStringList{"file.txt"});
    TargetFile file(files);
    ASSERT_EQ(file.create(path), S_OK);
    ASSERT_EQ(file.write("new", 3), S_OK);
    ASSERT_EQ(file.commit(), S_OK);
    EXPECT_EQ(ReadAll(path), QByteArray("new"));
    EXPECT_EQ(Entries(dir), QStringList{"file.txt"});
}

TEST(TargetFile, AbandonedNewFileKeepsItsBytesForResumingButNotWhenEmpty)
{
    PosixFileSystem files;
    QTemporaryDir dir;
    {
        TargetFile file(files);
        ASSERT_EQ(file.create(dir.filePath("part.bin")), S_OK);
        ASSERT_EQ(file.write("12345", 5), S_OK);
        file.abandon();
    }
    EXPECT_EQ(ReadAll(dir.filePath("part.bin")), QByteArray("12345"));
    {
        TargetFile file(files);
        ASSERT_EQ(file.create(dir.filePath("empty.bin")), S_OK);
    }
    EXPECT_EQ(Entries(dir), QStringList{"part.bin"});
}

TEST(TargetFile, AppendsOnlyToTheFileOfTheExpectedSize)
{
    PosixFileSystem files;
    QTemporaryDir dir;
    const QString path = dir.filePath("part.bin");
    WriteAll(path, "12345");
    TargetFile file(files);
    EXPECT_EQ(file.openForAppend(path, 4), E_FAIL);
    EXPECT_EQ(ReadAll(path), QByteArray("12345"));
    ASSERT_EQ(file.openForAppend(path, 5), S_OK);
    ASSERT_EQ(file.write("678", 3), S_OK);
    ASSERT_EQ(file.commit(), S_OK);
    EXPECT_EQ(ReadAll(path), QByteArray("12345678"));
}

TEST(TargetFile, NeverFollowsOrReplacesALinkOrAFolder)
{
    PosixFileSystem files;
    QTemporaryDir dir;
    const QString outside = dir.filePath("outside.txt");
    WriteAll(outside, "keep");
    const QString link = dir.filePath("link.bin");
    ASSERT_TRUE(QFile::link(outside, link));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bin"));
    TargetFile file(files);
    EXPECT_EQ(file.create(link), HResultFromErrno(ELOOP));
    EXPECT_EQ(file.openForAppend(link, 4), HResultFromErrno(ELOOP));
    EXPECT_EQ(file.create(dir.filePath("folder.bin")), HResultFromErrno(EEXIST));
    EXPECT_EQ(ReadAll(outside), QByteArray("keep"));
    EXPECT_FALSE(file.isOpen());
}

TEST(TargetFile, MissingFolderIsItsErrno)
{
    PosixFileSystem files;
    QTemporaryDir dir;
    TargetFile file(files);
    EXPECT_EQ(file.create(dir.filePath("no/such/x.bin")), HResultFromErrno(ENOENT));
}
