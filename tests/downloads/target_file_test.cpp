/*
 * Runs TargetFile against real folders and checks, after each way a download can end, both the
 * bytes left under the target name and the listing of the folder. A FileWriter is built over the
 * file system and a TargetFile over both, so they are declared in that order. A file is opened by
 * create, openForAppend or restart, takes writes, and ends by commit, abandon, discard or its
 * destructor. The first tests use PosixFileSystem; the parameterised ones at the end repeat one
 * download over a FaultyFileSystem that is told where to fail.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "downloads/target_file.h"
#include "platform/desktop/posix_file_system.h"
#include "support/download_harness.h"
#include "support/faulty_file_system.h"

namespace {

QByteArray ReadAll(const QString& path)
{
    // A file that cannot be opened reads as "<missing>", so it can never pass for an empty file
    // and the failed comparison shows why.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    // Opening with WriteOnly empties an existing file first. A failed ASSERT returns from this
    // helper alone: the calling test runs on, though it is marked as failed.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

FileSystem::Identity IdentityOf(FileSystem& files, const QString& path)
{
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one.
    FileSystem::Status status;
    EXPECT_EQ(files.linkStatus(QFile::encodeName(path), status), 0);
    return status.identity;
}

QStringList Entries(const QTemporaryDir& dir)
{
    // Hidden is needed to see temporary files, whose names begin with a dot, and System to see
    // broken links. QDir sorts by name unless told otherwise, so callers can compare whole lists.
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Replaces the file at `path` in `dir` with "new": afterwards the folder
// holds that file alone.
void ReplaceWithNew(FileSystem& files, const QTemporaryDir& dir, const QString& path)
{
    FileWriter writer(files);
    TargetFile file(files, writer);
    ASSERT_EQ(file.create(path), S_OK);
    ASSERT_EQ(file.write("new", 3), S_OK);
    ASSERT_EQ(file.commit(), S_OK);
    EXPECT_EQ(ReadAll(path), QByteArray("new"));
    // The listing is read while `file` still exists, so a clean folder here is the work of create,
    // write and commit, not of the destructor.
    EXPECT_EQ(Entries(dir), QStringList{QFileInfo(path).fileName()});
}

} // namespace

TEST(TargetFile, NewFileIsWrittenInPlaceWithoutExecuteBits)
{
    PosixFileSystem files;
    FileWriter writer(files);
    QTemporaryDir dir;
    const QString path = dir.filePath("new.bin");
    TargetFile file(files, writer);
    ASSERT_EQ(file.create(path), S_OK);
    QByteArray expected;
    for (int i = 0; i < 5000; ++i) {
        // Lengths run from 1 to 977 and letters from a to z: i = 1000 gives 24 bytes of 'm'. The
        // two cycles do not line up again within 5000 pieces, so a lost, doubled or swapped piece
        // changes the result.
        const QByteArray piece(i % 977 + 1, char('a' + i % 26));
        expected += piece;
        ASSERT_EQ(file.write(piece.constData(), piece.size()), S_OK);
    }
    // One write of three times the 1 MiB that goes to the disk at once, coming when small pieces
    // are already buffered: the order of the two must survive.
    const QByteArray big(3 * 1024 * 1024, 'z');
    expected += big;
    ASSERT_EQ(file.write(big.constData(), big.size()), S_OK);
    ASSERT_EQ(file.commit(), S_OK);
    EXPECT_EQ(ReadAll(path), expected);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask picks the execute bits of owner, group and others. The remaining bits depend on the
    // umask of the run and are not compared.
    EXPECT_EQ(info.st_mode & 0111, 0u);
    EXPECT_EQ(Entries(dir), QStringList{"new.bin"});
}

TEST(TargetFile, ReplacementLeavesTheOldFileWholeUntilCommitted)
{
    PosixFileSystem files;
    FileWriter writer(files);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.txt");
    WriteAll(path, "old contents");
    {
        TargetFile file(files, writer);
        ASSERT_EQ(file.create(path), S_OK);
        // More than the 1 MiB buffer, so new bytes have reached the disk when the old file is read
        // below. A short write could still be in memory and the check would prove little.
        const QByteArray fresh(2 * 1024 * 1024, 'n');
        ASSERT_EQ(file.write(fresh.constData(), fresh.size()), S_OK);
        EXPECT_EQ(ReadAll(path), QByteArray("old contents"));
        // Abandoned (destroyed) without commit: the old file stays, the temporary goes.
    }
    EXPECT_EQ(ReadAll(path), QByteArray("old contents"));
    EXPECT_EQ(Entries(dir), QStringList{"file.txt"});
    // A further replacement with the same writer shows that the abandoned one left nothing in its
    // way, such as a lock.
    ReplaceWithNew(files, dir, path);
}

TEST(TargetFile, AReplacementCutOffByAKillLeavesNothingAfterTheNextOne)
{
    PosixFileSystem files;
    FileWriter writer(files);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.txt");
    WriteAll(path, "old contents");
    // A process killed in the middle of its replacement: no destructor runs.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has to leave through _exit. Returning would run the rest of the tests in a second
    // process, and the destructors would remove the temporary file and the folder the parent still
    // reads.
    if (child == 0) {
        TargetFile killed(files, writer);
        const QByteArray half(2 * 1024 * 1024, 'h');
        // No ASSERT in the child: it would return into the test runner. The outcome travels to the
        // parent as the exit code instead.
        const bool written = killed.create(path) == S_OK && killed.write(half.constData(), half.size()) == S_OK;
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only when WIFEXITED holds, so a child that died by a signal
    // fails here too.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Proves that there is a leftover to clear: without it the replacement below would pass and
    // show nothing.
    ASSERT_EQ(Entries(dir).size(), 2) << "the killed run's temporary file";
    EXPECT_EQ(ReadAll(path), QByteArray("old contents"));
    ReplaceWithNew(files, dir, path);
}

// A second replacement of one file never takes the first one's temporary
// file, which holds its lock while it is written.
TEST(TargetFile, ALiveTemporaryFileIsNeverTakenForALeftover)
{
    PosixFileSystem files;
    FileWriter writer(files);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.txt");
    WriteAll(path, "old contents");
    TargetFile first(files, writer);
    ASSERT_EQ(first.create(path), S_OK);
    ASSERT_EQ(first.write("first", 5), S_OK);
    // Both objects live in one process, so the refusal has to work between two open files of the
    // same process. A classic fcntl record lock belongs to the process and would not stop the
    // second.
    TargetFile second(files, writer);
    EXPECT_EQ(second.create(path), HResultFromErrno(EBUSY));
    EXPECT_FALSE(second.isOpen());
    // The refused attempt must not have harmed the first one, which still commits its own bytes.
    ASSERT_EQ(first.commit(), S_OK);
    EXPECT_EQ(ReadAll(path), QByteArray("first"));
    EXPECT_EQ(Entries(dir), QStringList{"file.txt"});
}

TEST(TargetFile, AbandonedNewFileKeepsItsBytesForResumingButNotWhenEmpty)
{
    PosixFileSystem files;
    FileWriter writer(files);
    QTemporaryDir dir;
    {
        TargetFile file(files, writer);
        ASSERT_EQ(file.create(dir.filePath("part.bin")), S_OK);
        ASSERT_EQ(file.write("12345", 5), S_OK);
        // The destructor still runs after this at the end of the block, so a file that has already
        // ended must bear it and keep its bytes.
        file.abandon();
    }
    EXPECT_EQ(ReadAll(dir.filePath("part.bin")), QByteArray("12345"));
    {
        TargetFile file(files, writer);
        // Nothing is written and nothing is called: the destructor alone ends this file, and the
        // listing below must not show empty.bin.
        ASSERT_EQ(file.create(dir.filePath("empty.bin")), S_OK);
    }
    EXPECT_EQ(Entries(dir), QStringList{"part.bin"});
}

TEST(TargetFile, AppendsOnlyToTheFileOfTheExpectedSize)
{
    PosixFileSystem files;
    FileWriter writer(files);
    QTemporaryDir dir;
    const QString path = dir.filePath("part.bin");
    WriteAll(path, "12345");
    const FileSystem::Identity identity = IdentityOf(files, path);
    TargetFile file(files, writer);
    // The file has 5 bytes and 4 are expected, so the open is refused with the identity right and
    // the size wrong. The same object then opens with 5, which shows that a refusal leaves it
    // usable.
    EXPECT_EQ(file.openForAppend(path, 4, identity), HResultFromErrno(ESTALE));
    EXPECT_EQ(ReadAll(path), QByteArray("12345"));
    ASSERT_EQ(file.openForAppend(path, 5, identity), S_OK);
    ASSERT_EQ(file.write("678", 3), S_OK);
    ASSERT_EQ(file.commit(), S_OK);
    EXPECT_EQ(ReadAll(path), QByteArray("12345678"));
}

TEST(TargetFile, RestartWritesItsOwnFileFromTheFirstByte)
{
    PosixFileSystem files;
    FileWriter writer(files);
    QTemporaryDir dir;
    const QString path = dir.filePath("part.bin");
    // Longer than the three bytes written below, so a restart that overwrote without cutting the
    // file would leave a tail and fail the comparison.
    WriteAll(path, "old bytes of an earlier version");
    TargetFile file(files, writer);
    ASSERT_EQ(file.restart(path, IdentityOf(files, path)), S_OK);
    ASSERT_EQ(file.write("new", 3), S_OK);
    ASSERT_EQ(file.commit(), S_OK);
    EXPECT_EQ(ReadAll(path), QByteArray("new"));
    EXPECT_EQ(Entries(dir), QStringList{"part.bin"});
}

TEST(TargetFile, AFileThatTookTheNameSinceIsNotTouched)
{
    PosixFileSystem files;
    FileWriter writer(files);
    QTemporaryDir dir;
    const QString path = dir.filePath("part.bin");
    WriteAll(path, "12345");
    const FileSystem::Identity identity = IdentityOf(files, path);
    // Someone else's file under the same name, of the same size.
    const QString aside = dir.filePath("aside.bin");
    // Moved aside and not deleted: the inode number of a deleted file may be given to the next
    // one, which could then pass for it.
    ASSERT_TRUE(QFile::rename(path, aside));
    WriteAll(path, "abcde");
    TargetFile file(files, writer);
    // The size matches at 5 bytes, so the identity alone tells the files apart, and the error is
    // EEXIST where a wrong size gives ESTALE.
    EXPECT_EQ(file.openForAppend(path, 5, identity), HResultFromErrno(EEXIST));
    EXPECT_EQ(file.restart(path, identity), HResultFromErrno(EEXIST));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(ReadAll(path), QByteArray("abcde"));
}

TEST(TargetFile, NeverFollowsOrReplacesALinkOrAFolder)
{
    PosixFileSystem files;
    FileWriter writer(files);
    QTemporaryDir dir;
    const QString outside = dir.filePath("outside.txt");
    WriteAll(outside, "keep");
    const QString link = dir.filePath("link.bin");
    ASSERT_TRUE(QFile::link(outside, link));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bin"));
    TargetFile file(files, writer);
    EXPECT_EQ(file.create(link), HResultFromErrno(ELOOP));
    // Size and identity are those of the file behind the link, so an open that followed it would
    // find both right. The refusal must come from the link itself.
    EXPECT_EQ(file.openForAppend(link, 4, IdentityOf(files, outside)), HResultFromErrno(ELOOP));
    EXPECT_EQ(file.restart(link, IdentityOf(files, outside)), HResultFromErrno(ELOOP));
    EXPECT_EQ(file.create(dir.filePath("folder.bin")), HResultFromErrno(EEXIST));
    EXPECT_EQ(ReadAll(outside), QByteArray("keep"));
    EXPECT_FALSE(file.isOpen());
}

// A new user's download folder may not exist yet: it is made, with the
// folders above it, as the user makes folders (0777 less the umask).
TEST(TargetFile, MissingFoldersAreMadeWithTheUsersPermissions)
{
    PosixFileSystem files;
    FileWriter writer(files);
    QTemporaryDir dir;
    // The umask can be read only by setting it, so it is set to 022 and put back at once. The
    // variable hides the function of that name, hence the :: in the next line.
    const mode_t umask = ::umask(022);
    ::umask(umask);
    TargetFile file(files, writer);
    ASSERT_EQ(file.create(dir.filePath("home/Downloads/x.bin")), S_OK);
    ASSERT_EQ(file.write("abc", 3), S_OK);
    ASSERT_EQ(file.commit(), S_OK);
    EXPECT_EQ(ReadAll(dir.filePath("home/Downloads/x.bin")), QByteArray("abc"));
    for (const char* folder : {"home", "home/Downloads"}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(folder)).constData(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
        // With a umask of 022 this expects 0755, with 077 it expects 0700.
        EXPECT_EQ(info.st_mode & 0777, 0777 & ~umask) << folder;
    }
}

TEST(TargetFile, AFolderThatCannotBeMadeIsItsErrno)
{
    PosixFileSystem files;
    FileWriter writer(files);
    QTemporaryDir dir;
    WriteAll(dir.filePath("file"), "not a folder");
    TargetFile file(files, writer);
    // Here a folder would have to be made below a plain file; in the next call the plain file is
    // itself the parent. Both must give the same error and make nothing.
    EXPECT_EQ(file.create(dir.filePath("file/sub/x.bin")), HResultFromErrno(ENOTDIR));
    EXPECT_EQ(file.create(dir.filePath("file/x.bin")), HResultFromErrno(ENOTDIR));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(Entries(dir), QStringList{"file"});
}

// What a cancelled download wrote goes; what was there before it stays.
TEST(TargetFile, DiscardRemovesWhatThisFileWrote)
{
    PosixFileSystem files;
    FileWriter writer(files);
    QTemporaryDir dir;
    WriteAll(dir.filePath("part.bin"), "12345");
    WriteAll(dir.filePath("old.txt"), "old contents");
    struct Case {
        const char* name;
        std::function<HResult(TargetFile&)> open;
        QStringList left;
    };
    // The order matters, as the cases share one folder. Discarding the appended file removes
    // part.bin, so the first case still lists it and the later ones do not.
    const Case cases[] = {
        {"new", [&](TargetFile& f) { return f.create(dir.filePath("new.bin")); }, {"old.txt", "part.bin"}},
        {"appended",
         [&](TargetFile& f) {
             return f.openForAppend(dir.filePath("part.bin"), 5, IdentityOf(files, dir.filePath("part.bin")));
         },
         {"old.txt"}},
        {"replacing", [&](TargetFile& f) { return f.create(dir.filePath("old.txt")); }, {"old.txt"}},
    };
    for (const Case& c : cases) {
        TargetFile file(files, writer);
        ASSERT_EQ(c.open(file), S_OK) << c.name;
        // Larger than the buffer, so discard has bytes on the disk to remove and not only some in
        // memory.
        const QByteArray bytes(2 * 1024 * 1024, 'n');
        ASSERT_EQ(file.write(bytes.constData(), bytes.size()), S_OK) << c.name;
        file.discard();
        EXPECT_FALSE(file.isOpen()) << c.name;
        EXPECT_EQ(Entries(dir), c.left) << c.name;
    }
    EXPECT_EQ(ReadAll(dir.filePath("old.txt")), QByteArray("old contents"));
}

// Cancel, or an end without a byte, removes only the file this object
// wrote: one that took its name meanwhile (the user's own, put there by
// another program) stays whole.
TEST(TargetFile, ARemovalSparesAFileThatTookTheNameSince)
{
    PosixFileSystem files;
    FileWriter writer(files);
    struct Case {
        const char* name;
        const char* existing;  // a file at the target before the download, if any
        bool temporary;        // the stranger takes the temporary file's name
        bool written;          // bytes reach the file before it ends
        // A pointer to a member, so that the table chooses how each case ends.
        void (TargetFile::*end)();
    };
    const Case cases[] = {
        {"new, cancelled", nullptr, false, true, &TargetFile::discard},
        {"new, ended empty", nullptr, false, false, &TargetFile::abandon},
        {"appended, cancelled", "12345", false, true, &TargetFile::discard},
        {"replacing, cancelled", "old contents", true, true, &TargetFile::discard},
        {"replacing, ended", "old contents", true, true, &TargetFile::abandon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("part.bin");
        TargetFile file(files, writer);
        if (c.existing && !c.temporary) {
            WriteAll(path, c.existing);
            // The size 5 is that of "12345": another case that appends needs an existing file of
            // five bytes.
            ASSERT_EQ(file.openForAppend(path, 5, IdentityOf(files, path)), S_OK);
        } else {
            if (c.existing)
                WriteAll(path, c.existing);
            ASSERT_EQ(file.create(path), S_OK);
        }
        if (c.written) {
            ASSERT_EQ(file.write("written", 7), S_OK);
        }
        QString taken = path;
        if (c.temporary) {
            // The temporary file is found by a part of its name, as its full name is not known
            // here. Exactly one must match, or the stranger would take the wrong name.
            const QStringList hidden = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".veltrane-");
            ASSERT_EQ(hidden.size(), 1);
            taken = dir.filePath(hidden[0]);
        }
        // Another program moves a file of its own over the name.
        WriteAll(dir.filePath("stranger"), "a stranger's bytes");
        // std::rename replaces an existing file in one step, where QFile::rename would refuse. The
        // TargetFile still holds its own file open, now without that name.
        ASSERT_EQ(std::rename(QFile::encodeName(dir.filePath("stranger")).constData(),
                              QFile::encodeName(taken).constData()),
                  0);
        (file.*c.end)();
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(ReadAll(taken), QByteArray("a stranger's bytes"));
        if (c.temporary) {
            EXPECT_EQ(ReadAll(path), QByteArray(c.existing));
        }
    }
}

namespace {

constexpr qint64 MiB = 1024 * 1024;
// Three buffers' worth, so that a fault can fall after some bytes have reached the disk and before
// the last ones.
constexpr qint64 Written = 3 * MiB;

// A fault of the file system and what it does to a download of Written
// bytes: its result, and what is left of a new file.
struct FaultCase {
    const char* name;
    // The bytes the disk still takes; nullopt stands for no limit. In the two fields below, 0
    // stands for no failure.
    std::optional<qint64> room;
    int closeError;
    int renameError;
    int error;          // the errno of a replacing download
    // Differs from `error` in the Rename case alone: a new file is written under its own name, so
    // a failing rename does not touch it.
    HResult newResult;  // the result of a new file
    qint64 newKept;     // bytes of a new file left on disk
};

// GoogleTest finds this by the namespace of its argument and prints the case by name; without it a
// failure would show raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class TargetFileFaultTest : public ::testing::TestWithParam<FaultCase> {
protected:
    QString path() const { return m_folder.filePath("file.bin"); }

    // Apart from the set-up, so that a test can put the old file in place first and choose when
    // the faults begin.
    void arm()
    {
        files.room = GetParam().room;
        files.closeError = GetParam().closeError;
        files.renameError = GetParam().renameError;
    }

    void disarm()
    {
        // Emptied and not set to 0: no value lifts the limit, while 0 would be a disk without any
        // room.
        files.room.reset();
        files.closeError = 0;
        files.renameError = 0;
    }

    // Writes `bytes` in pieces and commits them as a download does: the first
    // failure ends it and abandons the file.
    HResult download(const QByteArray& bytes)
    {
        // Local to this function, so on a failure its destructor has abandoned the file before the
        // caller looks at the folder.
        TargetFile file(files, writer);
        HResult result = file.create(path());
        // Pieces of 64 KiB, so 3 MiB take 48 writes and 16 of them fill 1 MiB. A fault may
        // therefore surface in a later write than the one that brought the bytes, or only in
        // commit.
        for (qint64 at = 0; Succeeded(result) && at < bytes.size(); at += 64 * 1024)
            result = file.write(bytes.constData() + at, std::min<qint64>(64 * 1024, bytes.size() - at));
        return Succeeded(result) ? file.commit() : result;
    }

    QTemporaryDir m_folder;
    FaultyFileSystem files;
    FileWriter writer{files};
};

TEST_P(TargetFileFaultTest, FailedReplacementLeavesTheOldFileAndCanBeRetried)
{
    WriteAll(path(), "old contents");
    arm();
    EXPECT_EQ(download(Pattern(Written, 1)), HResultFromErrno(GetParam().error));
    EXPECT_EQ(ReadAll(path()), QByteArray("old contents"));
    EXPECT_EQ(Entries(m_folder), QStringList{"file.bin"});

    disarm();
    // The retry uses the same file system and writer as the failed download, so an error that
    // stuck to either would show here.
    const QByteArray fresh = Pattern(Written, 2);
    ASSERT_EQ(download(fresh), S_OK);
    EXPECT_EQ(ReadAll(path()), fresh);
    EXPECT_EQ(Entries(m_folder), QStringList{"file.bin"});
}

TEST_P(TargetFileFaultTest, NewFileKeepsTheBytesThatReachedTheDisk)
{
    arm();
    const QByteArray bytes = Pattern(Written, 3);
    EXPECT_EQ(download(bytes), GetParam().newResult);
    // What is left must be a true beginning of the download, such as its first 1.5 MiB after the
    // short write, because a resumed download appends right after it.
    EXPECT_EQ(ReadAll(path()), bytes.first(GetParam().newKept));
    EXPECT_EQ(Entries(m_folder), QStringList{"file.bin"});
}

// The buffer goes to the disk 1 MiB at a time: a disk with 1 MiB of room
// refuses a whole write, one with 1.5 MiB takes half of one and then refuses.
INSTANTIATE_TEST_SUITE_P(
    Faults, TargetFileFaultTest,
    ::testing::Values(FaultCase{"DiskFull", MiB, 0, 0, ENOSPC, HResultFromErrno(ENOSPC), MiB},
                      FaultCase{"ShortWriteThenDiskFull", MiB + MiB / 2, 0, 0, ENOSPC, HResultFromErrno(ENOSPC),
                                MiB + MiB / 2},
                      FaultCase{"Close", std::nullopt, EIO, 0, EIO, HResultFromErrno(EIO), Written},
                      FaultCase{"Rename", std::nullopt, 0, EXDEV, EXDEV, S_OK, Written}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
