// The download manager window with the real URL service against a local
// server; the request dialogs are answered by button clicks, the save
// dialog, the shell and the cues are fakes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "downloads/auto_resume.h"
#include "downloads/binding.h"
#include "downloads/download_component.h"
#include "downloads/download_form.h"
#include "downloads/download_request.h"
#include "downloads/download_texts.h"
#include "platform/desktop/dbus_notifications.h"
#include "platform/desktop/file_system.h"
#include "platform/net/bind_status_callback.h"
#include "downloads/recorded_ranges.h"
#include "platform/net/result_codes.h"
#include "platform/storage/key_store.h"
#include "support/download_harness.h"
#include "support/fake_notification_service.h"
#include "support/fake_platform.h"
#include "support/fault_server.h"
#include "support/lock_holder.h"
#include "support/private_bus.h"
#include "support/request_answerer.h"
#include "support/wait_until.h"

namespace {

using Button = RequestAnswerer::Button;

// The order is the column order of lvDownloads, since cell() passes the enumerator straight to
// text(column). The enum is unscoped, so it converts to int, and a loop can run from File to
// Elapsed, 0 to 5. A column added to the list needs its place here too.
enum Column { File, Status, Size, Progress, Speed, Elapsed };

// 300 * 1024 + 7 gives 307207 bytes. That is well past the 64 KiB where serveGated holds a body
// and past the 100000 bytes where a connection is dropped below, so both stop a download in the
// middle. The odd 7 bytes keep the size off a round block boundary.
const QByteArray Content = Pattern(300 * 1024 + 7, 5);

// Holds the body of a path after its first bytes until it opens, so that a
// download stays running.
struct Gate {
    // The end of the address that waitUntilWaiting looks for; serveGated fills it in.
    QByteArray path;
    // Atomic because the test's thread sets it while a server thread, which got its address as
    // holdUntil, is reading it.
    std::atomic<bool> open{false};
};

// Drives one manager window through whole downloads. A test sets up a resource, queues the answer
// to the request dialog, hands the address over and then waits, either for a number of cues or for
// a gated download to have data. Rows, files and fakes are looked at after such a wait, because
// the transfer goes on while the event loop runs.
class DownloadFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(tempFolder());
        QDir().mkpath(saveFolder());
        fake.shell.setTempFolder(tempFolder());
        fake.shell.setDownloadFolder(saveFolder());
        // The cue callback is the tests' signal that a download has ended: it only appends to
        // `cues`, and waitForCompletions counts the entries. The form gets the fake platform and
        // keeps calling back into this fixture, so it has to go before the fixture's members do.
        form = std::make_unique<TDownloadForm>(fake.platform, folder.path(),
                                               [this](const QString& cue) { cues.append(cue); });
        // Checks the state a new window starts with, so it has to come before the box is cleared
        // below.
        EXPECT_TRUE(form->chkAutoClose->isChecked());
        // Rows are read after the downloads: only the tests of closing close it.
        form->chkAutoClose->setChecked(false);
        // Save answers with the suggested name in the save folder.
        answerer.onShown = [this](TDownloadRequest& dialog) {
            // A name is queued for each dialog shown, also for one that is then refused. No save
            // dialog takes the name in that case and it stays in the queue, so a test that goes on
            // to save something must clear fileNames first.
            fake.dialogs.fileNames.append(saveFolder() + dialog.lbNameTxt->text());
            if (onShown)
                onShown(dialog);
        };
    }
    void TearDown() override
    {
        // A reply still held at its gate would keep its server thread waiting, so all gates open
        // before anything is taken down.
        for (auto& gate : gates)
            gate->open = true;
        // The window goes while the answerer and onShown still exist. Left to the members' own
        // order, both would be destroyed before it, because they are declared after it.
        form.reset();
        // The default locale belongs to the whole process. Without this, a test that sets the
        // Russian one would change the decimal separator in the tests after it.
        QLocale::setDefault(QLocale::c());
    }

    // Both folder paths end in a slash, so file names are appended to them directly.
    QString tempFolder() const { return folder.path() + QStringLiteral("/tmp/"); }
    QString saveFolder() const { return folder.path() + QStringLiteral("/saved/"); }

    // A resource that answers at once.
    void serve(const QByteArray& path, const QByteArray& content = Content)
    {
        // The content is captured by value because the handler runs later, when the caller's array
        // may be gone. The request goes along to FaultServer::file, which builds the reply from
        // both.
        server.on(path, [content](const FaultServer::Request& r) { return FaultServer::file(content, r); });
    }
    // A resource whose download runs until the gate opens.
    Gate& serveGated(const QByteArray& path)
    {
        // Each gate has its own allocation, so its address holds when the vector grows. The
        // handler below keeps a raw pointer to it and the caller keeps a reference.
        gates.push_back(std::make_unique<Gate>());
        Gate* gate = gates.back().get();
        gate->path = path;
        server.on(path, [gate](const FaultServer::Request& r) {
            FaultServer::Reply reply = FaultServer::file(Content, r);
            // 65536 of the 307207 bytes go out before the hold. That is enough for BytesRead to
            // rise above zero, and too little for the download to finish before the gate opens.
            reply.holdAfter = 64 * 1024;
            reply.holdUntil = &gate->open;
            return reply;
        });
        return *gate;
    }
    // The request dialog is answered with `button`; the download starts.
    void download(const QByteArray& path, Button button)
    {
        // The answer is queued before the hand-over, so it is there when the dialog opens. The
        // call does not wait for the end of the download; the test does that itself.
        answerer.answer(button);
        Moniker moniker;
        moniker.address = QUrl(QString::fromLatin1(server.url(path)));
        form->TakeOverDownload(moniker);
    }
    bool waitForCompletions(int count)
    {
        // `count` is the total since the test began, not the number of new completions, because
        // `cues` is never cleared. A test's second download is awaited with 2, its third with 3.
        // More cues than asked for also satisfy the wait, so a test that must rule out an extra
        // one compares the size itself. The wait gives up after 20 seconds and returns false.
        return waitUntil([&] { return cues.size() >= count; }, 20000);
    }
    // Waits until the gated download, past its dialog, has data.
    bool waitUntilWaiting(const Gate& gate)
    {
        // The address is compared by its end because the server's host and port come before the
        // path. BytesRead above zero tells a transfer that has reached its body from one that is
        // merely listed as running; the closed gate then keeps it there.
        return waitUntil([&] {
            const QList<TBSCB*>& running = form->IEDownload->RunningBindings();
            return std::any_of(running.begin(), running.end(), [&](const TBSCB* binding) {
                return binding->Address.endsWith(QString::fromLatin1(gate.path)) && binding->BytesRead > 0;
            });
        }, 20000);
    }
    int rows() const { return form->lvDownloads->topLevelItemCount(); }
    int FindItemByCaptionOf(const QString& name) const { return TDownloadForm::FindItemByCaption(form->lvDownloads, name); }
    QString cell(int row, int column) const { return form->lvDownloads->topLevelItem(row)->text(column); }
    QPoint rowCentre(int row) const
    {
        // visualItemRect gives viewport coordinates, which is what the tests pass on to
        // lvDownloadsContextPopup as the place of the click.
        return form->lvDownloads->visualItemRect(form->lvDownloads->topLevelItem(row)).center();
    }
    QByteArray saved(const QString& name) const
    {
        QFile file(saveFolder() + name);
        // A file that cannot be opened reads as an empty array, just as an empty file does. Where
        // a test must know that no file exists, it asks QFile::exists.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared first and so destroyed last, after the members that work on files inside it.
    QTemporaryDir folder;
    FakePlatform fake;
    // Before the server: its threads may still look at a gate until it stops.
    std::vector<std::unique_ptr<Gate>> gates;
    FaultServer server;
    // Declared before the form, whose callback appends to it, so the list outlives the window.
    QStringList cues;
    std::unique_ptr<TDownloadForm> form;
    RequestAnswerer answerer;
    // An extra step for one test, run by the answerer's hook from SetUp once the save name is
    // queued. A test that replaces answerer.onShown gets neither the queued name nor this call
    // unless it provides them itself.
    std::function<void(TDownloadRequest&)> onShown;
};

TEST_F(DownloadFormTest, SavedDownloadGetsItsRowAndItsFileByteForByte)
{
    serve("/files/report.pdf");
    download("/files/report.pdf", Button::Save);
    ASSERT_TRUE(waitForCompletions(1));
    // The whole list is compared, so a second cue for the same download would fail here too.
    EXPECT_EQ(cues, QStringList{QStringLiteral("Complete3.wav")});
    EXPECT_EQ(saved(QStringLiteral("report.pdf")), Content);
    // One title means the save dialog was opened exactly once.
    EXPECT_EQ(fake.dialogs.titles, QStringList{QStringLiteral("Сохранение")});
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, File), QStringLiteral("report.pdf"));
    EXPECT_EQ(cell(0, Status), QStringLiteral("Загрузка завершена"));
    EXPECT_EQ(cell(0, Size), fake.shell.sizeText(Content.size()));
    EXPECT_EQ(cell(0, Progress), QStringLiteral("100.0 %"));
    // State is 3 after a download that succeeded. Elsewhere in these tests it is 4 after a
    // refusal, a cancel or a failure, and below 2 while a download still runs.
    EXPECT_EQ(form->rowBinding(0)->State, 3);
    EXPECT_EQ(form->btnCancel->text(), QStringLiteral("Закрыть"));
    EXPECT_TRUE(form->isVisible());  // the hand-over showed it
}

// One locale and the text its new row must show for zero progress. `name` becomes part of the
// test's name, where gtest accepts letters, digits and underscores only. `zero` is UTF-8 and is
// converted when it is compared.
struct LocaleCase {
    const char* name;
    QLocale locale;
    const char* zero;
};

class NewRowLocaleTest : public DownloadFormTest, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(NewRowLocaleTest, NewRowShowsZeroWithTheUsersDecimalSeparator)
{
    // Set before the download, because the progress text is made when the row is, and a later
    // change would not reach the text already in the cell.
    QLocale::setDefault(GetParam().locale);
    serve("/a.zip");
    // The cells are copied while the dialog is up. By the end of the test the row is gone: Close
    // with nothing else running closes the manager, and that empties the list.
    QStringList atDialog;
    onShown = [&](TDownloadRequest&) {
        for (int column = File; column <= Elapsed; ++column)
            atDialog << cell(0, column);
    };
    download("/a.zip", Button::Close);
    ASSERT_TRUE(waitForCompletions(1));
    // A new row already has its name, its size and a zero share, while the status, speed and time
    // cells are empty. The size is known at this point although nothing has been saved.
    EXPECT_EQ(atDialog, (QStringList{QStringLiteral("a.zip"), QString(), fake.shell.sizeText(Content.size()),
                                     QString::fromUtf8(GetParam().zero), QString(), QString()}));
}

INSTANTIATE_TEST_SUITE_P(Locales, NewRowLocaleTest,
                         ::testing::Values(LocaleCase{"Russian", QLocale(QLocale::Russian, QLocale::Russia), "0,0 %"},
                                           LocaleCase{"C", QLocale::c(), "0.0 %"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadFormTest, SameNameReusesTheRowWithContinuationAndFollowsTheNewBinding)
{
    serve("/one/data.bin");
    // Only 1000 bytes, against 307207 for the first resource, so the saved content shows which of
    // the two was downloaded.
    serve("/two/data.bin", Content.left(1000));
    // Saved under another name, so that the second one is free to take the
    // same name again.
    answerer.onShown = [&](TDownloadRequest&) {
        fake.dialogs.fileNames.append(saveFolder() + QStringLiteral("first.bin"));
    };
    download("/one/data.bin", Button::Save);
    ASSERT_TRUE(waitForCompletions(1));
    // Kept for a comparison of addresses at the end; it is not dereferenced.
    TBSCB* first = form->rowBinding(0);

    QString statusAtDialog;
    int rowsAtDialog = 0;
    onShown = [&](TDownloadRequest&) {
        statusAtDialog = cell(0, Status);
        rowsAtDialog = rows();
    };
    // This replaces the hook that would have called onShown, so it makes that call itself. The
    // cells are read there because the continuation text is in the row while the dialog is open
    // and the completion text has replaced it afterwards.
    answerer.onShown = [&](TDownloadRequest& dialog) {
        fake.dialogs.fileNames.append(saveFolder() + QStringLiteral("second.bin"));
        onShown(dialog);
    };
    download("/two/data.bin", Button::Save);
    ASSERT_TRUE(waitForCompletions(2));
    EXPECT_EQ(statusAtDialog, QStringLiteral("Продолжение..."));
    EXPECT_EQ(rowsAtDialog, 1);
    ASSERT_EQ(rows(), 1);
    EXPECT_NE(form->rowBinding(0), first);
    // The binding and its row must point at each other. The form finds the row to update through
    // ItemIndex, and a wrong index would send the progress to another line.
    EXPECT_EQ(form->rowBinding(0)->ItemIndex, 0);
    // The row shows the file written, and is still found by the name it
    // was made with.
    EXPECT_EQ(cell(0, File), QStringLiteral("second.bin"));
    // The visible name and the name searched for are two things. The row now shows second.bin, but
    // a third download offered as data.bin would still find it, while one offered as second.bin
    // would not.
    EXPECT_EQ(FindItemByCaptionOf(QStringLiteral("data.bin")), 0);
    EXPECT_EQ(FindItemByCaptionOf(QStringLiteral("second.bin")), -1);
    EXPECT_EQ(saved(QStringLiteral("second.bin")), Content.left(1000));
    EXPECT_EQ(form->rowBinding(0)->FileName, QStringLiteral("second.bin"));
}

TEST_F(DownloadFormTest, NamesThatDifferInCaseGetRowsOfTheirOwn)
{
    serve("/Data.bin");
    serve("/data.bin");
    // Refused with the close box, which leaves the manager and its rows.
    download("/Data.bin", Button::CloseBox);
    ASSERT_TRUE(waitForCompletions(1));
    download("/data.bin", Button::CloseBox);
    ASSERT_TRUE(waitForCompletions(2));
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(0, File), QStringLiteral("Data.bin"));
    EXPECT_EQ(cell(1, File), QStringLiteral("data.bin"));
    // The search is exact. "data.bin" finds row 1 and not the similar name in row 0, and
    // "DATA.BIN", which matches both apart from case, finds neither.
    EXPECT_EQ(TDownloadForm::FindItemByCaption(form->lvDownloads, QStringLiteral("data.bin")), 1);
    EXPECT_EQ(TDownloadForm::FindItemByCaption(form->lvDownloads, QStringLiteral("DATA.BIN")), -1);
}

// One progress event and what the row must show after it. `speed`, `remaining` and `status` are
// passed to the handler as they stand; the three cell texts are the expected result and can differ
// from them, since not every code writes every cell.
struct ProgressCase {
    const char* name;
    quint32 code;
    quint64 progress;
    quint64 maximum;
    const char* speed;
    const char* remaining;
    const char* status;
    // The cells afterwards.
    const char* progressCell;
    const char* speedCell;
    const char* elapsedCell;
};

// One row goes through the events in order; each case sees the cells that
// the cases before it left.
TEST_F(DownloadFormTest, ProgressCellsChangeOnStatusCodesFiveAndSix)
{
    // Gives the percentages a decimal comma, as in "25,0 %".
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    serve("/p.bin");
    // A real download makes the row and its binding. The events that follow are passed to the
    // form's handler directly, so codes and sizes can be chosen freely.
    download("/p.bin", Button::Save);
    ASSERT_TRUE(waitForCompletions(1));
    TBSCB* binding = form->rowBinding(0);
    // 50 of 200 gives 25,0 %. The redirect then brings 10 of 200 with other texts, yet only the
    // status changes. The end event gives 100,0 %, keeps 1,5 kb/sec although it brings another
    // speed, and empties the time. The event without a size writes speed and time and leaves 100,0
    // %, as there is nothing to divide by. Code 0 changes the status alone.
    const ProgressCase cases[] = {
        {"downloading", BINDSTATUS_DOWNLOADINGDATA, 50, 200, "1,5 kb/sec", "00.00.07", "Загрузка", "25,0 %",
         "1,5 kb/sec", "00.00.07"},
        {"redirect leaves the numbers", BINDSTATUS_REDIRECTING, 10, 200, "x", "y", "Перенаправление", "25,0 %",
         "1,5 kb/sec", "00.00.07"},
        {"end keeps the speed and empties the time", BINDSTATUS_ENDDOWNLOADDATA, 200, 200, "0/00  кб/сек",
         "00.00.00", "Done.", "100,0 %", "1,5 kb/sec", ""},
        {"no size keeps the share", BINDSTATUS_DOWNLOADINGDATA, 0, 0, "0,0 kb/sec", "00.00.00", "Загрузка",
         "100,0 %", "0,0 kb/sec", "00.00.00"},
        {"completion text", 0, 0, 0, "", "", "Загрузка завершена", "100,0 %", "0,0 kb/sec", "00.00.00"},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.name);
        form->IEDownloadProgress(binding, c.progress, c.maximum, c.code, QString(), QString(), QString(),
                                 QString::fromUtf8(c.speed), QString::fromUtf8(c.remaining),
                                 QString::fromUtf8(c.status));
        EXPECT_EQ(cell(0, Status), QString::fromUtf8(c.status));
        EXPECT_EQ(cell(0, Progress), QString::fromUtf8(c.progressCell));
        EXPECT_EQ(cell(0, Speed), QString::fromUtf8(c.speedCell));
        EXPECT_EQ(cell(0, Elapsed), QString::fromUtf8(c.elapsedCell));
        // Never the busy indicator of an empty range: no size is an empty bar.
        EXPECT_EQ(form->ProgressBar1->minimum(), 0);
        // A maximum of 200 is taken as it is, while 0 becomes 1, which gives the range 0 to 1 with
        // the value 0. QProgressBar shows its busy animation when minimum and maximum are both 0.
        EXPECT_EQ(form->ProgressBar1->maximum(), std::max(int(c.maximum), 1));
        EXPECT_EQ(form->ProgressBar1->value(), int(c.progress));
    }
    // Sizes beyond the bar's range are scaled, not wrapped.
    form->IEDownloadProgress(binding, 3ull << 32, 4ull << 32, BINDSTATUS_DOWNLOADINGDATA, QString(), QString(),
                             QString(), QString(), QString(), QString());
    EXPECT_EQ(cell(0, Progress), QStringLiteral("75,0 %"));
    EXPECT_GT(form->ProgressBar1->maximum(), 0);
    // Both numbers were above what an int holds, so only their ratio can be checked. Three
    // quarters is tested as value * 4 == maximum * 3, in 64 bits because the products may pass the
    // int range again.
    EXPECT_EQ(qint64(form->ProgressBar1->value()) * 4, qint64(form->ProgressBar1->maximum()) * 3);
    // A binding whose row is gone moves only the bar.
    binding->ItemIndex = 5;
    // Row 5 does not exist, as the list has a single row. The handler has to notice that before it
    // touches a cell.
    form->IEDownloadProgress(binding, 1, 2, BINDSTATUS_DOWNLOADINGDATA, QString(), QString(), QString(),
                             QStringLiteral("s"), QStringLiteral("r"), QStringLiteral("gone"));
    // The empty text was written by the scaled event above. Finding it here shows that "gone" did
    // not land in row 0.
    EXPECT_EQ(cell(0, Status), QString());
    EXPECT_EQ(form->ProgressBar1->maximum(), 2);

    // Without any size the bar looks as an idle one does: empty.
    form->IEDownloadProgress(binding, 0, 0, BINDSTATUS_DOWNLOADINGDATA, QString(), QString(), QString(),
                             QString(), QString(), QString());
    // A window that has had no download serves as the model. It is never shown; grab() renders a
    // widget without that, so the two bars can be compared as images.
    TDownloadForm idle(fake.platform, folder.path(), [](const QString&) {});
    EXPECT_EQ(form->ProgressBar1->grab().toImage(), idle.ProgressBar1->grab().toImage());
}

TEST_F(DownloadFormTest, AllDoneAndTheButtonFollowTheRunningDownloads)
{
    // Before the first download nothing is running, yet AllDone is false and the button offers to
    // cancel. Both change when the running downloads have ended, not merely when there are none.
    EXPECT_FALSE(form->AllDone);
    EXPECT_EQ(form->btnCancel->text(), QStringLiteral("Отменить все"));
    Gate& slow = serveGated("/slow.bin");
    serve("/fast.bin");
    download("/slow.bin", Button::Save);
    // The slow download has to be running before the fast one starts. Otherwise the fast one could
    // end while it is the only one, and AllDone would rightly be true.
    ASSERT_TRUE(waitUntilWaiting(slow));
    download("/fast.bin", Button::Save);
    // The closed gate holds slow.bin, so this one completion can only be fast.bin.
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_FALSE(form->AllDone);
    EXPECT_EQ(form->btnCancel->text(), QStringLiteral("Отменить все"));
    slow.open = true;
    ASSERT_TRUE(waitForCompletions(2));
    EXPECT_TRUE(form->AllDone);
    EXPECT_EQ(form->btnCancel->text(), QStringLiteral("Закрыть"));
    EXPECT_EQ(saved(QStringLiteral("slow.bin")), Content);
    // Nothing runs: closing cancels nothing.
    form->btnCancelClick();
    // The same button cancels while downloads run and merely closes when none do; this flag tells
    // the two apart. Closing also hides the window and empties the list.
    EXPECT_FALSE(form->IEDownload->CancelAllRequested());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(rows(), 0);
}

TEST_F(DownloadFormTest, AutoCloseWaitsUntilNoDownloadRuns)
{
    // Ticked again, since SetUp clears it for the tests that read rows after a download.
    form->chkAutoClose->setChecked(true);
    Gate& slow = serveGated("/slow.bin");
    serve("/fast.bin");
    download("/slow.bin", Button::Save);
    ASSERT_TRUE(waitUntilWaiting(slow));
    download("/fast.bin", Button::Save);
    ASSERT_TRUE(waitForCompletions(1));
    // The first to finish closes nothing while the other runs.
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(rows(), 2);
    // Row 0 is slow.bin, the first one handed over. Its state below 2 shows that the window stayed
    // for a download that was still running.
    EXPECT_LT(form->rowBinding(0)->State, 2);
    slow.open = true;
    ASSERT_TRUE(waitForCompletions(2));
    EXPECT_FALSE(form->isVisible());
    // Closing removes the rows but not the files, which are checked next.
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(saved(QStringLiteral("slow.bin")), Content);
    EXPECT_EQ(saved(QStringLiteral("fast.bin")), Content);
}

TEST_F(DownloadFormTest, ClosingWithDownloadsRunningCancelsThem)
{
    Gate& slow = serveGated("/slow.bin");
    download("/slow.bin", Button::Save);
    ASSERT_TRUE(waitUntilWaiting(slow));
    // Taken before the window closes, because the list is empty afterwards and there is no row
    // left to ask for its binding.
    TBSCB* binding = form->rowBinding(0);
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(form->IEDownload->CancelAllRequested());
    // The cancel is requested at once, but the binding ends later, when the event loop runs. State
    // 4 can be expected only after the cue.
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_EQ(binding->State, 4);
    // What had arrived stays as a part to resume; never more.
    const QByteArray part = saved(QStringLiteral("slow.bin"));
    // The server had sent no more than 64 KiB, so the part must be shorter than the whole. The
    // prefix check rules out foreign bytes in it; an empty or missing part would pass both checks
    // as well.
    EXPECT_LT(part.size(), Content.size());
    EXPECT_TRUE(Content.startsWith(part));
}

TEST_F(DownloadFormTest, RequestCloseRefusesOnlyItsOwnDownload)
{
    Gate& slow = serveGated("/slow.bin");
    serve("/other.bin");
    download("/slow.bin", Button::Save);
    ASSERT_TRUE(waitUntilWaiting(slow));
    download("/other.bin", Button::Close);
    ASSERT_TRUE(waitForCompletions(1));
    // Row 1 is the refused download, row 0 the one still running.
    EXPECT_EQ(form->rowBinding(1)->State, 4);
    EXPECT_FALSE(QFile::exists(saveFolder() + QStringLiteral("other.bin")));
    // The manager stays, and so does the other download.
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->IEDownload->CancelAllRequested());
    EXPECT_LT(form->rowBinding(0)->State, 2);
    slow.open = true;
    ASSERT_TRUE(waitForCompletions(2));
    EXPECT_EQ(form->rowBinding(0)->State, 3);
    EXPECT_EQ(saved(QStringLiteral("slow.bin")), Content);
}

// One way to leave the request dialog, and whether it takes the manager with it. The same test
// body runs for each.
struct RefusalCase {
    const char* name;
    Button button;
    bool closesManager;  // when no other download runs
};

class RequestRefusalTest : public DownloadFormTest, public ::testing::WithParamInterface<RefusalCase> {};

// Every way out of the dialog refuses its download. "Закрыть" and Esc close
// the manager too, which empties the list, unless another download runs; the
// close box leaves it open.
TEST_P(RequestRefusalTest, RefusesTheDownloadAndClosesTheManagerOnlyWhenNothingElseRuns)
{
    const RefusalCase& c = GetParam();
    serve("/alone.bin");
    download("/alone.bin", c.button);
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_TRUE(form->IEDownload->RunningBindings().isEmpty());
    EXPECT_FALSE(QFile::exists(saveFolder() + QStringLiteral("alone.bin")));
    // No save dialog was opened: a refusal ends the download before a name is asked for.
    EXPECT_TRUE(fake.dialogs.titles.isEmpty());
    EXPECT_EQ(form->isVisible(), !c.closesManager);
    // Closing the manager empties the list. If it stays open, the refused download keeps its row,
    // and that row's binding can be checked.
    EXPECT_EQ(rows(), c.closesManager ? 0 : 1);
    if (!c.closesManager) {
        EXPECT_EQ(form->rowBinding(0)->State, 4);
    }

    // With another download running, the manager stays and the other goes on.
    form->show();
    fake.dialogs.fileNames.clear();  // the name offered to the refused dialog
    Gate& slow = serveGated("/slow.bin");
    serve("/other.bin");
    download("/slow.bin", Button::Save);
    ASSERT_TRUE(waitUntilWaiting(slow));
    download("/other.bin", c.button);
    // The count includes the refusal from the first half, so this is the second completion.
    // slow.bin is held and will be the third.
    ASSERT_TRUE(waitForCompletions(2));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(QFile::exists(saveFolder() + QStringLiteral("other.bin")));
    // The row is looked up because its place depends on the case. If the manager closed, slow.bin
    // is row 0; if it stayed, alone.bin still has row 0 and slow.bin comes after it.
    const int slowRow = FindItemByCaptionOf(QStringLiteral("slow.bin"));
    ASSERT_GE(slowRow, 0);
    EXPECT_LT(form->rowBinding(slowRow)->State, 2);
    slow.open = true;
    ASSERT_TRUE(waitForCompletions(3));
    EXPECT_EQ(saved(QStringLiteral("slow.bin")), Content);
}

INSTANTIATE_TEST_SUITE_P(Ways, RequestRefusalTest,
                         ::testing::Values(RefusalCase{"Close", Button::Close, true},
                                           RefusalCase{"Escape", Button::Escape, true},
                                           RefusalCase{"CloseBox", Button::CloseBox, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadFormTest, OfflineANewDownloadShowsTheOfflineTextAndWritesNothing)
{
    serve("/offline.bin");
    fake.urls.SetOffline(true);
    // Built by hand instead of with download(), which would queue an answer for a dialog that must
    // not appear here. The queued answer would then wait for some later dialog.
    Moniker moniker;
    moniker.address = QUrl(QString::fromLatin1(server.url("/offline.bin")));
    form->TakeOverDownload(moniker);
    EXPECT_EQ(fake.dialogs.messages, QStringList{ErrorText(INET_E_NO_SESSION)});
    EXPECT_TRUE(answerer.shown.isEmpty());
    EXPECT_EQ(rows(), 0);
    // The failed hand-over gives its cue too, although it made no row. That is why the successful
    // download below is awaited as the second completion.
    EXPECT_EQ(cues, QStringList{QStringLiteral("Complete3.wav")});
    // The refusal comes before the network: not even one request reached the server.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(QDir(saveFolder()).isEmpty());

    fake.urls.SetOffline(false);
    download("/offline.bin", Button::Save);
    ASSERT_TRUE(waitForCompletions(2));
    EXPECT_EQ(saved(QStringLiteral("offline.bin")), Content);
    // Still the one message from the offline attempt; the second download added none.
    EXPECT_EQ(fake.dialogs.messages.size(), 1);
}

// The dialog's hook posts done(0), which runs once the dialog's own loop is turning and ends it
// with QDialog's rejected result, no button pressed. The download must then end as a refused one
// does and not stay open without an answer.
TEST_F(DownloadFormTest, ADialogEndedWithoutAnAnswerRefuses)
{
    serve("/quit.bin");
    // As when the application quits the dialog's loop.
    onShown = [](TDownloadRequest& dialog) { QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(0); }); };
    Moniker moniker;  // handed over with no scripted answer
    moniker.address = QUrl(QString::fromLatin1(server.url("/quit.bin")));
    form->TakeOverDownload(moniker);
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_EQ(form->rowBinding(0)->State, 4);
    EXPECT_FALSE(QFile::exists(saveFolder() + QStringLiteral("quit.bin")));
    EXPECT_EQ(form->btnCancel->text(), QStringLiteral("Закрыть"));
}

// A new user's download folder may not exist yet: Save proposes it, the
// download makes it, and the file lands there whole.
TEST_F(DownloadFormTest, TheProposedDownloadFolderIsMadeWhenMissing)
{
    // Neither "home" nor "Downloads" exists yet, so two levels of folders have to be made.
    const QString downloads = folder.path() + QStringLiteral("/home/Downloads/");
    fake.shell.setDownloadFolder(downloads);
    form->chkAutoClose->setChecked(true);
    answerer.onShown = [&](TDownloadRequest& dialog) {
        fake.dialogs.fileNames.append(downloads + dialog.lbNameTxt->text());
    };
    serve("/setup.exe");
    download("/setup.exe", Button::Save);
    ASSERT_TRUE(waitForCompletions(1));
    // The save dialog was offered a path in a folder that was not there, and no other path.
    EXPECT_EQ(fake.dialogs.savePaths, QStringList{downloads + QStringLiteral("setup.exe")});
    QFile file(downloads + QStringLiteral("setup.exe"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE so that a failure does not print 300 KiB of bytes twice.
    EXPECT_TRUE(file.readAll() == Content);
    // A success closes the window as the box asks.
    EXPECT_FALSE(form->isVisible());
}

// A folder that cannot be made (a file is in its way): the download ends
// with the system's reason in its row, and the window stays to show it.
TEST_F(DownloadFormTest, AFolderThatCannotBeMadeEndsTheDownloadWithTheSystemsReasonInItsRow)
{
    // A plain file where the path needs a folder: making "Downloads" below it fails with ENOTDIR,
    // whatever rights the user running the test has.
    QFile blocker(folder.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Ticked so that the window has a reason to close. It must still stay, since closing would
    // empty the list and lose the row with the error.
    form->chkAutoClose->setChecked(true);
    answerer.onShown = [&](TDownloadRequest& dialog) {
        fake.dialogs.fileNames.append(blocker.fileName() + QStringLiteral("/Downloads/") + dialog.lbNameTxt->text());
    };
    serve("/report.txt");
    download("/report.txt", Button::Save);
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(rows(), 1);
    // The errno is carried through as a result code and turned back into text. The next check
    // looks for the system's own wording inside it, so a general failure text would not do.
    EXPECT_EQ(cell(0, Status), ErrorText(HResultFromErrno(ENOTDIR)));
    EXPECT_TRUE(cell(0, Status).contains(qt_error_string(ENOTDIR))) << qPrintable(cell(0, Status));
    EXPECT_EQ(form->rowBinding(0)->State, 4);

    // A later success does not close the window over it either.
    answerer.onShown = [&](TDownloadRequest& dialog) {
        fake.dialogs.fileNames.append(saveFolder() + dialog.lbNameTxt->text());
    };
    serve("/fine.txt");
    download("/fine.txt", Button::Save);
    ASSERT_TRUE(waitForCompletions(2));
    EXPECT_TRUE(form->isVisible());
    // Both rows are there, the failed one included. A close after the success would have left
    // none.
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(saved(QStringLiteral("fine.txt")) == Content);
}

TEST_F(DownloadFormTest, ContextMenuFollowsTheRowsState)
{
    // Three rows in three states: a finished text file, a finished script and a download held at
    // its gate. They keep this order, and the menu cases refer to them as 0, 1 and 2.
    serve("/notes.txt", "plain words\n");
    serve("/run.sh", "#!/bin/sh\necho hi\n");
    Gate& slow = serveGated("/big.bin");
    download("/notes.txt", Button::Save);
    ASSERT_TRUE(waitForCompletions(1));
    download("/run.sh", Button::Save);
    ASSERT_TRUE(waitForCompletions(2));
    download("/big.bin", Button::Save);
    ASSERT_TRUE(waitUntilWaiting(slow));

    struct MenuCase {
        int row;
        bool cancel;
        bool open;
        bool showInFolder;
    };
    // The finished text can be opened and shown, the finished script can only be shown, and the
    // running download can only be cancelled. Open depends on the kind of file as well as on the
    // state.
    const MenuCase cases[] = {{0, false, true, true}, {1, false, false, true}, {2, true, false, false}};
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.row);
        // Starts as true so that the false expected below must have been written by the handler.
        bool handled = true;
        form->lvDownloadsContextPopup(rowCentre(c.row), handled);
        EXPECT_FALSE(handled);
        // The tag is the row that the menu's actions work on. It survives hiding the menu, which
        // lets the tests hide it and then call a click handler for the same row.
        EXPECT_EQ(form->pmDownloadItemTag, c.row);
        EXPECT_TRUE(form->pmDownloadItem->isVisible());
        EXPECT_EQ(form->miCancel->isEnabled(), c.cancel);
        EXPECT_EQ(form->miOpen->isEnabled(), c.open);
        EXPECT_EQ(form->miShowInFolder->isEnabled(), c.showInFolder);
        form->pmDownloadItem->hide();
    }
    EXPECT_EQ(form->miShowInFolder->text(), QStringLiteral("Показать в папке"));

    // Cancel detaches the binding; the row stays and both items go grey.
    TBSCB* big = form->rowBinding(2);
    // The binding was fetched just before, because this call takes it off the row. The pointer
    // stays usable and its State is read once the cancel has gone through.
    form->miCancelClick();
    EXPECT_EQ(form->pmDownloadItemTag, -1);
    EXPECT_EQ(form->rowBinding(2), nullptr);
    // Until this cue the transfer may still be ending, so the state, the last text and the removal
    // of the partial file are checked after it.
    ASSERT_TRUE(waitForCompletions(3));
    EXPECT_EQ(big->State, 4);
    // The row still shows the cancelled download's last text; its partial
    // file is gone.
    EXPECT_EQ(cell(2, Status), ErrorText(E_ABORT));
    EXPECT_FALSE(QFile::exists(saveFolder() + QStringLiteral("big.bin")));
    bool handled = false;
    form->lvDownloadsContextPopup(rowCentre(2), handled);
    EXPECT_FALSE(form->miCancel->isEnabled());
    EXPECT_FALSE(form->miOpen->isEnabled());
    EXPECT_FALSE(form->miShowInFolder->isEnabled());
    form->pmDownloadItem->hide();

    // Open from the menu hands the finished file to the shell, and so does
    // Show in folder; a shell that cannot is reported.
    form->lvDownloadsContextPopup(rowCentre(0), handled);
    form->pmDownloadItem->hide();
    // Works on row 0, the one the menu was last opened for.
    form->miOpenClick();
    ASSERT_EQ(fake.shell.requests().size(), 1);
    EXPECT_EQ(fake.shell.requests()[0].path, saveFolder() + QStringLiteral("notes.txt"));
    form->lvDownloadsContextPopup(rowCentre(1), handled);
    form->pmDownloadItem->hide();
    // Triggered through the action itself, so the connection from the menu item to its handler is
    // tested along with the handler.
    form->miShowInFolder->trigger();
    ASSERT_EQ(fake.shell.requests().size(), 2);
    EXPECT_EQ(fake.shell.requests()[1].kind, RecordingShell::Request::Kind::ShowInFolder);
    EXPECT_EQ(fake.shell.requests()[1].path, saveFolder() + QStringLiteral("run.sh"));
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
    fake.shell.setFailOpen(true);
    form->miShowInFolder->trigger();
    // The tag is still 1, so the text names run.sh. The shell's failure is reported in a message
    // box with the full path.
    EXPECT_EQ(fake.dialogs.messages,
              QStringList{QStringLiteral("Не удалось показать файл «%1» в папке.").arg(saveFolder() + "run.sh")});
    fake.shell.setFailOpen(false);

    // From the keyboard: nothing without a selection, the selected row else,
    // also through a real context-menu event.
    form->lvDownloads->clearSelection();
    // Set to -1, the value for no row, so that a handler which picked one by mistake would be
    // noticed.
    form->pmDownloadItemTag = -1;
    // The point (-1, -1) stands for a menu asked for from the keyboard, where no mouse position
    // picks the row and the selection has to.
    form->lvDownloadsContextPopup(QPoint(-1, -1), handled);
    EXPECT_FALSE(form->pmDownloadItem->isVisible());
    EXPECT_EQ(form->pmDownloadItemTag, -1);
    form->lvDownloads->topLevelItem(1)->setSelected(true);
    // Sent to the list as a real event with the Keyboard reason. The tag must come out as 1, the
    // selected row, and not as whatever lies at (3, 3).
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(3, 3), form->lvDownloads->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(form->lvDownloads, &key);
    EXPECT_TRUE(form->pmDownloadItem->isVisible());
    EXPECT_EQ(form->pmDownloadItemTag, 1);
    form->pmDownloadItem->hide();
    // Below the last row there is none to open a menu for.
    form->pmDownloadItemTag = -1;
    // Two pixels above the viewport's lower edge, where three short rows do not reach.
    form->lvDownloadsContextPopup(QPoint(5, form->lvDownloads->viewport()->height() - 2), handled);
    EXPECT_FALSE(form->pmDownloadItem->isVisible());
    EXPECT_EQ(form->pmDownloadItemTag, -1);
}

// "Отменить" removes the partial that the download wrote, never a file that
// took its name while it ran.
TEST_F(DownloadFormTest, CancelSparesAFileThatReplacedThePartialMeanwhile)
{
    Gate& slow = serveGated("/files/big.bin");
    download("/files/big.bin", Button::Save);
    ASSERT_TRUE(waitUntilWaiting(slow));
    const QString partial = saveFolder() + QStringLiteral("big.bin");
    ASSERT_TRUE(QFile::exists(partial));
    QFile mine(saveFolder() + QStringLiteral("mine.bin"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("the user's own file");
    mine.close();
    // std::rename replaces an existing target in one step, while QFile::rename refuses to
    // overwrite. The name now leads to another file, while the download's own file, still open,
    // has lost it. Removing by name alone would delete the user's file.
    ASSERT_EQ(std::rename(QFile::encodeName(mine.fileName()).constData(), QFile::encodeName(partial).constData()), 0);
    bool handled = false;
    form->lvDownloadsContextPopup(rowCentre(0), handled);
    form->pmDownloadItem->hide();
    form->miCancelClick();
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_EQ(saved(QStringLiteral("big.bin")), QByteArray("the user's own file"));
    // Hidden files are listed as well, so any helper file left behind would show up.
    EXPECT_EQ(QDir(saveFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.bin")});
}

TEST_F(DownloadFormTest, BesideAnotherFileTheDialogAndTheRowShowTheFreeNameThatIsUsed)
{
    serve("/files/data.bin");
    QFile earlier(saveFolder() + QStringLiteral("data.bin"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier file");
    earlier.close();
    download("/files/data.bin", Button::Save);
    ASSERT_TRUE(waitForCompletions(1));
    ASSERT_EQ(answerer.shown.size(), 1);
    // The free name is settled before the dialog opens, so the user sees the name that will be
    // used. SetUp's hook saves under the name from the dialog, and the same one appears in the
    // row.
    EXPECT_EQ(answerer.shown[0].name, QStringLiteral("data (1).bin"));
    EXPECT_EQ(cell(0, File), QStringLiteral("data (1).bin"));
    EXPECT_EQ(cell(0, Status), QStringLiteral("Загрузка завершена"));
    // The suggested name was the download's own: nothing was asked.
    EXPECT_TRUE(fake.dialogs.questions.isEmpty());
    EXPECT_EQ(saved(QStringLiteral("data.bin")), QByteArray("an earlier file"));
    EXPECT_EQ(saved(QStringLiteral("data (1).bin")), Content);
}

TEST_F(DownloadFormTest, SavingOverAnotherFileAsksAndThenStartsItOver)
{
    serve("/files/data.bin");
    // Looks like a part of it, but no download left it.
    QFile other(saveFolder() + QStringLiteral("data.bin"));
    // The 5000 bytes are exactly how the resource begins. The content therefore gives no hint that
    // this is a foreign file; what is missing is a record of an unfinished download for it.
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(Content.left(5000));
    other.close();
    answerer.onShown = [&](TDownloadRequest&) {
        fake.dialogs.fileNames.append(saveFolder() + QStringLiteral("data.bin"));
    };
    fake.dialogs.answers = {Dialogs::Answer::Yes};
    download("/files/data.bin", Button::Save);
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_EQ(fake.dialogs.questions, QStringList{QStringLiteral("Файл «data.bin» уже существует.\nЗаменить его?")});
    EXPECT_EQ(cell(0, Status), QStringLiteral("Загрузка завершена"));
    EXPECT_EQ(saved(QStringLiteral("data.bin")), Content);
    // A Range header would mean that the download had been appended to the foreign file. None of
    // the requests may carry one.
    for (const FaultServer::Request& request : server.requests())
        EXPECT_FALSE(request.header("Range").has_value());
    // The name the download had reserved went back.
    EXPECT_EQ(QDir(saveFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("data.bin")});
}

TEST_F(DownloadFormTest, UnfinishedDownloadsComeFirstAndContinueWhereTheyStopped)
{
    // The reply needs the cookie, so a continuation that forgot the session would end with 403 and
    // not with the rest of the file.
    server.on("/files/big.bin", [](const FaultServer::Request& r) {
        // Only with the session of the page it came from.
        if (r.header("Cookie") != QByteArray("sid=7"))
            return FaultServer::status(403, "Forbidden", "log in");
        return FaultServer::versioned(Content, 1, FaultServer::Validator::StrongETag, r);
    });
    const QString address = QString::fromLatin1(server.url("/files/big.bin"));
    const QString partial = saveFolder() + QStringLiteral("big.bin");
    const QString gone = saveFolder() + QStringLiteral("gone.bin");
    QFile part(partial);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    // 100000 of 307207 bytes are on disk, so the first byte still needed is number 100000, counted
    // from zero.
    part.write(Content.left(100000));
    part.close();
    // The record holds the file's device and inode besides its path, so they are read from the
    // file just written. They tie the record to this very file and not to another that has taken
    // its name.
    FileSystem::Status status;
    ASSERT_EQ(fake.files.linkStatus(QFile::encodeName(partial), status), 0);
    // No file exists at this path, so its device and inode, 1 and 2, are arbitrary. Showing the
    // window must drop this record and keep the next.
    ASSERT_TRUE(fake.unfinished.put({gone, address, QString(), QStringLiteral("\"v1\""), 10, 1, 2, QString()}));
    ASSERT_TRUE(fake.unfinished.put({partial, address, QStringLiteral("http://127.0.0.1/list.html"),
                                     QStringLiteral("\"v1\""), quint64(Content.size()), status.identity.device,
                                     status.identity.inode, QString()}));
    // The view's cookie for the host; the continuation has to send it, or the handler above
    // refuses.
    fake.views.setCookieHeader(QStringLiteral("127.0.0.1"), QStringLiteral("sid=7"));

    form->show();
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, File), QStringLiteral("big.bin"));
    EXPECT_EQ(cell(0, Status), QStringLiteral("Прервано"));
    // The size cell of an interrupted download shows what has arrived, 100000 bytes, and not the
    // full size kept in the record.
    EXPECT_EQ(cell(0, Size), fake.shell.sizeText(100000));
    EXPECT_EQ(form->rowPartial(0), partial);
    // A record whose file is gone is forgotten without a word.
    EXPECT_FALSE(fake.unfinished.find(gone).has_value());
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());

    bool handled = true;
    // An unfinished row gets a menu of its own, with items to continue and to remove, in place of
    // the one for running and finished downloads.
    form->lvDownloadsContextPopup(rowCentre(0), handled);
    EXPECT_TRUE(form->pmUnfinishedItem->isVisible());
    EXPECT_FALSE(form->pmDownloadItem->isVisible());
    EXPECT_EQ(form->miContinue->text(), QStringLiteral("Продолжить"));
    EXPECT_EQ(form->miRemove->text(), QStringLiteral("Удалить из списка"));
    form->pmUnfinishedItem->hide();
    form->miContinueClick();
    ASSERT_TRUE(waitForCompletions(1));
    // No question: it goes on in its own row, as it was.
    EXPECT_TRUE(answerer.shown.isEmpty());
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, Status), QStringLiteral("Загрузка завершена"));
    EXPECT_EQ(saved(QStringLiteral("big.bin")), Content);
    const FaultServer::Request last = server.requests().last();
    // The header asks for everything from the first byte that is not on disk. If-Range carries the
    // recorded validator, so a server whose file has changed would send the whole of it, and two
    // versions would not be joined.
    EXPECT_EQ(last.header("Range"), QByteArray("bytes=100000-"));
    EXPECT_EQ(last.header("If-Range"), QByteArray("\"v1\""));
    EXPECT_EQ(last.header("Referer"), QByteArray("http://127.0.0.1/list.html"));
    // The record goes once the file is complete; otherwise it would come back as interrupted the
    // next time the list is filled.
    EXPECT_TRUE(fake.unfinished.all().isEmpty());
    EXPECT_EQ(QDir(saveFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.bin")});
}

TEST_F(DownloadFormTest, ADownloadOnSeveralConnectionsLeftWithGapsIsContinuedFromItsRowOnlyWhereItHadNoBytes)
{
    // As a killed run leaves it: the start and a range past a gap are
    // written and recorded, the rest of the file is not the resource's.
    constexpr qsizetype MiB = 1024 * 1024;
    // 12 MiB and 5 bytes, large enough for the remaining work to be shared among several
    // connections.
    const QByteArray big = Pattern(12 * MiB + 5, 8);
    server.on("/files/big.bin", [&](const FaultServer::Request& r) {
        return FaultServer::versioned(big, 1, FaultServer::Validator::StrongETag, r);
    });
    const QString address = QString::fromLatin1(server.url("/files/big.bin"));
    const QString partial = saveFolder() + QStringLiteral("big.bin");
    // The file is 9 MiB of 'x', with real content only in 0 to 1 MiB and 6 to 8 MiB. Any gap that
    // is not downloaded keeps its 'x' bytes and spoils the hash at the end.
    QByteArray left(9 * MiB, 'x');
    left.replace(0, MiB, big.left(MiB));
    left.replace(6 * MiB, 2 * MiB, big.mid(6 * MiB, 2 * MiB));
    QFile part(partial);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write(left);
    part.close();
    FileSystem::Status status;
    ASSERT_EQ(fake.files.linkStatus(QFile::encodeName(partial), status), 0);
    // Each pair is a start and an end, with the end excluded: 1 MiB plus 2 MiB makes the 3 MiB the
    // row has to show. The file's own length of 9 MiB would be the wrong figure.
    const FileWriter::Ranges held{{0, MiB}, {6 * MiB, 8 * MiB}};
    ASSERT_TRUE(fake.unfinished.put({partial, address, QString(), QStringLiteral("\"v1\""), quint64(big.size()),
                                     status.identity.device, status.identity.inode, RecordedRangesText(held)}));

    // The row counts every recorded byte, not only those from the start.
    form->show();
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, Status), QStringLiteral("Прервано"));
    EXPECT_EQ(cell(0, Size), fake.shell.sizeText(3 * MiB));
    bool handled = true;
    form->lvDownloadsContextPopup(rowCentre(0), handled);
    form->pmUnfinishedItem->hide();
    form->miContinueClick();
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_EQ(cell(0, Status), QStringLiteral("Загрузка завершена"));
    // Hashes are compared because a failure would otherwise print 12 MiB of bytes.
    EXPECT_EQ(Sha256(saved(QStringLiteral("big.bin"))), Sha256(big));
    const QList<FaultServer::Request> requests = server.requests();
    // More than one request means that the rest was indeed shared out.
    ASSERT_GT(requests.size(), 1);
    // 1048576 is 1 MiB, the start of the first gap.
    EXPECT_EQ(requests.first().header("Range"), QByteArray("bytes=1048576-"));
    EXPECT_EQ(requests.first().header("If-Range"), QByteArray("\"v1\""));
    // The first request is left out because its range has no end and so nominally runs across the
    // bytes already held at 6 MiB. The others must stay clear of both recorded ranges.
    for (const FaultServer::Request& request : requests.mid(1))
        EXPECT_FALSE(request.asksAnyOf(held)) << request.header("Range").value_or("none").constData();
    EXPECT_TRUE(fake.unfinished.all().isEmpty());
    // No disk space stays set aside past the file's end (where the file
    // system sets any aside at all).
    struct stat written {};
    ASSERT_EQ(::stat(QFile::encodeName(partial).constData(), &written), 0);
    // st_blocks counts units of 512 bytes. One MiB on top of the size leaves room for the file
    // system's own rounding, but not for a large reserve.
    EXPECT_LE(qint64(written.st_blocks) * 512, big.size() + MiB);
}

TEST_F(DownloadFormTest, AFailedDownloadIsContinuedFromItsRow)
{
    // The user continues it: nothing continues it by itself.
    form->AutoResumeTries = 0;
    // exchange(false) returns the old value, so exactly one request sees true and gets cut. The
    // requests after it receive the full reply, even if several arrive together.
    std::atomic<bool> cut{true};
    server.on("/files/cut.bin", [&](const FaultServer::Request& r) {
        FaultServer::Reply reply = FaultServer::versioned(Content, 1, FaultServer::Validator::StrongETag, r);
        if (cut.exchange(false))
            reply.dropAfter = 100000;
        return reply;
    });
    download("/files/cut.bin", Button::Save);
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_EQ(cell(0, Status), ErrorText(INET_E_DOWNLOAD_FAILURE));
    // rowPartial names the file that the row can continue. It is set after a failure just as it is
    // for a download found in the store.
    EXPECT_EQ(form->rowPartial(0), saveFolder() + QStringLiteral("cut.bin"));
    bool handled = false;
    form->lvDownloadsContextPopup(rowCentre(0), handled);
    EXPECT_TRUE(form->pmUnfinishedItem->isVisible());
    EXPECT_FALSE(form->pmDownloadItem->isVisible());
    form->pmUnfinishedItem->hide();
    form->miContinueClick();
    ASSERT_TRUE(waitForCompletions(2));
    ASSERT_EQ(rows(), 1);
    // One dialog in all, the one from the start. Continuing asks nothing again and goes on in the
    // same row.
    EXPECT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(cell(0, Status), QStringLiteral("Загрузка завершена"));
    EXPECT_EQ(saved(QStringLiteral("cut.bin")), Content);
    EXPECT_EQ(server.requests().last().header("Range"), QByteArray("bytes=100000-"));
}

// The answers of a resource with a strong validator: the first drops the
// connection at 40 %, the later ones are `later` (each request counts).
void ServeDroppedThen(FaultServer& server, std::function<FaultServer::Reply(int, const FaultServer::Request&)> later)
{
    // The count is shared through a pointer because the handler outlives this function. It is
    // atomic since replies may be made on more than one server thread.
    auto count = std::make_shared<std::atomic<int>>(0);
    server.on("/files/cut.bin", [count, later](const FaultServer::Request& r) {
        // The index before the increment: the first request gets 0 and is dropped, and the first
        // continuation reaches `later` as 1.
        const int index = (*count)++;
        if (index > 0)
            return later(index, r);
        FaultServer::Reply reply = FaultServer::versioned(Content, 1, FaultServer::Validator::StrongETag, r);
        // 307207 * 2 / 5 is 122882 in whole numbers, multiplied first so that little is lost to
        // rounding. The continuation has to ask for bytes from 122882 on.
        reply.dropAfter = Content.size() * 2 / 5;
        return reply;
    });
}

TEST_F(DownloadFormTest, ADroppedDownloadIsContinuedByItselfAndCompletesOnce)
{
    ServeDroppedThen(server, [](int, const FaultServer::Request& r) {
        return FaultServer::versioned(Content, 1, FaultServer::Validator::StrongETag, r);
    });
    download("/files/cut.bin", Button::Save);
    // The row says that one second is left before try 1 of 5. Seeing this text proves that the
    // drop led to a wait and not to an end.
    ASSERT_TRUE(waitUntil([&] { return rows() == 1 && cell(0, Status) == AutoResume::WaitText(1, 1, 5); }, 20000));
    // Waiting counts as running: nothing of the completion has happened.
    EXPECT_TRUE(cues.isEmpty());
    EXPECT_FALSE(form->AllDone);
    ASSERT_TRUE(waitForCompletions(1));
    // A short pause in which a second cue for the same download could still arrive; the exact
    // count is checked after it.
    QTest::qWait(50);
    EXPECT_EQ(cues.size(), 1);
    EXPECT_TRUE(form->AllDone);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(cell(0, Status), QStringLiteral("Загрузка завершена"));
    EXPECT_EQ(saved(QStringLiteral("cut.bin")), Content);
    const QList<FaultServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    // Worked out with the same expression as the drop, so the two stay equal if Content changes
    // its size.
    EXPECT_EQ(requests[1].header("Range"), "bytes=" + QByteArray::number(Content.size() * 2 / 5) + '-');
    EXPECT_EQ(requests[1].header("If-Range"), FaultServer::validatorOf(1, FaultServer::Validator::StrongETag));
}

TEST_F(DownloadFormTest, PermanentAnswersAndLongRetryAftersAreNotRetried)
{
    // What the server answers to the first continuation. A Retry-After of 121 seconds ends the
    // download, whereas the 3 seconds in the next test are waited for.
    struct Case {
        const char* name;
        FaultServer::Reply reply;  // to the continuation
    };
    const Case cases[] = {
        {"NotFound", FaultServer::status(404, "Not Found", "gone")},
        {"Forbidden", FaultServer::status(403, "Forbidden", "no")},
        {"RetryAfterTooLong", FaultServer::status(503, "Service Unavailable", "later", "Retry-After: 121\r\n")},
    };
    int completions = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing empties the list, so the row of the case before cannot be reused by the same
        // file name.
        form->close();
        QFile::remove(saveFolder() + QStringLiteral("cut.bin"));
        // The result is dropped on purpose: in the first case there is no record to remove yet.
        // With the file or its record left over, cut.bin would not be a fresh download.
        static_cast<void>(fake.unfinished.remove(saveFolder() + QStringLiteral("cut.bin")));
        // A server for each case, so that its request count begins at zero.
        FaultServer local;
        ServeDroppedThen(local, [reply = c.reply](int, const FaultServer::Request&) { return reply; });
        answerer.answer(Button::Save);
        Moniker moniker;
        moniker.address = QUrl(QString::fromLatin1(local.url("/files/cut.bin")));
        form->TakeOverDownload(moniker);
        // The drop is retried once; that answer ends it for good.
        ASSERT_TRUE(waitForCompletions(++completions));
        // Long enough for another try to show itself as a third request if one had been scheduled.
        QTest::qWait(2500);
        // The dropped request and one retry, nothing further.
        EXPECT_EQ(local.requests().size(), 2);
        EXPECT_EQ(cues.size(), completions);
        EXPECT_TRUE(form->AllDone);
        // What the first attempt wrote stays to be continued by the user.
        EXPECT_EQ(form->rowPartial(0), saveFolder() + QStringLiteral("cut.bin"));
    }
}

TEST_F(DownloadFormTest, RetryAfterIsWaitedForAndCancelStopsTheWait)
{
    ServeDroppedThen(server, [](int, const FaultServer::Request&) {
        return FaultServer::status(503, "Service Unavailable", "busy", "Retry-After: 3\r\n");
    });
    download("/files/cut.bin", Button::Save);
    // The drop waits 1 s; the 503 asks for 3.
    ASSERT_TRUE(waitUntil([&] { return rows() == 1 && cell(0, Status) == AutoResume::WaitText(3, 2, 5); }, 20000));
    // The text counts down, from 3 seconds to 2, while the try stays at 2 of 5. The row is
    // rewritten during the wait and not just at its start.
    ASSERT_TRUE(waitUntil([&] { return cell(0, Status) == AutoResume::WaitText(2, 2, 5); }, 5000));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(cues.isEmpty());
    bool handled = false;
    form->lvDownloadsContextPopup(rowCentre(0), handled);
    // A waiting download gets the menu of a running one, so it can be cancelled although no
    // connection is open.
    ASSERT_TRUE(form->pmDownloadItem->isVisible());
    EXPECT_TRUE(form->miCancel->isEnabled());
    form->pmDownloadItem->hide();
    form->miCancelClick();
    // Checked without a wait: no transfer has to end, so the row, the cue and AllDone follow
    // within the click.
    EXPECT_EQ(cell(0, Status), QStringLiteral("Отменено"));
    EXPECT_EQ(cues.size(), 1);
    EXPECT_TRUE(form->AllDone);
    // Goes past the 3 seconds asked for. If the wait were still running, a third request would
    // have arrived by now.
    QTest::qWait(3000);
    EXPECT_EQ(server.requests().size(), 2);
    // The partial stays for "Продолжить".
    EXPECT_EQ(form->rowPartial(0), saveFolder() + QStringLiteral("cut.bin"));
}

TEST_F(DownloadFormTest, TheRowMenusChooseTheConnectionsAndTheKeyStoreKeepsThem)
{
    const QString key = QStringLiteral("SOFTWARE\\Veltrane\\Downloads");
    // Returns the number behind the ticked menu choice, or 0 if none is ticked. The window is a
    // parameter because the test compares several.
    const auto checked = [](const TDownloadForm& window) {
        for (QAction* choice : window.miConnections->actions()) {
            if (choice->isChecked())
                return choice->data().toInt();
        }
        return 0;
    };
    EXPECT_TRUE(form->pmDownloadItem->actions().contains(form->miConnections->menuAction()));
    // Both row menus hold the same submenu, so there is one set of ticks and the two cannot
    // disagree.
    EXPECT_TRUE(form->pmUnfinishedItem->actions().contains(form->miConnections->menuAction()));
    EXPECT_EQ(form->IEDownload->Connections, 4);
    EXPECT_EQ(checked(*form), 4);
    // The choice is found by its data and not by its text or position, and triggered as a click
    // would be.
    for (QAction* choice : form->miConnections->actions()) {
        if (choice->data().toInt() == 2)
            choice->trigger();
    }
    EXPECT_EQ(form->IEDownload->Connections, 2);
    KeyStore::Data kept;
    ASSERT_TRUE(fake.keys.readValue(KeyStore::Root::CurrentUser, key, QStringLiteral("Connections"), &kept).isOk());
    // The value must have been stored as a 32-bit number. std::get throws for another type, which
    // would fail the test.
    EXPECT_EQ(std::get<quint32>(kept), 2u);
    {
        // A second window on the same key store starts with the saved number, in the service and
        // in the menu's tick.
        TDownloadForm again(fake.platform, folder.path(), [](const QString&) {});
        EXPECT_EQ(again.IEDownload->Connections, 2);
        EXPECT_EQ(checked(again), 2);
    }
    // A number outside 1 to 16 is not taken from the store.
    ASSERT_TRUE(fake.keys.writeValue(KeyStore::Root::CurrentUser, key, QStringLiteral("Connections"), quint32(99)).isOk());
    TDownloadForm third(fake.platform, folder.path(), [](const QString&) {});
    // 99 was stored successfully but is ignored on reading, and the starting value of 4 applies
    // again.
    EXPECT_EQ(third.IEDownload->Connections, 4);
}

TEST_F(DownloadFormTest, RemovingAnUnfinishedDownloadFromTheListKeepsItsFileAndTheRowsBelow)
{
    Gate& slow = serveGated("/running.bin");
    const QString first = saveFolder() + QStringLiteral("first.bin");
    const QString second = saveFolder() + QStringLiteral("second.bin");
    // Two short files with matching records, as interrupted downloads would leave them. The device
    // and inode come from the files themselves so that the form accepts both.
    for (const QString& path : {first, second}) {
        QFile part(path);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write("part");
        part.close();
        FileSystem::Status status;
        ASSERT_EQ(fake.files.linkStatus(QFile::encodeName(path), status), 0);
        ASSERT_TRUE(fake.unfinished.put({path, QStringLiteral("http://127.0.0.1/x"), QString(), QStringLiteral("\"x\""),
                                         10, status.identity.device, status.identity.inode, QString()}));
    }
    download("/running.bin", Button::Save);
    ASSERT_TRUE(waitUntilWaiting(slow));
    // The interrupted downloads take rows 0 and 1, and the new one goes below them as row 2.
    ASSERT_EQ(rows(), 3);
    TBSCB* running = form->rowBinding(2);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->ItemIndex, 2);

    bool handled = false;
    form->lvDownloadsContextPopup(rowCentre(0), handled);
    form->pmUnfinishedItem->hide();
    form->miRemoveClick();
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(0, File), QStringLiteral("second.bin"));
    EXPECT_EQ(form->rowBinding(1), running);
    // Taking out row 0 moves the running download from row 2 to row 1, and its ItemIndex has to
    // move with it. With the old index its progress would go to a row that no longer exists.
    EXPECT_EQ(running->ItemIndex, 1);
    EXPECT_FALSE(fake.unfinished.find(first).has_value());
    EXPECT_TRUE(fake.unfinished.find(second).has_value());
    // Removing concerns the list and the record; the file stays on disk.
    EXPECT_EQ(saved(QStringLiteral("first.bin")), QByteArray("part"));

    slow.open = true;
    ASSERT_TRUE(waitForCompletions(1));
    // The end arrives after the row has moved and must be written to row 1. Row 0 keeps its
    // interrupted text.
    EXPECT_EQ(cell(1, Status), QStringLiteral("Загрузка завершена"));
    EXPECT_EQ(cell(0, Status), QStringLiteral("Прервано"));
}

TEST_F(DownloadFormTest, AnUnfinishedDownloadTheStoreCannotForgetStaysInTheListAndSaysWhy)
{
    const QString partial = saveFolder() + QStringLiteral("kept.bin");
    QFile part(partial);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("part");
    part.close();
    FileSystem::Status status;
    ASSERT_EQ(fake.files.linkStatus(QFile::encodeName(partial), status), 0);
    ASSERT_TRUE(fake.unfinished.put({partial, QStringLiteral("http://127.0.0.1/x"), QString(), QStringLiteral("\"x\""),
                                     10, status.identity.device, status.identity.inode, QString()}));
    form->show();
    ASSERT_EQ(rows(), 1);

    // From here the store refuses changes, so the record cannot be dropped. Taking the row away
    // regardless would bring it back the next time the list is filled.
    fake.unfinished.setFailWrites(true);
    bool handled = false;
    form->lvDownloadsContextPopup(rowCentre(0), handled);
    form->pmUnfinishedItem->hide();
    form->miRemoveClick();
    ASSERT_EQ(rows(), 1);
    EXPECT_FALSE(fake.unfinished.lastError().isEmpty());
    // The status cell shows the store's own error text, and the row keeps its partial file so that
    // the user can try again.
    EXPECT_EQ(cell(0, Status), fake.unfinished.lastError());
    EXPECT_EQ(form->rowPartial(0), partial);

    fake.unfinished.setFailWrites(false);
    // The same action on the same row goes through once the store accepts changes.
    form->lvDownloadsContextPopup(rowCentre(0), handled);
    form->pmUnfinishedItem->hide();
    form->miRemoveClick();
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(fake.unfinished.all().isEmpty());
    EXPECT_EQ(saved(QStringLiteral("kept.bin")), QByteArray("part"));
}

bool IsPrivate(const QString& folder)
{
    struct stat info {};
    // lstat looks at the name itself, so a link to a folder does not count as a folder. cleanPath
    // takes off the closing slash first, because with it the system would follow the link. The
    // owner must be the effective user and the rights exactly 0700; a folder with fewer rights
    // fails as well.
    return ::lstat(QFile::encodeName(QDir::cleanPath(folder)).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

TEST_F(DownloadFormTest, OpenWritesIntoAPrivateFolderAndHandsTheFileToTheShell)
{
    serve("/notes.txt", "plain words\n");
    download("/notes.txt", Button::Open);
    ASSERT_TRUE(waitForCompletions(1));
    // The folder is asked for after the download and must be the one that was used: the path given
    // to the shell is compared with it below.
    const QString folder = form->GetTempDir();
    EXPECT_TRUE(folder.startsWith(tempFolder()));
    EXPECT_TRUE(IsPrivate(folder));
    ASSERT_EQ(fake.shell.requests().size(), 1);
    const QString path = fake.shell.requests()[0].path;
    EXPECT_EQ(path, folder + QStringLiteral("notes.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("plain words\n"));
    // None of the three execute bits may be set on a file that goes to the shell.
    EXPECT_EQ(file.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther), 0);
    EXPECT_TRUE(fake.dialogs.titles.isEmpty());  // no save dialog
}

TEST_F(DownloadFormTest, ProgramsAreNeverOpenedByNameOrByContent)
{
    // Two programs that are recognised in different ways. tool.SH is caught by its name, in spite
    // of the capitals, while readme.txt has a harmless name and begins with a script's first line.
    serve("/tool.SH", "#!/bin/sh\necho hi\n");
    serve("/readme.txt", "#!/bin/sh\nrm -rf ~\n");
    download("/tool.SH", Button::Close);
    ASSERT_TRUE(waitForCompletions(1));
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_FALSE(answerer.shown[0].openEnabled);

    download("/readme.txt", Button::Open);
    ASSERT_TRUE(waitForCompletions(2));
    // The dialog comes before the content is known, so Open is offered for the .txt name. The
    // finished file is examined afterwards; the shell gets no request and a message says that it
    // is a program.
    EXPECT_TRUE(answerer.shown[1].openEnabled);
    EXPECT_TRUE(fake.shell.requests().isEmpty());
    ASSERT_EQ(fake.dialogs.messages.size(), 1);
    EXPECT_TRUE(fake.dialogs.messages[0].contains(QStringLiteral("программа")));
}

// The row and the download stay as they are; the box says why, in the
// system's words.
TEST_F(DownloadFormTest, AFinishedFileTheShellCannotOpenShowsTheSystemsReason)
{
    serve("/notes.txt", "plain words\n");
    fake.shell.setFailOpen(true);
    fake.shell.setOpenFileError(QStringLiteral("xdg-open: Нет такого файла или каталога"));
    download("/notes.txt", Button::Open);
    ASSERT_TRUE(waitForCompletions(1));
    ASSERT_EQ(fake.shell.requests().size(), 1);
    EXPECT_EQ(fake.dialogs.messages, QStringList{"xdg-open: Нет такого файла или каталога"});
    ASSERT_EQ(rows(), 1);
    // The download itself succeeded, and a failure to open its file does not turn that into an
    // error.
    EXPECT_EQ(form->rowBinding(0)->State, 3);
    EXPECT_EQ(cell(0, Status), QStringLiteral("Загрузка завершена"));

    // The same from the row's menu.
    bool handled = false;
    form->lvDownloadsContextPopup(rowCentre(0), handled);
    form->pmDownloadItem->hide();
    form->miOpenClick();
    // A second request and a second message: the menu tries again and does not remember the
    // earlier failure.
    EXPECT_EQ(fake.shell.requests().size(), 2);
    EXPECT_EQ(fake.dialogs.messages.size(), 2);
    EXPECT_EQ(fake.dialogs.messages.last(), QStringLiteral("xdg-open: Нет такого файла или каталога"));
}

TEST_F(DownloadFormTest, AFailedDownloadIsNotOpened)
{
    server.on("/missing.txt", [](const FaultServer::Request&) { return FaultServer::status(404, "Not Found", "no"); });
    download("/missing.txt", Button::Open);
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_EQ(form->rowBinding(0)->State, 4);
    // The page sent with the 404 is not taken for the file that was to be opened.
    EXPECT_TRUE(fake.shell.requests().isEmpty());
}

struct PlantCase {
    const char* name;
    // Puts something under the folder's usual name; `other` is a folder elsewhere.
    std::function<void(const QString& usual, const QString& other)> plant;
};

class PrivateFolderTest : public DownloadFormTest, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(PrivateFolderTest, APlantedNameIsNeverUsed)
{
    // Built as the form builds it, from a prefix and the effective user's number. It has no
    // closing slash, so it can be compared with a cleaned path.
    const QString usual = tempFolder() + QStringLiteral("veltrane-%1").arg(::geteuid());
    const QString other = folder.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(other);
    // Runs before the first call of GetTempDir, which is when the name is examined.
    GetParam().plant(usual, other);
    const QString chosen = form->GetTempDir();
    ASSERT_FALSE(chosen.isEmpty());
    EXPECT_NE(QDir::cleanPath(chosen), usual);
    EXPECT_TRUE(chosen.startsWith(tempFolder()));
    EXPECT_TRUE(IsPrivate(chosen));
    EXPECT_EQ(form->GetTempDir(), chosen);  // the same folder for the whole run
    // Nothing was written through a planted link into the folder it leads to.
    EXPECT_TRUE(QDir(other).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PrivateFolderTest,
    ::testing::Values(
        PlantCase{"LinkToAFolder", [](const QString& usual, const QString& other) { QFile::link(other, usual); }},
        PlantCase{"DanglingLink",
                  [](const QString& usual, const QString& other) { QFile::link(other + "/nothing", usual); }},
        PlantCase{"OpenFolder",
                  [](const QString& usual, const QString&) {
                      // mkdir is subject to the process's umask, so the rights are set by chmod
                      // afterwards. That makes the folder open to everyone, whatever the umask is.
                      QDir().mkdir(usual);
                      ::chmod(QFile::encodeName(usual).constData(), 0777);
                  }},
        PlantCase{"File",
                  [](const QString& usual, const QString&) {
                      QFile file(usual);
                      // ASSERT_TRUE leaves only this lambda when it fails. It can be used here
                      // because the lambda returns nothing.
                      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadFormTest, TheUsualPrivateFolderIsReused)
{
    const QString usual = tempFolder() + QStringLiteral("veltrane-%1/").arg(::geteuid());
    EXPECT_EQ(form->GetTempDir(), usual);
    EXPECT_TRUE(IsPrivate(usual));
    // A second window finds the folder that the first one made. It belongs to this user with the
    // rights 0700, so it is taken again and no new name is chosen.
    TDownloadForm second(fake.platform, folder.path(), [](const QString&) {});
    EXPECT_EQ(second.GetTempDir(), usual);
}

} // namespace

namespace {

// The window that is active instead of the manager, as the main window is
// while a page is read.
void activateAnotherWindow(QWidget& other, TDownloadForm& form)
{
    other.resize(200, 100);
    other.show();
    // The tests of a run share one X server, where another test's window can
    // take the focus meanwhile: asked again until it holds.
    waitUntil([&] {
        // Activation is asked for only while it is missing, and the wait needs both halves: this
        // window active and the manager not.
        if (!other.isActiveWindow())
            other.activateWindow();
        return other.isActiveWindow() && !form.isActiveWindow();
    }, 5000);
}

} // namespace

TEST_F(DownloadFormTest, TheDesktopIsToldOfEndsOnlyWhileTheManagerIsNotActive)
{
    // A failure ends for good at once.
    form->AutoResumeTries = 0;
    // Each download ends only once the windows are as its case wants them.
    Gate& done = serveGated("/done.pdf");
    // Made by hand because serveGated offers no way to drop the connection. This reply sends 500
    // bytes, waits for the gate and breaks off after 1000, so the failure comes when the test
    // wants it.
    gates.push_back(std::make_unique<Gate>());
    Gate& broken = *gates.back();
    server.on("/broken.bin", [&broken](const FaultServer::Request& r) {
        FaultServer::Reply reply = FaultServer::file(Content, r);
        reply.holdAfter = 500;
        reply.holdUntil = &broken.open;
        reply.dropAfter = 1000;
        return reply;
    });
    serve("/refused.bin");
    QWidget mainWindow;
    // The four cases differ in how the download ends and in which window is active. Cases one and
    // three are the same download, so the difference between them comes from the manager being
    // active.
    const struct {
        const char* path;
        Gate* gate;
        Button button;
        bool managerActive;
        QString status;  // the notification's text; empty: none
    } cases[] = {
        {"/done.pdf", &done, Button::Save, false, QStringLiteral("Загрузка завершена")},
        {"/broken.bin", &broken, Button::Save, false, ErrorText(INET_E_DOWNLOAD_FAILURE)},
        {"/done.pdf", &done, Button::Save, true, QString()},
        {"/refused.bin", nullptr, Button::Close, false, QString()},  // refused in its dialog: nothing to tell
    };
    int completions = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        fake.notifications.shown.clear();
        // Closed again for each case, because /done.pdf is used twice and its gate is open after
        // the first time.
        if (c.gate)
            c.gate->open = false;
        answerer.onShown = [&](TDownloadRequest& dialog) {
            fake.dialogs.fileNames.append(saveFolder() + dialog.lbNameTxt->text());
            // The dialog goes, then the download runs in the background.
            QTimer::singleShot(0, &mainWindow, [&] {
                // Runs from the event loop after the hook has returned. The gate opens last, once
                // the wanted window is active, so the download cannot end while the focus is still
                // changing.
                if (c.managerActive) {
                    waitUntil([&] {
                        if (!form->isActiveWindow())
                            form->activateWindow();
                        return form->isActiveWindow();
                    }, 5000);
                } else {
                    activateAnotherWindow(mainWindow, *form);
                }
                if (c.gate)
                    c.gate->open = true;
            });
        };
        download(c.path, c.button);
        ASSERT_TRUE(waitForCompletions(++completions));
        // Gives a notification that should not come the time to appear.
        QTest::qWait(50);
        if (c.status.isEmpty()) {
            EXPECT_TRUE(fake.notifications.shown.isEmpty());
            continue;
        }
        ASSERT_EQ(fake.notifications.shown.size(), 1);
        // The title is the file's name, which is the path without its leading slash.
        EXPECT_EQ(fake.notifications.shown[0].title, QString::fromLatin1(c.path).mid(1));
        EXPECT_EQ(fake.notifications.shown[0].text, c.status);
        EXPECT_EQ(cell(rows() - 1, Status), c.status);
    }

    // A click on a notification shows the manager.
    form->hide();
    serve("/later.zip");
    answerer.onShown = [&](TDownloadRequest& dialog) {
        fake.dialogs.fileNames.append(saveFolder() + dialog.lbNameTxt->text());
        QTimer::singleShot(0, &mainWindow, [&] { activateAnotherWindow(mainWindow, *form); });
    };
    download("/later.zip", Button::Save);
    ASSERT_TRUE(waitForCompletions(++completions));
    // The hand-over showed the window again, so it is hidden once more. Otherwise the click would
    // have nothing to prove.
    form->hide();
    ASSERT_EQ(fake.notifications.shown.size(), 1);
    fake.notifications.shown[0].activated();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(waitUntil([&] { return form->isActiveWindow(); }, 5000));
}

TEST_F(DownloadFormTest, ANotificationsClickShowsTheEndedRowOrItsFolderOnceTheListWasCleared)
{
    serve("/done.pdf");
    QWidget mainWindow;
    answerer.onShown = [&](TDownloadRequest& dialog) {
        fake.dialogs.fileNames.append(saveFolder() + dialog.lbNameTxt->text());
        QTimer::singleShot(0, &mainWindow, [&] { activateAnotherWindow(mainWindow, *form); });
    };
    download("/done.pdf", Button::Save);
    ASSERT_TRUE(waitForCompletions(1));
    ASSERT_EQ(fake.notifications.shown.size(), 1);
    // With no current row, the one found after the click must have been set by the click.
    form->lvDownloads->setCurrentItem(nullptr);
    form->hide();
    fake.notifications.shown[0].activated();
    EXPECT_TRUE(form->isVisible());
    ASSERT_NE(form->lvDownloads->currentItem(), nullptr);
    EXPECT_EQ(form->lvDownloads->indexOfTopLevelItem(form->lvDownloads->currentItem()), rows() - 1);
    EXPECT_EQ(cell(rows() - 1, Status), QStringLiteral("Загрузка завершена"));
    // As long as the row exists, the click leads to it and the file manager is not involved.
    EXPECT_TRUE(fake.shell.requests().isEmpty());

    // Closing the window clears the list: the click shows the file in its folder.
    form->close();
    ASSERT_EQ(rows(), 0);
    fake.notifications.shown[0].activated();
    // With its list empty, the window has nothing to show for this download and stays hidden. The
    // path comes from the notification's own callback, since no row holds it any more.
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(fake.shell.requests().size(), 1);
    EXPECT_EQ(fake.shell.requests()[0].kind, RecordingShell::Request::Kind::ShowInFolder);
    EXPECT_EQ(fake.shell.requests()[0].path, saveFolder() + QStringLiteral("done.pdf"));
}

TEST_F(DownloadFormTest, ADownloadFinishedBehindTheMainWindowReachesTheDesktopsNotificationService)
{
    // A session bus of its own, so that the desktop's real notifications are neither used nor
    // disturbed. Where none can be started, the test is skipped and not failed.
    PrivateBus bus;
    if (!bus.started())
        GTEST_SKIP() << "no private D-Bus session bus: " << bus.reason().toStdString();
    FakeNotificationService service(bus.connect(QStringLiteral("notifications")));
    ASSERT_TRUE(service.registered());
    DBusNotifications notifications(bus.address());
    // The fake platform with one part exchanged: notifications go over the bus, the rest stays as
    // in the other tests.
    Platform platform = fake.with({.notifications = &notifications});
    // Takes the place of the window from SetUp, which has the fake notifications. The box has to
    // be cleared again because this is a new window.
    form = std::make_unique<TDownloadForm>(platform, folder.path(), [this](const QString& cue) { cues.append(cue); });
    form->chkAutoClose->setChecked(false);

    // The name is percent-encoded UTF-8 in the address and must reach the notification as readable
    // Cyrillic text.
    const QByteArray path = "/%D0%BE%D1%82%D1%87%D1%91%D1%82%20%D0%B7%D0%B0%20%D0%B3%D0%BE%D0%B4.pdf";
    serve(path);
    QWidget mainWindow;
    answerer.onShown = [&](TDownloadRequest& dialog) {
        fake.dialogs.fileNames.append(saveFolder() + dialog.lbNameTxt->text());
        QTimer::singleShot(0, &mainWindow, [&] { activateAnotherWindow(mainWindow, *form); });
    };
    answerer.answer(Button::Save);
    Moniker moniker;
    moniker.address = QUrl(QString::fromLatin1(server.url(path)));
    form->TakeOverDownload(moniker);
    ASSERT_TRUE(waitForCompletions(1));
    // The call crosses the bus to the service, so it can arrive some time after the cue.
    ASSERT_TRUE(waitUntil([&] { return !service.calls.isEmpty(); }, 5000));
    EXPECT_EQ(service.calls[0].summary, QStringLiteral("отчёт за год.pdf"));
    EXPECT_EQ(service.calls[0].body, QStringLiteral("Загрузка завершена"));

    // Its click brings the manager back.
    form->hide();
    service.click(service.calls[0].id);
    EXPECT_TRUE(waitUntil([&] { return form->isVisible(); }, 5000));
    // The window uses `platform` and `notifications`, which are locals of this test. It has to go
    // before they do, and TearDown would be too late.
    form.reset();
}

// Another file took the name that a download was to write, after its save
// dialog: the download takes the next free name, and its row, its
// notification and its completion show that file; the other file stays.
TEST_F(DownloadFormTest, ANameTakenAfterTheDialogGivesTheNextFreeNameThatTheRowAndTheNotificationShow)
{
    serve("/files/data.bin");
    // Chosen in the save dialog in place of data.bin, the name first reserved.
    const QString taken = saveFolder() + QStringLiteral("race.bin");
    // Keeps the other program's hold on the file for as long as the pointer is set.
    std::unique_ptr<LockHolder> program;
    // Puts another program's file, held, at the name.
    const auto anotherProgramTakesIt = [&] {
        QFile other(taken);
        if (!other.open(QIODevice::WriteOnly))
            return;
        other.write("another program's file");
        other.close();
        // The file is written and closed first and held afterwards, so the download finds an
        // existing file that somebody else is using.
        program = std::make_unique<LockHolder>(taken);
        EXPECT_TRUE(program->held());
    };
    // Moves a file of another program over the reserved one.
    const auto anotherFileReplacesIt = [&] {
        QFile other(saveFolder() + QStringLiteral("other"));
        if (!other.open(QIODevice::WriteOnly))
            return;
        other.write("another program's file");
        other.close();
        // The replacement is made under another name and then moved over the reserved one. The
        // name exists throughout, but it leads to a different file afterwards.
        std::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(taken).constData());
    };
    // The form's own handler, which runs the dialogs. The test wraps it below and still has to
    // call it, or no name would be chosen.
    const auto original = form->IEDownload->OnBinding;
    struct RaceCase {
        const char* name;
        bool afterTheDialog;  // else after the claim, before the first byte
        std::function<void()> meanwhile;
    };
    const RaceCase cases[] = {
        {"held by another program after the dialog", true, anotherProgramTakesIt},
        {"replaced by another file before the first byte", false, anotherFileReplacesIt},
    };
    QWidget mainWindow;
    int completions = 0;
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both names are cleared so that each case begins with race.bin free and ends at "race
        // (1).bin" and not at a higher number.
        QFile::remove(taken);
        QFile::remove(saveFolder() + QStringLiteral("race (1).bin"));
        fake.notifications.shown.clear();
        // The file appears right after the original handler returns. The name has been picked by
        // then, but the download has not yet claimed it.
        form->IEDownload->OnBinding = [&](TBSCB* binding, bool& cancel) {
            original(binding, cancel);
            if (c.afterTheDialog)
                c.meanwhile();
        };
        // By now the name is claimed, but no byte has been written. S_OK lets the download go on.
        form->IEDownload->OnResponse = [&](TBSCB*, quint32, const QString&, const QString&, QString&) {
            if (!c.afterTheDialog)
                c.meanwhile();
            return S_OK;
        };
        answerer.onShown = [&](TDownloadRequest&) {
            fake.dialogs.fileNames.append(taken);
            QTimer::singleShot(0, &mainWindow, [&] { activateAnotherWindow(mainWindow, *form); });
        };
        download("/files/data.bin", Button::Save);
        ASSERT_TRUE(waitForCompletions(++completions));
        // The last row belongs to the download just finished.
        const int row = rows() - 1;
        EXPECT_EQ(cell(row, File), QStringLiteral("race (1).bin"));
        EXPECT_EQ(cell(row, Status), QStringLiteral("Загрузка завершена"));
        // The binding's path, the cell and the notification's title must all name the file that
        // was really written, or Open and Show in folder would lead to the other program's file.
        EXPECT_EQ(form->rowBinding(row)->FullPath(), saveFolder() + QStringLiteral("race (1).bin"));
        EXPECT_EQ(Sha256(saved(QStringLiteral("race (1).bin"))), Sha256(Content));
        EXPECT_EQ(saved(QStringLiteral("race.bin")), QByteArray("another program's file"));
        QTest::qWait(50);
        ASSERT_EQ(fake.notifications.shown.size(), 1);
        EXPECT_EQ(fake.notifications.shown[0].title, QStringLiteral("race (1).bin"));
        // Lets go of the file so that the next case starts without a held name.
        program.reset();
    }
}

// "Скачать все" on a page of ten links: ten request dialogs at once, each
// name reserved. In one save dialog the user picks the name of another
// download that still runs: it is refused, and the user takes another.
// Every file is whole, in its own name and its own row.
TEST_F(DownloadFormTest, TenDownloadsAtOnceEachEndInItsOwnFileAndRowAlsoWhenTheWrongNameIsChosen)
{
    constexpr int Count = 10;
    QList<QByteArray> contents;
    std::atomic<bool> release{false};
    for (int i = 1; i <= Count; ++i) {
        // Each file has its own size and pattern: part01 is 208899 bytes, part10 is 245790.
        // Content that ended up under another name would be noticed by its hash.
        const QByteArray content = Pattern(200 * 1024 + i * 4099, 40 + i);
        contents.append(content);
        // The number is padded to two digits, so 1 gives part01 and 10 gives part10.
        server.on(QStringLiteral("/files/part%1.bin").arg(i, 2, 10, QLatin1Char('0')).toLatin1(),
                  [content, &release](const FaultServer::Request& r) {
                      FaultServer::Reply reply = FaultServer::file(content, r);
                      // One switch holds all ten bodies after 16 KiB. All are therefore unfinished
                      // while the names are being chosen, and part05.bin is still in use when it
                      // is picked for part10.
                      reply.holdAfter = 16 * 1024;
                      reply.holdUntil = &release;
                      return reply;
                  });
    }
    // The user of the issue: part10's save dialog answered with part05.bin,
    // and Yes to any question; all ten dialogs are open before the first is
    // answered.
    fake.dialogs.answers = {Dialogs::Answer::Yes};
    fake.dialogs.answerSuggestedBut(saveFolder() + QStringLiteral("part10.bin"),
                                    saveFolder() + QStringLiteral("part05.bin"));
    answerer.answerAllOnceOpen(Count, Button::Save);
    // None of these calls may wait for its dialog's answer. The answers begin only when all ten
    // dialogs are open, so a hand-over that blocked would keep the loop from getting there.
    for (int i = 1; i <= Count; ++i) {
        Moniker moniker;
        moniker.address = QUrl(QString::fromLatin1(
            server.url(QStringLiteral("/files/part%1.bin").arg(i, 2, 10, QLatin1Char('0')).toLatin1())));
        form->TakeOverDownload(moniker);
    }
    // Every dialog has to be answered before the bodies are released. Otherwise part05 might
    // already be finished when its name is chosen, and the case would be a different one.
    ASSERT_TRUE(waitUntil([&] { return !answerer.waitsForAll() && !answerer.open(); }, 20000));
    // Makes sure that the wrong name was really given; without it the test could pass with nothing
    // having collided.
    EXPECT_TRUE(fake.dialogs.insteadChosen);
    release = true;
    ASSERT_TRUE(waitForCompletions(Count));

    EXPECT_EQ(fake.dialogs.messages,
              QStringList{QStringLiteral("Файл «part05.bin» используется другой загрузкой.\nВыберите другое имя.")});
    // A Yes was ready, but nothing was asked: a name in use by another download is refused
    // outright and not offered for replacement.
    EXPECT_TRUE(fake.dialogs.questions.isEmpty());
    ASSERT_EQ(rows(), Count);
    QStringList expected;
    for (int i = 1; i <= Count; ++i) {
        const QString name = QStringLiteral("part%1.bin").arg(i, 2, 10, QLatin1Char('0'));
        SCOPED_TRACE(name.toStdString());
        expected.append(name);
        const int row = FindItemByCaptionOf(name);
        ASSERT_GE(row, 0);
        EXPECT_EQ(cell(row, File), name);
        EXPECT_EQ(cell(row, Status), QStringLiteral("Загрузка завершена"));
        EXPECT_EQ(form->rowBinding(row)->FullPath(), saveFolder() + name);
        EXPECT_EQ(Sha256(saved(name)), Sha256(contents[i - 1]));
    }
    // The folder holds these ten files and nothing else, hidden ones included, so no reserved name
    // was left behind. Thanks to the two digits, sorting by name gives the order in which
    // `expected` was filled.
    EXPECT_EQ(QDir(saveFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}
