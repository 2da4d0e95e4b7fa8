// Downloads that only the engine could make, handed over to the manager:
// the file comes from the engine's folder to the place the user chose.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>

#include "downloads/binding.h"
#include "downloads/download_component.h"
#include "downloads/download_form.h"
#include "downloads/download_request.h"
#include "downloads/download_texts.h"
#include "platform/net/engine_transfer.h"
#include "support/download_harness.h"
#include "support/fake_engine_download.h"
#include "support/fake_platform.h"
#include "support/request_answerer.h"
#include "support/wait_until.h"

namespace {

using Button = RequestAnswerer::Button;
using State = EngineDownload::State;

// More than one block, so that the file is delivered in several turns.
const QByteArray Content = Pattern(2 * EngineTransfer::BlockSize + 4321, 9);

// Fixture that joins a real manager form to a fake platform and a fake engine download. A test
// feeds the engine, calls handOver with the button the dialog is to get, waits for a cue, then
// looks at the row, the saved file and the engine's counters.
class EngineHandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(saveFolder());
        fake.shell.setTempFolder(folder.path() + QStringLiteral("/tmp/"));
        QDir().mkpath(folder.path() + QStringLiteral("/tmp"));
        form = std::make_unique<TDownloadForm>(fake.platform, folder.path(),
                                               [this](const QString& cue) { cues.append(cue); });
        // The tests read row 0 after the download has ended, so the manager must not close itself
        // on completion.
        form->chkAutoClose->setChecked(false);
        // Queues the path to choose before the test's own hook runs. "picture.png" becomes
        // "chosen-picture.png" in the saved folder, so a file under that name shows that the
        // chosen path was used and not the suggested one.
        answerer.onShown = [this](TDownloadRequest& dialog) {
            fake.dialogs.fileNames.append(saveFolder() + QStringLiteral("chosen-") + dialog.lbNameTxt->text());
            if (onShown)
                onShown(dialog);
        };
    }
    QString saveFolder() const { return folder.path() + QStringLiteral("/saved/"); }
    // A blob: download handed over, answered with `button`.
    void handOver(Button button, const QString& name = QStringLiteral("picture.png"))
    {
        // Set before the hand-over, so that the answer is ready whenever the dialog appears.
        answerer.answer(button);
        Moniker moniker;
        moniker.address = QUrl(QStringLiteral("blob:http://127.0.0.1:1/0f1e2d3c"));
        moniker.suggestedFileName = name;
        // A blob address means nothing outside the engine, so the bytes can only come from
        // engineDownload.
        moniker.repeatable = false;
        moniker.engineDownload = engine;
        form->TakeOverDownload(moniker);
    }
    // The first cue ends the wait, whether the download succeeded, failed or was refused; the
    // caller must check which. Gives false after 20 seconds.
    bool waitForCompletion() { return waitUntil([&] { return !cues.isEmpty(); }, 20000); }
    // A missing file reads as an empty array, which can't equal the non-empty Content.
    QByteArray saved(const QString& name) const
    {
        QFile file(saveFolder() + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString cell(int column) const { return form->lvDownloads->topLevelItem(0)->text(column); }

    QTemporaryDir folder;
    FakePlatform fake;
    std::shared_ptr<FakeEngineDownload> engine = std::make_shared<FakeEngineDownload>();
    // Declared before form: members are destroyed in reverse order, and the form's callback
    // appends here.
    QStringList cues;
    std::unique_ptr<TDownloadForm> form;
    RequestAnswerer answerer;
    std::function<void(TDownloadRequest&)> onShown;
};

struct TimingCase {
    // Becomes the end of the test's name, so only letters, digits and underscores are allowed.
    const char* name;
    bool sizeKnown;          // the engine knows the size before the end
    bool endsDuringDialog;   // the engine finishes while the dialog is open
};

// Adds GetParam to the shared fixture, as TEST_P needs, without a second ::testing::Test base.
class EngineTimingTest : public EngineHandOverTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(EngineTimingTest, SavedWhereTheDialogSaysByteForByte)
{
    const TimingCase& c = GetParam();
    // -1 tells that the size isn't known yet.
    const qint64 total = c.sizeKnown ? Content.size() : -1;
    engine->receive(Content.left(1000), total);
    if (c.endsDuringDialog) {
        onShown = [&](TDownloadRequest&) {
            engine->receive(Content.mid(1000), total);
            engine->finish(State::Finished);
        };
    }
    handOver(Button::Save);
    if (!c.sizeKnown) {
        // Without a size the dialog waits for the end.
        QTest::qWait(50);
        EXPECT_TRUE(answerer.shown.isEmpty());
        engine->receive(Content.mid(1000), -1);
        engine->finish(State::Finished);
    } else if (!c.endsDuringDialog) {
        // The dialog must have come and gone before more data is sent, or this case would turn
        // into the one that ends during the dialog.
        ASSERT_TRUE(waitUntil([&] { return !answerer.shown.isEmpty() && !answerer.open(); }));
        // Bytes 1000 to 5999 come first and the rest from 6000 on, so the row can be seen to move
        // while the download is still running.
        engine->receive(Content.mid(1000, 5000), total);
        ASSERT_TRUE(waitUntil([&] { return cell(3) != QStringLiteral("0.0 %"); }));
        engine->receive(Content.mid(6000), total);
        engine->finish(State::Finished);
    }
    ASSERT_TRUE(waitForCompletion());
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].name, QStringLiteral("picture.png"));
    // SizeUnknown expects the real size too: its dialog opens only after the engine has finished,
    // when the total is there to be shown.
    EXPECT_EQ(answerer.shown[0].size, c.sizeKnown || !c.endsDuringDialog ? fake.shell.sizeText(Content.size())
                                                                          : QStringLiteral("неизвестно"));
    EXPECT_EQ(saved(QStringLiteral("chosen-picture.png")), Content);
    // State 3 goes with the finished text and 100.0 %; the refused and failed downloads further
    // down end in 4.
    EXPECT_EQ(form->rowBinding(0)->State, 3);
    EXPECT_EQ(cell(1), QStringLiteral("Загрузка завершена"));
    EXPECT_EQ(cell(3), QStringLiteral("100.0 %"));
    // The engine's copy is gone.
    EXPECT_GE(engine->discards, 1);
    EXPECT_FALSE(QFile::exists(engine->path()));
}

INSTANTIATE_TEST_SUITE_P(Timings, EngineTimingTest,
                         ::testing::Values(TimingCase{"SizeKnownEndsLater", true, false},
                                           TimingCase{"SizeKnownEndsDuringDialog", true, true},
                                           TimingCase{"SizeUnknown", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineHandOverTest, RefusedInTheDialogCancelsTheEngineAndWritesNothing)
{
    engine->receive(Content.left(10), Content.size());
    // Taken from the dialog while it is open, and read again after the dialog has closed.
    TBSCB* refused = nullptr;
    onShown = [&](TDownloadRequest& dialog) { refused = dialog.Binding; };
    handOver(Button::Close);
    ASSERT_TRUE(waitForCompletion());
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->State, 4);
    // Nothing else ran: "Закрыть" closed the manager with it.
    EXPECT_FALSE(form->isVisible());
    // Either way of dropping the download will do, so the two counters are added up.
    EXPECT_GE(engine->cancels + engine->discards, 1);
    EXPECT_FALSE(QFile::exists(engine->path()));
    // A path was queued for this dialog as well, yet no file may appear in the folder.
    EXPECT_TRUE(QDir(saveFolder()).isEmpty());
}

TEST_F(EngineHandOverTest, CancelFromTheRowStopsTheEngine)
{
    engine->receive(Content.left(10), Content.size());
    handOver(Button::Save);
    // Save has to be answered first, so that the cancel comes from the row's menu and not from the
    // dialog.
    ASSERT_TRUE(waitUntil([&] { return !answerer.shown.isEmpty() && !answerer.open(); }));
    bool handled = false;
    form->lvDownloadsContextPopup(form->lvDownloads->visualItemRect(form->lvDownloads->topLevelItem(0)).center(),
                                  handled);
    // The popup call prepares the menu for row 0; the menu is then hidden and the action called
    // directly.
    form->pmDownloadItem->hide();
    ASSERT_TRUE(form->miCancel->isEnabled());
    form->miCancelClick();
    // The cancel is noticed at the engine's next report.
    engine->receive(Content.mid(10, 10), Content.size());
    ASSERT_TRUE(waitForCompletion());
    EXPECT_EQ(engine->cancels, 1);
    EXPECT_EQ(engine->state(), State::Failed);
    EXPECT_FALSE(QFile::exists(saveFolder() + QStringLiteral("chosen-picture.png")));
}

TEST_F(EngineHandOverTest, EngineFailureEndsTheDownloadWithItsText)
{
    engine->receive(Content.left(10), Content.size());
    handOver(Button::Save);
    ASSERT_TRUE(waitUntil([&] { return !answerer.shown.isEmpty() && !answerer.open(); }));
    engine->finish(State::Failed);
    ASSERT_TRUE(waitForCompletion());
    EXPECT_EQ(form->rowBinding(0)->State, 4);
    // The row shows the general download failure text, since the engine reports only that it
    // failed.
    EXPECT_EQ(cell(1), ErrorText(INET_E_DOWNLOAD_FAILURE));
    EXPECT_FALSE(QFile::exists(saveFolder() + QStringLiteral("chosen-picture.png")));
}

TEST_F(EngineHandOverTest, OpenGoesToThePrivateFolderAndToTheShell)
{
    // The engine is done before the hand-over; the text is 12 bytes long with its newline.
    engine->receive("plain words\n", 12);
    engine->finish(State::Finished);
    handOver(Button::Open, QStringLiteral("notes.txt"));
    ASSERT_TRUE(waitForCompletion());
    ASSERT_EQ(fake.shell.requests().size(), 1);
    // Open keeps the name "notes.txt" without the "chosen-" prefix: the file goes to the manager's
    // temporary folder, not to the chosen path.
    EXPECT_EQ(fake.shell.requests()[0].path, form->GetTempDir() + QStringLiteral("notes.txt"));
    QFile file(fake.shell.requests()[0].path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("plain words\n"));
}

} // namespace
