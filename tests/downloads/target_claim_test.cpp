// Which file a download may write, on the real file system with the record
// of unfinished downloads in memory: the claims of replacements.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "downloads/target_claim.h"
#include "platform/desktop/posix_file_system.h"
#include "support/fake_unfinished_downloads.h"
#include "support/lock_holder.h"

namespace {

const QString Address = QStringLiteral("http://files.example.org/report.pdf");

// A failed assertion here leaves only this helper, not the test that called it. The file is
// closed, and its bytes flushed, on return.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// One thing that can happen between the user's choice and the claim, with the outcome expected of
// the claim.
struct ReplaceCase {
    const char* name;
    // Done after the user chose to replace report.pdf and before the claim.
    std::function<void(FileSystem&, FakeUnfinishedDownloads&, const QString& folder,
                       std::unique_ptr<TargetClaim>& other, std::unique_ptr<LockHolder>& program)>
        meanwhile;
    TargetClaim::Kind kind;
    // The file name the claim should settle on, without its folder.
    const char* claimed;
};

// The user said "replace" in a save dialog; the claim follows at once, but
// another download may have taken the file in between: the download then
// takes the next free name, and the file held stays the other's.
TEST(TargetClaim, AReplacementTakesTheFileOnlyWhileNoOtherDownloadHoldsIt)
{
    const ReplaceCase cases[] = {
        {"free", [](auto&, auto&, auto&, auto&, auto&) {}, TargetClaim::Kind::Replacing, "report.pdf"},
        {"replaced by another download of this program",
         [](FileSystem& files, FakeUnfinishedDownloads& records, const QString& folder, auto& other, auto&) {
             // Kept in the test's own pointer, so this claim still holds the file after the step
             // returns and while the claim under test is made.
             other = std::make_unique<TargetClaim>(files, records);
             QString name = QStringLiteral("report.pdf");
             // The last path is the file the user agreed to replace. It is built before the call,
             // so it keeps the chosen name even if the claim changes the name it was given.
             ASSERT_EQ(other->claim(folder, name, Address, folder + name, TargetClaim::Folder::AsItIs), S_OK);
             ASSERT_EQ(other->kind(), TargetClaim::Kind::Replacing);
         },
         TargetClaim::Kind::Reserved, "report (1).pdf"},
        {"held by another program",
         [](auto&, auto&, const QString& folder, auto&, std::unique_ptr<LockHolder>& program) {
             // Held through the test's pointer for as long as the case runs.
             program = std::make_unique<LockHolder>(folder + QStringLiteral("report.pdf"));
             ASSERT_TRUE(program->held());
         },
         TargetClaim::Kind::Reserved, "report (1).pdf"},
        {"removed", [](auto&, auto&, const QString& folder, auto&, auto&) { QFile::remove(folder + "report.pdf"); },
         TargetClaim::Kind::Reserved, "report.pdf"},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // The slash belongs to the folder here, because paths are made by plain joining of folder
        // and name.
        const QString folder = dir.path() + QLatin1Char('/');
        WriteAll(folder + QStringLiteral("report.pdf"), "the user's report");
        PosixFileSystem files;
        FakeUnfinishedDownloads records;
        std::unique_ptr<TargetClaim> other;
        std::unique_ptr<LockHolder> program;
        c.meanwhile(files, records, folder, other, program);
        // Only the two steps that fill a pointer leave the file held. In the "free" and "removed"
        // cases both stay null, and a file that is gone counts as not held.
        const bool heldElsewhere = other || program;
        EXPECT_EQ(TargetClaim::isHeld(files, folder + QStringLiteral("report.pdf")), heldElsewhere);

        // Declared after the file system, the records and the other holder, so it ends before
        // them.
        TargetClaim claim(files, records);
        QString name = QStringLiteral("report.pdf");
        ASSERT_EQ(claim.claim(folder, name, Address, folder + name, TargetClaim::Folder::AsItIs), S_OK);
        EXPECT_EQ(claim.kind(), c.kind);
        // The claim writes its choice back into the name: "report.pdf" becomes "report (1).pdf"
        // when the file is held elsewhere.
        EXPECT_EQ(name, QString::fromUtf8(c.claimed));
        EXPECT_EQ(claim.path(), folder + name);
        // Whatever it claimed, it holds.
        EXPECT_TRUE(TargetClaim::isHeld(files, claim.path()));
        QFile report(folder + QStringLiteral("report.pdf"));
        // A claim alone changes no bytes, neither in the file it is to replace nor in one held by
        // another. The "removed" case is left out, as the user's file no longer exists there.
        if (c.kind == TargetClaim::Kind::Replacing || heldElsewhere) {
            ASSERT_TRUE(report.open(QIODevice::ReadOnly));
            EXPECT_EQ(report.readAll(), QByteArray("the user's report"));
        }
    }
}

TEST(TargetClaim, AFileNoDownloadHoldsIsFreeAgainOnceTheClaimEnds)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    WriteAll(folder + QStringLiteral("report.pdf"), "the user's report");
    PosixFileSystem files;
    FakeUnfinishedDownloads records;
    EXPECT_FALSE(TargetClaim::isHeld(files, folder + QStringLiteral("report.pdf")));
    // A missing file is answered like a free one, not as an error.
    EXPECT_FALSE(TargetClaim::isHeld(files, folder + QStringLiteral("missing.pdf")));
    TargetClaim claim(files, records);
    QString name = QStringLiteral("report.pdf");
    ASSERT_EQ(claim.claim(folder, name, Address, folder + name, TargetClaim::Folder::AsItIs), S_OK);
    EXPECT_TRUE(TargetClaim::isHeld(files, folder + name));
    // The claim object is still alive below, so it is the call to end, not the destructor, that
    // lets the file go.
    claim.end(TargetClaim::End::Finished);
    EXPECT_FALSE(TargetClaim::isHeld(files, folder + name));
}

} // namespace

TEST(TargetClaim, ARecordWhoseFileIsGoneIsDroppedWhenItIsLookedAt)
{
    QTemporaryDir folder;
    PosixFileSystem files;
    FakeUnfinishedDownloads records;
    const QString path = folder.filePath(QStringLiteral("report.pdf"));
    WriteAll(path, "12345");
    FileSystem::Status status;
    // The record carries the device and inode of the file on disk, so these are read from the real
    // file before the record is made.
    ASSERT_EQ(files.linkStatus(QFile::encodeName(path), status), 0);
    ASSERT_TRUE(records.put({path, Address, QString(), QStringLiteral("\"r1\""), 10, status.identity.device,
                             status.identity.inode, QString()}));
    const TargetClaim claim(files, records);
    // Another address does not own it, but its record stays while the file does.
    EXPECT_FALSE(claim.partialAt(path, Address + QStringLiteral("?other")).has_value());
    // The refused lookup above must not cost the rightful download its record.
    EXPECT_EQ(records.all().size(), 1);
    // From here the record points at nothing. The next lookup uses an address that doesn't match
    // either, so the record is dropped because the file is gone, whoever asks.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(claim.partialAt(path, QStringLiteral("http://elsewhere.example.org/x")).has_value());
    EXPECT_TRUE(records.all().isEmpty());
}

TEST(TargetClaim, APartialOfSeveralConnectionsResumesAfterItsPrefixAndKeepsItsRanges)
{
    // "none": killed before its first write returned, with bytes on disk
    // that nothing names; still the download's own file, from byte 0.
    const struct {
        const char* ranges;
        // The byte to resume from, which is the end of the run that starts at 0: "0-99,200-299"
        // gives 100, since bytes 100 to 199 are missing.
        quint64 size;
    } cases[] = {{"0-99,200-299", 100}, {"none", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ranges);
        QTemporaryDir folder;
        PosixFileSystem files;
        FakeUnfinishedDownloads records;
        const QString path = folder.filePath(QStringLiteral("report.pdf"));
        // Long enough to contain the last recorded range, which ends at byte 299.
        WriteAll(path, QByteArray(300, 'x'));
        FileSystem::Status status;
        ASSERT_EQ(files.linkStatus(QFile::encodeName(path), status), 0);
        // The ranges go in as text, exactly as listed in the case, so the same text can be looked
        // for after the claim.
        ASSERT_TRUE(records.put({path, Address, QString(), QStringLiteral("\"r1\""), 1000, status.identity.device,
                                 status.identity.inode, QString::fromLatin1(c.ranges)}));
        TargetClaim claim(files, records);
        // Starts at 1 so that the 0 expected for "none" has to come from the lookup and can't be a
        // leftover.
        quint64 size = 1;
        ASSERT_TRUE(claim.partialAt(path, Address, &size).has_value());
        EXPECT_EQ(size, c.size);
        QString name = QStringLiteral("report.pdf");
        // The empty path says that no file was chosen for replacement. The name is taken already,
        // yet the claim keeps it instead of moving on to a free one, because the record matches
        // this file and address.
        ASSERT_EQ(claim.claim(folder.path() + u'/', name, Address, QString(), TargetClaim::Folder::AsItIs), S_OK);
        EXPECT_EQ(claim.kind(), TargetClaim::Kind::Partial);
        EXPECT_EQ(name, QStringLiteral("report.pdf"));
        // The range past the gap is the download's to keep: its job
        // continues the gap only.
        EXPECT_EQ(QFileInfo(path).size(), 300);
        // Read again after the claim: taking over a partial must leave its ranges and validator as
        // they were, or the bytes past the gap would no longer be accounted for.
        const auto record = records.find(path);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->ranges, QString::fromLatin1(c.ranges));
        EXPECT_EQ(record->validator, QStringLiteral("\"r1\""));
    }
}
