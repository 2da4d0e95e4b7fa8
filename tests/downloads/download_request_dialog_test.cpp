// The request dialog and the open rule, with a fake shell and fake dialogs.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "downloads/binding.h"
#include "downloads/download_component.h"
#include "downloads/download_request.h"
#include "downloads/open_rule.h"
#include "downloads/target_claim.h"
#include "platform/desktop/posix_file_system.h"
#include "support/fake_clock.h"
#include "support/fake_dialogs.h"
#include "support/fake_unfinished_downloads.h"
#include "support/fake_url_service.h"
#include "support/lock_holder.h"
#include "support/recording_shell.h"

namespace {

struct RuleCase {
    const char* extension;
    bool allowed;
};

TEST(OpenRule, DeniesProgramsInAnyCaseAndAllowsTheRest)
{
    const OpenRule rule;
    // The mixed spellings check that case does not matter. "shx" checks that the whole extension
    // is compared, so that the denied "sh" does not match as a prefix. A name without an extension
    // is allowed as long as no allow list is set.
    const RuleCase cases[] = {
        {"msi", false},  {"MSI", false}, {"exe", false},      {"desktop", false}, {"sh", false},
        {"run", false},  {"AppImage", false}, {"appimage", false}, {"deb", false}, {"rpm", false},
        {"jar", false},  {"py", false},  {"pl", false},       {"bat", false},     {"cmd", false},
        {"com", false},  {"scr", false}, {"vbs", false},      {"Desktop", false}, {"txt", true},
        {"pdf", true},   {"", true},     {"zip", true},       {"shx", true},
    };
    for (const RuleCase& c : cases)
        EXPECT_EQ(rule.IsOpenAllowed(QString::fromLatin1(c.extension)), c.allowed) << c.extension;
}

TEST(OpenRule, AnAllowListNarrowsAndTheDenyListWins)
{
    OpenRule rule;
    // "PDF" in the list matches "pdf", so case is ignored here too. "exe" is named on purpose
    // although it is denied by default: listing it does not lift the denial. With a list set, the
    // empty extension is refused as well, since it is not in the list.
    rule.OpenAllowList = {QStringLiteral("PDF"), QStringLiteral("exe")};
    EXPECT_TRUE(rule.IsOpenAllowed(QStringLiteral("pdf")));
    EXPECT_FALSE(rule.IsOpenAllowed(QStringLiteral("txt")));
    EXPECT_FALSE(rule.IsOpenAllowed(QStringLiteral("exe")));
    EXPECT_FALSE(rule.IsOpenAllowed(QString()));
}

// `name` is what the file is called on disk, `startExtension` the extension the download began
// with. They differ when the user saves under another name, and either one can forbid opening.
struct FileCase {
    const char* name;
    const char* startExtension;
    QByteArray content;
    bool allowed;
};

TEST(OpenRule, JudgesAFileByBothNamesAndByItsContent)
{
    QTemporaryDir folder;
    const OpenRule rule;
    // The ELF literal is written in two pieces because a hex escape takes in as many hex digits as
    // follow, and the E would be read as part of \x7f. Its length, 7, is given so that the
    // terminating zero is not counted. This file and the script have harmless names, so their
    // content has to decide.
    const FileCase cases[] = {
        {"notes.txt", "txt", "plain words\n", true},
        {"notes.sh", "txt", "plain words\n", false},       // saved under a program's name
        {"notes.txt", "sh", "plain words\n", false},       // started as a program
        {"notes.txt", "txt", "#!/bin/sh\necho\n", false},  // a script whatever its name
        {"noext", "", QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(60, '\0'), false},
        {"noext", "", "just text\n", true},
    };
    for (const FileCase& c : cases) {
        // Names repeat between the cases, so each one writes over the file of the case before.
        // Truncating keeps the tail of a longer content from staying behind.
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        // Closing writes out what is still buffered. The rule reads the file by its path and could
        // otherwise find it empty.
        file.close();
        EXPECT_EQ(rule.IsFileOpenAllowed(path, QString::fromLatin1(c.startExtension)), c.allowed)
            << c.name << " " << c.startExtension;
    }
}

// One running download of report.pdf and a dialog for it, over fakes for the network, the clock,
// the shell and the message boxes. The file system is the real one, because the tests on existing
// files and claims need real files, inodes and locks.
class DownloadRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only pdf gets a type name, so the other extensions in the fill test show an empty type.
        shell.setTypeName(QStringLiteral("pdf"), QStringLiteral("Документ PDF"));
        component = std::make_unique<TIEDownload>(service, files, unfinished, clock, folder.path());
        component->StartDownload(QStringLiteral("http://files.example.org/docs/report.pdf"));
        // The binding is there as soon as the download is started; constFirst needs a list that is
        // not empty.
        binding = component->RunningBindings().constFirst();
        binding->FileSize = 1536;
        dialog = std::make_unique<TDownloadRequest>(shell, dialogs, rule, saveFolder);
    }

    QTemporaryDir folder;
    FakeUrlService service;
    PosixFileSystem files;
    FakeUnfinishedDownloads unfinished;
    FakeClock clock;
    RecordingShell shell;
    FakeDialogs dialogs;
    OpenRule rule;
    // Empty at first. The dialogs are given this same string: a save writes the chosen folder into
    // it, and the next dialog starts from there.
    QString saveFolder;
    // Members are destroyed in reverse order, so the dialog goes first, then the component, then
    // the fakes they were built with. Moving this above the fakes would turn that round.
    std::unique_ptr<TIEDownload> component;
    TBSCB* binding = nullptr;
    std::unique_ptr<TDownloadRequest> dialog;
};

TEST_F(DownloadRequestTest, LayoutAndTexts)
{
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Загрузка файла"));
    EXPECT_EQ(dialog->size(), QSize(378, 151));
    EXPECT_EQ(dialog->btnOpen->text(), QStringLiteral("Открыть"));
    EXPECT_EQ(dialog->btnSave->text(), QStringLiteral("Сохранить"));
    EXPECT_EQ(dialog->btnCancel->text(), QStringLiteral("Закрыть"));
    // No binding has been filled in yet, so there is no file to judge, and opening stays off until
    // FillFromBinding has asked the rule.
    EXPECT_FALSE(dialog->btnOpen->isEnabled());
    EXPECT_TRUE(dialog->btnSave->isDefault());
    EXPECT_EQ(dialog->btnSave->geometry(), QRect(200, 120, 75, 25));
    EXPECT_EQ(dialog->lbQuestion->text(), QStringLiteral("Что вы хотите сделать с файлом?"));
    EXPECT_TRUE(dialog->lbQuestion->font().bold());
    EXPECT_EQ(dialog->lbSize->text(), QStringLiteral("Размер:"));
    EXPECT_EQ(dialog->lbNameTxt->geometry(), QRect(120, 40, 241, 13));
    // QRect::right() is left + width - 1, so one is added to get the real edge. The caption ends
    // at 112, 8 pixels before the value column at 120.
    EXPECT_EQ(dialog->lbFrom->geometry().right() + 1, 112);
}

TEST_F(DownloadRequestTest, OpensAtTheCentreOfTheScreen)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "the offscreen platform neither places nor maximises windows as a display does";
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const QPoint offset =
        dialog->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    // centre points are whole pixels, so a window and a screen of which one has an odd size can
    // differ by one even when centred.
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);
}

struct FillCase {
    const char* fileName;
    quint64 size;
    const char* type;
    const char* sizeText;
    bool open;
};

TEST_F(DownloadRequestTest, FillFromBindingShowsNameTypeSizeHostAndTheOpenRule)
{
    // A size of 0 stands for a length that the server did not tell, and is shown as unknown rather
    // than as "0 B". "setup.MSI" and "tool.AppImage" show that the Open button follows the rule
    // whatever the case of the letters.
    const FillCase cases[] = {
        {"report.pdf", 1536, "Документ PDF", "1536 B", true},
        {"setup.MSI", 0, "", "неизвестно", false},
        {"README", 7, "", "7 B", true},
        {"tool.AppImage", 9, "", "9 B", false},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        TDownloadRequest request(shell, dialogs, rule, saveFolder);
        binding->FileName = QString::fromUtf8(c.fileName);
        // section with -1 takes what follows the last dot, but gives the whole name if there is no
        // dot. Without the check, README would become its own extension.
        binding->FileExt = binding->FileName.contains(u'.') ? binding->FileName.section(u'.', -1) : QString();
        binding->FileSize = c.size;
        request.FillFromBinding(binding);
        EXPECT_EQ(request.Binding, binding);
        EXPECT_EQ(request.lbNameTxt->text(), binding->FileName);
        EXPECT_EQ(request.lbTypeTxt->text(), QString::fromUtf8(c.type));
        EXPECT_EQ(request.lbSizeTxt->text(), QString::fromUtf8(c.sizeText));
        EXPECT_EQ(request.lbFromTxt->text(), QStringLiteral("files.example.org"));
        EXPECT_EQ(request.btnOpen->isEnabled(), c.open);
        EXPECT_FALSE(request.imgIcon->pixmap().isNull());
    }
}

TEST_F(DownloadRequestTest, SaveAsksInTheDownloadFolderThenInTheFolderLastUsed)
{
    dialog->FillFromBinding(binding);
    dialog->open();
    // Cancelled: nothing changes and the dialog stays.
    dialog->btnSaveClick();
    // No file name has been queued in the fake yet, so its save dialog comes back without a
    // choice.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialogs.titles, QStringList{QStringLiteral("Сохранение")});
    EXPECT_EQ(dialogs.savePaths, QStringList{QStringLiteral("/home/user/Downloads/report.pdf")});
    EXPECT_EQ(binding->FileName, QStringLiteral("report.pdf"));

    dialogs.fileNames = {QStringLiteral("/data/books/annual.txt")};
    dialog->btnSaveClick();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), TDownloadRequest::Save);
    // The chosen path is split in two: the name, and the folder with its closing slash. FileExt
    // stays "pdf" although the name now ends in .txt, so renaming does not hide what the download
    // started as.
    EXPECT_EQ(binding->FileName, QStringLiteral("annual.txt"));
    EXPECT_EQ(binding->DownloadFolder, QStringLiteral("/data/books/"));
    EXPECT_EQ(binding->FileExt, QStringLiteral("pdf"));
    EXPECT_EQ(saveFolder, QStringLiteral("/data/books/"));

    // A second dialog, built after the save, shows that the folder outlives the first one: it
    // proposes /data/books/ with the new name, where the first proposed the download folder.
    TDownloadRequest next(shell, dialogs, rule, saveFolder);
    next.FillFromBinding(binding);
    next.btnSaveClick();
    EXPECT_EQ(dialogs.savePaths.last(), QStringLiteral("/data/books/annual.txt"));
}

TEST_F(DownloadRequestTest, ChoosingAFileThatExistsAsksBeforeReplacingIt)
{
    const QString existing = folder.filePath(QStringLiteral("annual.txt"));
    QFile someone(existing);
    ASSERT_TRUE(someone.open(QIODevice::WriteOnly));
    someone.write("someone's own");
    someone.close();
    const QString question = QStringLiteral("Файл «annual.txt» уже существует.\nЗаменить его?");
    dialog->FillFromBinding(binding);
    dialog->open();
    // No goes back to the save dialog, at the same file; Yes saves there.
    dialogs.fileNames = {existing, existing};
    // The same file is chosen twice, so the question comes twice. After No the loop returns to the
    // save dialog; after Yes ReplacePath is set, which is the permission the download needs to
    // write over a file it did not make.
    dialogs.answers = {Dialogs::Answer::No, Dialogs::Answer::Yes};
    dialog->btnSaveClick();
    EXPECT_EQ(dialogs.questions, (QStringList{question, question}));
    ASSERT_EQ(dialogs.savePaths.size(), 2);
    EXPECT_EQ(dialogs.savePaths[1], existing);
    // The save dialog itself asks nothing: the question above is the one.
    EXPECT_EQ(dialogs.replacings, (QList<Dialogs::Replacing>{Dialogs::Replacing::CallerAsks,
                                                             Dialogs::Replacing::CallerAsks}));
    EXPECT_EQ(dialog->result(), TDownloadRequest::Save);
    EXPECT_EQ(binding->FullPath(), existing);
    EXPECT_EQ(binding->ReplacePath, existing);
    // Nothing is written before the download is.
    ASSERT_TRUE(someone.open(QIODevice::ReadOnly));
    // The user's consent by itself leaves the file as it was. Should the download fail before it
    // has anything to write, the old content is still there.
    EXPECT_EQ(someone.readAll(), QByteArray("someone's own"));
}

TEST_F(DownloadRequestTest, ANewFileOrThisDownloadsOwnPartialIsChosenWithoutAQuestion)
{
    const QString partial = folder.filePath(QStringLiteral("report.pdf"));
    QFile part(partial);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("%PDF-1.4 first half");
    part.close();
    FileSystem::Status status;
    // The record needs the device and inode of this very file. Path and address alone would not
    // prove that it is the download's own, since another file may have been put at the same path.
    ASSERT_EQ(files.linkStatus(QFile::encodeName(partial), status), 0);
    ASSERT_TRUE(unfinished.put({partial, binding->Address, QString(), QStringLiteral("\"r1\""), 4096,
                                status.identity.device, status.identity.inode, QString()}));
    // The partial comes first and then a free name. Neither holds anything of the user's that
    // could be lost, so there is no question, and ReplacePath stays empty because no permission to
    // replace is needed.
    for (const QString& chosen : {partial, folder.filePath(QStringLiteral("new.pdf"))}) {
        SCOPED_TRACE(chosen.toStdString());
        TDownloadRequest request(shell, dialogs, rule, saveFolder);
        request.FillFromBinding(binding);
        dialogs.fileNames = {chosen};
        request.btnSaveClick();
        EXPECT_EQ(request.result(), TDownloadRequest::Save);
        EXPECT_TRUE(dialogs.questions.isEmpty());
        EXPECT_EQ(binding->FullPath(), chosen);
        EXPECT_TRUE(binding->ReplacePath.isEmpty());
    }
}

// A name that another live download holds, in this program (its claim) or
// in another (veltrane-get's lock), is refused before any question: the
// save dialog asks again, at this download's own name.
TEST_F(DownloadRequestTest, ANameAnotherLiveDownloadHoldsIsRefusedAndTheSaveDialogAsksAgain)
{
    // The other download has a store of its own, apart from the one this binding's component uses.
    // The name must be refused because it is held, not because of a record found in `unfinished`.
    FakeUnfinishedDownloads otherRecords;
    for (const bool otherProgram : {false, true}) {
        SCOPED_TRACE(otherProgram ? "another program" : "this program");
        QTemporaryDir place;
        const QString held = place.filePath(QStringLiteral("part05.bin"));
        const QString free = place.filePath(QStringLiteral("report.pdf"));
        // Declared outside the branches so that the claim or the lock lasts until the dialog has
        // run. Both are let go at the end of the round, before the folder is removed.
        std::unique_ptr<TargetClaim> claim;
        std::unique_ptr<LockHolder> program;
        if (otherProgram) {
            QFile written(held);
            ASSERT_TRUE(written.open(QIODevice::WriteOnly));
            written.write("veltrane-get's bytes");
            written.close();
            program = std::make_unique<LockHolder>(held);
            // Without the lock the file would be an ordinary existing one, and the dialog would
            // ask about replacing it instead of refusing.
            ASSERT_TRUE(program->held());
        } else {
            // Another download waiting in its own dialog: its name reserved.
            claim = std::make_unique<TargetClaim>(files, otherRecords);
            QString name = QStringLiteral("part05.bin");
            ASSERT_EQ(claim->claim(place.path() + QLatin1Char('/'), name, QStringLiteral("http://x.test/part05.bin"),
                                   QString(), TargetClaim::Folder::AsItIs),
                      S_OK);
        }
        // A new fake for each round, so that messages and paths from the first do not count in the
        // second. The Yes is queued although no question is expected: if one were asked, the held
        // name would be accepted and the checks below would fail.
        dialogs = FakeDialogs();
        dialogs.answers = {Dialogs::Answer::Yes};
        dialogs.fileNames = {held, free};
        TDownloadRequest request(shell, dialogs, rule, saveFolder);
        request.FillFromBinding(binding);
        request.btnSaveClick();
        EXPECT_EQ(dialogs.messages,
                  QStringList{QStringLiteral("Файл «part05.bin» используется другой загрузкой.\nВыберите другое имя.")});
        EXPECT_TRUE(dialogs.questions.isEmpty());
        ASSERT_EQ(dialogs.savePaths.size(), 2);
        // The second proposal joins the folder just chosen with report.pdf, the download's own
        // name, and does not repeat the refused part05.bin.
        EXPECT_EQ(dialogs.savePaths[1], free);
        EXPECT_EQ(request.result(), TDownloadRequest::Save);
        EXPECT_EQ(binding->FullPath(), free);
        EXPECT_TRUE(binding->ReplacePath.isEmpty());
    }
}

TEST_F(DownloadRequestTest, OpenCloseEscapeAndTheCloseBoxGiveTheirResults)
{
    struct ResultCase {
        const char* name;
        std::function<void(TDownloadRequest&)> act;
        int result;
        bool closesManager;
    };
    // The close box gives the same result, 2, as the button and Escape, so a caller cannot tell
    // them apart by the result. closesManager() is what differs: true for the button and Escape,
    // false for the close box and for opening.
    const ResultCase cases[] = {
        {"open", [](TDownloadRequest& d) { QTest::mouseClick(d.btnOpen, Qt::LeftButton); }, 11, false},
        {"close", [](TDownloadRequest& d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); }, 2, true},
        {"escape", [](TDownloadRequest& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2, true},
        {"close box", [](TDownloadRequest& d) { d.close(); }, 2, false},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, as both the result and the closesManager flag stay with the
        // dialog that was closed.
        TDownloadRequest request(shell, dialogs, rule, saveFolder);
        request.FillFromBinding(binding);
        request.open();
        // Clicks and keys are sent to the window as real events, so it has to be on screen before
        // the action runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&request));
        c.act(request);
        EXPECT_FALSE(request.isVisible());
        EXPECT_EQ(request.result(), c.result);
        EXPECT_EQ(request.closesManager(), c.closesManager);
    }
}

} // namespace
