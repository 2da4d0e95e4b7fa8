// The real INI file: what it keeps of a file, its encodings, and that a
// failed save never harms the file on disk.
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/storage/ini_file.h"
#include "platform/storage/ini_file_factory.h"

namespace {

// Gives the windows-1251 bytes of a text, for building files and for comparing them. It uses
// EXPECT because the ASSERT macros return without a value and do not compile in a function that
// returns one.
QByteArray ansi(const QString& text)
{
    QStringEncoder encoder("windows-1251");
    EXPECT_TRUE(encoder.isValid());
    return encoder.encode(text);
}

// Each test gets its own fixture object and so its own folder, with no INI file in it until put()
// or a save makes one.
class IniFileTest : public ::testing::Test {
protected:
    QString path() const { return m_folder.filePath("Window.ini"); }

    // Replaces the whole file with exactly these bytes; without the Text flag no line end is
    // translated. The file is closed on return, so an IniFile opened next sees it complete. A
    // failed ASSERT leaves just this helper, and the test goes on.
    void put(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray onDisk() const
    {
        QFile file(path());
        // The marker keeps a missing file apart from an empty one in a comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Names in the folder other than the INI file: leftovers of a save.
    QStringList strayFiles() const
    {
        QStringList names = QDir(m_folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
        names.removeAll("Window.ini");
        return names;
    }

    // Deletes the folder and its content when the fixture is destroyed.
    QTemporaryDir m_folder;
};

TEST_F(IniFileTest, KeepsWhatItDoesNotOwnAndEditsInPlace)
{
    put("; written by hand\n"
        "stray=before any section\r\n"
        "[Position]\r\n"
        "  Left = 10  ; note\r\n"
        "Width=870\n"
        "no equals sign here\r\n"
        "# hash comment\r\n"
        "\r\n"
        "[Foreign]\r\n"
        "Key=value\r\n"
        "=no name\r\n"
        "[Options]\r\n"
        "Last=http://old.test/\r\n"
        "\r\n");
    IniFile ini(path());
    // A semicolon after a value does not start a comment; the note is part of the value, which is
    // why writing Left below removes it.
    EXPECT_EQ(ini.readString("Position", "Left", ""), "10  ; note");
    // Keys above the first header cannot be reached through an empty section name, yet their lines
    // are kept.
    EXPECT_FALSE(ini.contains("", "stray"));
    ini.writeString("Position", "Width", "870"); // unchanged value: line stays as it is
    ini.writeString("Position", "Left", "262");
    // A new key goes after the last line of its section that is not blank, so Top lands under the
    // hash comment and the blank line still parts it from [Foreign].
    ini.writeString("Position", "Top", "234");
    // Names match in any case, and the spelling in the file stays: the line is saved as Last, not
    // last.
    ini.writeString("Options", "last", "http://new.test/");
    ini.writeString("Options", "PLinks", "1");
    ini.writeString("Новая", "Ключ", "да");
    ASSERT_TRUE(ini.save());
    // Lines that ended in a bare LF are saved with CRLF, even those that were not edited. The new
    // section comes last, after the blank line.
    EXPECT_EQ(onDisk(), "; written by hand\r\n"
                        "stray=before any section\r\n"
                        "[Position]\r\n"
                        "Left=262\r\n"
                        "Width=870\r\n"
                        "no equals sign here\r\n"
                        "# hash comment\r\n"
                        "Top=234\r\n"
                        "\r\n"
                        "[Foreign]\r\n"
                        "Key=value\r\n"
                        "=no name\r\n"
                        "[Options]\r\n"
                        "Last=http://new.test/\r\n"
                        "PLinks=1\r\n"
                        "\r\n"
                        + ansi("[Новая]\r\nКлюч=да\r\n"));
    EXPECT_TRUE(strayFiles().isEmpty());
}

TEST_F(IniFileTest, ValueTextFollowsFirstEqualsSignTrimmed)
{
    put("[S]\r\n a = b = c \r\n\tTabbed\t=\tx\t\r\nEmpty=\r\nBlank=   \r\n");
    IniFile ini(path());
    // The line is split at the first equals sign, so later ones belong to the value.
    EXPECT_EQ(ini.readString("S", "a", ""), "b = c");
    EXPECT_EQ(ini.readString("S", "tabbed", ""), "x");
    // A key with no text counts as present: it gives an empty string, not the default.
    EXPECT_EQ(ini.readString("S", "Empty", "-"), "");
    EXPECT_EQ(ini.readString("S", "Blank", "-"), "");
}

TEST_F(IniFileTest, FirstOfDuplicateSectionsCounts)
{
    put("[Options]\r\nA=1\r\n[Other]\r\n[OPTIONS]\r\nA=2\r\nB=3\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readString("options", "A", ""), "1");
    // B stands only in the second [OPTIONS], which lookups do not reach. Writing B therefore adds
    // it to the first section and leaves the later B=3 alone.
    EXPECT_FALSE(ini.contains("Options", "B"));
    ini.writeString("Options", "B", "4");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(onDisk(), "[Options]\r\nA=1\r\nB=4\r\n[Other]\r\n[OPTIONS]\r\nA=2\r\nB=3\r\n");
}

TEST_F(IniFileTest, WrittenLineBreaksCannotStartNewKeys)
{
    IniFile ini(path());
    ini.writeString("Options", "Last", "x\r\n[Position]\nLeft=1");
    ASSERT_TRUE(ini.save());
    IniFile again(path());
    EXPECT_FALSE(again.contains("Position", "Left"));
    // Each CR and each LF turns into one space, so the CRLF leaves two and the lone LF one.
    EXPECT_EQ(again.readString("Options", "Last", ""), "x  [Position] Left=1");
}

TEST_F(IniFileTest, CutNeverSplitsASurrogatePair)
{
    // The emoji takes two UTF-16 units, so the value is one unit over the limit. A cut at exactly
    // MaxValueLength would keep half of the pair; the cut has to fall one unit earlier.
    const QString value = QString(ProfileIni::MaxValueLength - 1, u'a') + QString::fromUtf8("😀");
    IniFile ini(path());
    ini.writeString("S", "K", value);
    EXPECT_EQ(ini.readString("S", "K", ""), QString(ProfileIni::MaxValueLength - 1, u'a'));
}

TEST_F(IniFileTest, ReadsWindows1251RussianText)
{
    put(ansi("[Settings]\r\nActionOnStart=Продолжить с места разъединения\r\n"
             "SizeProgressBar=Средний\r\n"));
    IniFile ini(path());
    EXPECT_EQ(ini.readString("Settings", "ActionOnStart", ""), "Продолжить с места разъединения");
    EXPECT_EQ(ini.readString("SETTINGS", "SizeProgressBar", ""), "Средний");
}

TEST_F(IniFileTest, WritesWindows1251WhenEverythingFits)
{
    IniFile ini(path());
    // The euro sign is part of windows-1251, so it does not push the file to UTF-8.
    ini.writeString("Settings", "SizeProgressBar", "Большой €");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(onDisk(), ansi("[Settings]\r\nSizeProgressBar=Большой €\r\n"));
}

TEST_F(IniFileTest, TextOutsideWindows1251IsWrittenAsUtf8WithMark)
{
    put(ansi("; комментарий\r\n[Settings]\r\nHomePage=старое\r\n"));
    IniFile ini(path());
    ini.writeString("Settings", "ProxyUser", "用户 ünï");
    ASSERT_TRUE(ini.save());
    // The encoding is chosen for the whole file: one value that does not fit moves the old comment
    // and HomePage to UTF-8 too. The mark at the start tells the next reader which encoding it is.
    EXPECT_EQ(onDisk(), QByteArray("\xEF\xBB\xBF")
                            + QString("; комментарий\r\n[Settings]\r\nHomePage=старое\r\n"
                                      "ProxyUser=用户 ünï\r\n")
                                  .toUtf8());
    IniFile again(path());
    EXPECT_EQ(again.readString("Settings", "ProxyUser", ""), "用户 ünï");
    EXPECT_EQ(again.readString("Settings", "HomePage", ""), "старое");

    // Once the odd text is gone, the file goes back to the code page.
    again.writeString("Settings", "ProxyUser", "Иван");
    ASSERT_TRUE(again.save());
    EXPECT_EQ(onDisk(), ansi("; комментарий\r\n[Settings]\r\nHomePage=старое\r\nProxyUser=Иван\r\n"));
}

TEST_F(IniFileTest, BinaryGarbageIsKeptByteForByte)
{
    // Every byte value but the line feed, in lines ended by "\r\n".
    QByteArray garbage;
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    quint32 state = 12345;
    for (int i = 0; i < 4000; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes the top byte, because the low bits of such a generator repeat after short periods.
        const char byte = char(state >> 24);
        // A bare line feed would be saved as CRLF and break the byte comparison, so it is put in
        // as CRLF from the start.
        garbage += byte == '\n' ? QByteArray("\r\n") : QByteArray(1, byte);
    }
    // Ends the last line, so the section added below starts on a line of its own.
    garbage += "\r\n";
    put(garbage);
    IniFile ini(path());
    EXPECT_EQ(ini.readString("Veltrane", "Key", "fallback"), "fallback");
    ini.writeString("Veltrane", "Key", "value");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(onDisk(), garbage + "[Veltrane]\r\nKey=value\r\n");
    EXPECT_EQ(IniFile(path()).readString("Veltrane", "Key", ""), "value");
}

TEST_F(IniFileTest, InvalidUtf8AfterTheMarkIsKept)
{
    // The three bytes in Bad are not valid UTF-8. Decoding them to replacement characters and
    // encoding again would write different bytes, so the line has to survive without that round
    // trip.
    const QByteArray content = "\xEF\xBB\xBF[S]\r\nBad=\xFF\xFE\xC3\r\n";
    put(content);
    IniFile ini(path());
    ini.writeString("S", "New", "1");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(onDisk(), content + "New=1\r\n");
}

TEST_F(IniFileTest, MissingFileOpensEmptyAndSaveCreatesIt)
{
    IniFile ini(path());
    EXPECT_FALSE(ini.contains("Position", "Left"));
    EXPECT_EQ(ini.readString("Position", "Left", "262"), "262");
    ini.writeString("Position", "Left", "262");
    ini.writeString("Options", "NewWindow", "1");
    ini.writeString("Position", "Width", "870");
    ASSERT_TRUE(ini.save());
    // Sections stand in the order they were first written, and Width joins its section although
    // Options came in between.
    EXPECT_EQ(onDisk(), "[Position]\r\nLeft=262\r\nWidth=870\r\n[Options]\r\nNewWindow=1\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(IniFileTest, KeepsTheModeOfAnExistingFile)
{
    put("[S]\r\nK=1\r\n");
    // A save puts a new file in place by renaming, so the old mode survives only if it is carried
    // over.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0600), 0);
    IniFile ini(path());
    ini.writeString("S", "K", "2");
    ASSERT_TRUE(ini.save());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(IniFileTest, FactoryOpensRealFiles)
{
    put("[Position]\r\nLeft=0x20\r\n");
    IniFileFactory factory;
    const auto ini = factory.open(path());
    EXPECT_EQ(ini->path(), path());
    // The text 0x20 is read as hexadecimal, 2 * 16 = 32; the default 262 would mean it was not
    // understood.
    EXPECT_EQ(ReadIniInteger(*ini, "Position", "Left", 262, IniNumberRule::DollarHex), 32);
}

// Files that exist but cannot be read open empty, and are never saved over.
TEST_F(IniFileTest, DirectoryInPlaceOpensEmptyAndIsNotReplaced)
{
    ASSERT_TRUE(QDir().mkdir(path()));
    IniFile ini(path());
    EXPECT_FALSE(ini.contains("S", "K"));
    ini.writeString("S", "K", "1");
    EXPECT_FALSE(ini.save());
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_TRUE(strayFiles().isEmpty());
}

TEST_F(IniFileTest, FifoInPlaceOpensEmptyWithoutWaiting)
{
    // Opening a FIFO for reading normally blocks until a writer comes, and there is none here, so
    // a plain open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0644), 0);
    IniFile ini(path());
    EXPECT_EQ(ini.readString("S", "K", "fallback"), "fallback");
    // Fails even with nothing written, and the FIFO stays in place.
    EXPECT_FALSE(ini.save());
    EXPECT_FALSE(QFileInfo(path()).isFile());
}

TEST_F(IniFileTest, HugeFileOpensEmptyAndIsNotReplaced)
{
    put("[S]\r\nK=1\r\n");
    QFile file(path());
    // One byte over the cap; resize fills the added part with zeros.
    ASSERT_TRUE(file.resize(IniFile::MaxFileSize + 1));
    IniFile ini(path());
    EXPECT_FALSE(ini.contains("S", "K"));
    ini.writeString("S", "K", "2");
    EXPECT_FALSE(ini.save());
    EXPECT_EQ(QFileInfo(path()).size(), IniFile::MaxFileSize + 1);
    EXPECT_TRUE(onDisk().startsWith("[S]\r\nK=1\r\n"));
}

TEST_F(IniFileTest, FileAtTheSizeCapIsRead)
{
    QByteArray content = "[S]\r\nK=1\r\n;";
    // Fills a comment line up to exactly MaxFileSize, the largest size still read, so K is not
    // touched by the padding.
    content += QByteArray(IniFile::MaxFileSize - content.size(), 'x');
    put(content);
    EXPECT_EQ(IniFile(path()).readString("S", "K", ""), "1");
}

TEST_F(IniFileTest, MissingFolderFailsTheSave)
{
    IniFile ini(m_folder.filePath("gone/Window.ini"));
    ini.writeString("S", "K", "1");
    EXPECT_FALSE(ini.save());
    // A save does not create folders.
    EXPECT_FALSE(QFileInfo::exists(m_folder.filePath("gone")));
}

TEST_F(IniFileTest, RenameOntoADirectoryFailsAndLeavesNoTemporaryFile)
{
    // The path is still free here, so the file opens as a normal missing one and the save gets as
    // far as the rename.
    IniFile ini(path());
    ini.writeString("S", "K", "1");
    // Something takes the name between open and save; root cannot rename a
    // file over a directory either.
    ASSERT_TRUE(QDir().mkdir(path()));
    EXPECT_FALSE(ini.save());
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_TRUE(strayFiles().isEmpty());
}

// ShortWrite leaves half the bytes in the file before it fails; the other steps fail without doing
// any of their work.
enum class FailingStep { ShortWrite, Write, Sync, Rename };

// An IniFile whose save fails at one step, as a full disk or a lost device
// would make it, until the test lets it succeed.
class FaultyIniFile : public IniFile {
public:
    FaultyIniFile(const QString& path, FailingStep step)
        : IniFile(path)
        , m_step(step)
    {
    }
    // Public so that a test can clear it and save again with the same object.
    bool failing = true;

protected:
    bool writeBytes(int fd, const QByteArray& bytes) override
    {
        if (failing && m_step == FailingStep::ShortWrite) {
            // Half the file reaches the disk, then it is full.
            // The step fails whatever the half write gave.
            static_cast<void>(IniFile::writeBytes(fd, bytes.first(bytes.size() / 2)));
            // Set after the half write, which may have changed errno itself.
            errno = ENOSPC;
            return false;
        }
        // fails() returns true when the step may go on, so && runs the real write just then.
        return fails(FailingStep::Write, ENOSPC) && IniFile::writeBytes(fd, bytes);
    }
    bool syncFile(int fd) override { return fails(FailingStep::Sync, EIO) && IniFile::syncFile(fd); }
    bool renameFile(const QByteArray& from, const QByteArray& to) override
    {
        // At this failure the new file is already written under its temporary name, so the save
        // has to remove it.
        return fails(FailingStep::Rename, EXDEV) && IniFile::renameFile(from, to);
    }

private:
    // False with `error` when this is the failing step.
    bool fails(FailingStep step, int error)
    {
        if (failing && step == m_step) {
            errno = error;
            return false;
        }
        return true;
    }

    FailingStep m_step;
};

struct FaultCase {
    const char* name;
    FailingStep step;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultCase. Without it, a parameter is printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}


// Adds the parameter to the fixture, so the fault tests use the same folder and helpers.
class IniFileFaultTest : public IniFileTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(IniFileFaultTest, FailedSaveLeavesTheOldFileAndCanBeRetried)
{
    const QByteArray old = ansi("[Position]\r\nLeft=1\r\n; мой комментарий\r\n");
    put(old);
    FaultyIniFile ini(path(), GetParam().step);
    ini.writeString("Position", "Left", "262");
    EXPECT_FALSE(ini.save());
    // The old file must be whole even after ShortWrite, which holds because new bytes do not go
    // into it directly.
    EXPECT_EQ(onDisk(), old);
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(", ").toStdString();

    ini.failing = false;
    // The same object saves again with no second writeString, so the edit must have outlived the
    // failed save.
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(onDisk(), ansi("[Position]\r\nLeft=262\r\n; мой комментарий\r\n"));
    EXPECT_TRUE(strayFiles().isEmpty());
}

// The last argument names each test after its case. GoogleTest requires these names to be unique
// and made of letters, digits or underscores, which a new FaultCase has to respect.
INSTANTIATE_TEST_SUITE_P(Steps, IniFileFaultTest,
                         ::testing::Values(FaultCase{"ShortWrite", FailingStep::ShortWrite},
                                           FaultCase{"Write", FailingStep::Write},
                                           FaultCase{"Sync", FailingStep::Sync},
                                           FaultCase{"Rename", FailingStep::Rename}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
