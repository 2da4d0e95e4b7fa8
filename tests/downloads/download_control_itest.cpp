// Time-outs, cancelling, modal dialogs during downloads, and a disk that
// refuses the data.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <functional>
#include <sys/resource.h>

#include "downloads/download_texts.h"
#include "support/download_harness.h"
#include "support/fault_server.h"
#include "support/wait_until.h"

namespace {

// 512 KiB + 5 is 524293 bytes: in pieces of 16 KiB that makes 32 full ones and a last one of 5
// bytes, so a lost short tail would change the hash.
const QByteArray Content = Pattern(512 * 1024 + 5, 7);

QString Url(const QByteArray& url)
{
    return QString::fromLatin1(url);
}

// The content as one plain reply.
FaultServer::Reply Whole(const QByteArray& content)
{
    // The reply is built without looking at the request, so it carries the whole content whatever
    // range was asked for.
    FaultServer::Reply reply;
    reply.body = content;
    return reply;
}

// A download that takes a while: pieces of 16 KiB with pauses between them.
FaultServer::Reply Paced(const QByteArray& content, int paceMs)
{
    FaultServer::Reply reply = Whole(content);
    // With Content and a pause of 5 ms the 33 pieces take roughly 160 ms, which leaves a test time
    // to act while the download runs.
    reply.paceMs = paceMs;
    return reply;
}

} // namespace

// Two faults of the server are each run under two pairs of limits, and all four runs must end with
// the same error, text and state.
TEST(DownloadControl, StalledServerTimesOut)
{
    struct Case {
        const char* name;
        FaultServer::Reply reply;
    };
    FaultServer::Reply afterHead;
    afterHead.body = Content;
    // The body halts after 1000 of its 524293 bytes; the check of the kept part below relies on
    // the same number.
    afterHead.dropAfter = 1000;
    afterHead.stallAfterHead = true;
    FaultServer::Reply silent;
    silent.silent = true;
    // A TimeOut that is set keeps its own rule; without one (the manager's
    // setting) a download bears a silence of StallTimeOut at most.
    struct Limit {
        int timeOut;
        int stallTimeOut;
    };
    // In both pairs 300 ms is the limit that must act. In the first it is TimeOut, with
    // StallTimeOut a full minute away; in the second TimeOut is 0 and StallTimeOut has to step in.
    for (const Limit limit : {Limit{300, 60000}, Limit{0, 300}}) {
        for (const Case& c : {Case{"stallMidBody", afterHead}, Case{"neverAnswers", silent}}) {
            // Server and harness are made anew for each run, so no file, status or completion of
            // an earlier run can satisfy the checks.
            FaultServer server;
            server.on("/files/slow.bin", [&](const FaultServer::Request&) { return c.reply; });
            DownloadHarness h;
            h.component->TimeOut = limit.timeOut;
            h.component->StallTimeOut = limit.stallTimeOut;
            h.component->StartDownload(Url(server.url("/files/slow.bin")));
            ASSERT_TRUE(h.waitForCompletions(1)) << c.name << limit.timeOut;
            EXPECT_EQ(h.result(), INET_E_CONNECTION_TIMEOUT) << c.name << limit.timeOut;
            EXPECT_EQ(h.statuses().last(), QStringLiteral("The Internet connection has timed out.")) << c.name;
            EXPECT_TRUE(h.completed()->TimedOut);
            EXPECT_EQ(h.completed()->State, 4);
            // The silent server sends no body, so there is a part to compare in the other case
            // only.
            if (c.reply.stallAfterHead) {
                EXPECT_EQ(h.read("slow.bin"), Content.left(1000)) << "the part stays for a resume";
            }
        }
    }
}

// Data keeps arriving in all three cases, so a rule that looked at silence alone would not end the
// trickles. The amount that comes within a period has to count.
TEST(DownloadControl, AServerThatTricklesTimesOutAndTheDownloadStaysResumable)
{
    // At one piece every 100 ms about 15 pieces fall into a period: some 15 bytes for the
    // trickles, but 61440 bytes for the steady case.
    constexpr int PeriodMs = 1500;
    struct Case {
        const char* name;
        int timeOut;
        int stallTimeOut;
        qsizetype pieceBytes;  // sent every 100 ms
        bool timesOut;
    };
    const Case cases[] = {
        // 10 bytes a second: never silent for a whole period, but no download.
        {"TrickleUnderTimeOut", PeriodMs, 60000, 1, true},
        {"TrickleUnderTheStallLimit", 0, PeriodMs, 1, true},
        // 40 KiB a second for longer than a period: slow, but a download.
        {"SlowButSteady", PeriodMs, 60000, 4096, false},
    };
    // 120 KiB is 30 pieces of 4096 bytes, so the steady case runs for about 3 seconds. That is two
    // periods, and the limit gets its chance to strike wrongly.
    const QByteArray content = Pattern(120 * 1024, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultServer server;
        server.on("/files/slow.bin", [&](const FaultServer::Request& r) {
            FaultServer::Reply reply = FaultServer::versioned(content, 1, FaultServer::Validator::StrongETag, r);
            reply.paceMs = 100;
            reply.paceBytes = c.pieceBytes;
            return reply;
        });
        DownloadHarness h;
        h.component->TimeOut = c.timeOut;
        h.component->StallTimeOut = c.stallTimeOut;
        h.component->StartDownload(Url(server.url("/files/slow.bin")));
        ASSERT_TRUE(h.waitForCompletions(1));
        if (!c.timesOut) {
            EXPECT_EQ(h.result(), S_OK) << qPrintable(ErrorText(h.result()));
            EXPECT_EQ(Sha256(h.read("slow.bin")), Sha256(content));
            // The checks after this point describe a download that timed out and would fail for
            // the steady one.
            continue;
        }
        EXPECT_EQ(h.result(), INET_E_CONNECTION_TIMEOUT) << qPrintable(ErrorText(h.result()));
        EXPECT_TRUE(h.completed()->TimedOut);
        EXPECT_EQ(h.statuses().last(), QStringLiteral("The Internet connection has timed out."));
        // What came stays, with its record, for a resume.
        const QByteArray part = h.read("slow.bin");
        // An empty part would pass the prefix comparison below, so it is ruled out first.
        EXPECT_FALSE(part.isEmpty());
        EXPECT_EQ(part, content.left(part.size()));
        // The reply carries a strong ETag, which gives the record something to recognise the same
        // version by when the download is resumed.
        EXPECT_TRUE(h.records.find(h.path("slow.bin")).has_value());
    }
}

// The handler holds the download for 400 ms against a TimeOut of 100 ms, so the download would
// fail if the time spent in the handler were counted.
TEST(DownloadControl, TimeOutDoesNotCountTheTimeOfADialog)
{
    // A body is sent once, so no request follows the dialog of a POST.
    for (TBindVerbOption method : {TBindVerbOption::Get, TBindVerbOption::Post}) {
        FaultServer server;
        server.on("/files/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
        DownloadHarness h;
        h.component->TimeOut = 100;
        h.component->setMethod(method);
        h.component->PostData = QStringLiteral("a=1");
        h.component->OnBinding = [&](TBSCB*, bool&) {
            QEventLoop dialog;
            // The nested loop goes on delivering timers and network events, as a real dialog does.
            // A time-out left running would therefore expire inside it, which a plain sleep would
            // not show.
            QTimer::singleShot(400, &dialog, &QEventLoop::quit);
            dialog.exec();
        };
        h.component->StartDownload(Url(server.url("/files/data.bin")));
        ASSERT_TRUE(h.waitForCompletions(1));
        EXPECT_EQ(h.result(), S_OK) << int(method) << ' ' << qPrintable(ErrorText(h.result()));
        EXPECT_EQ(Sha256(h.read("data.bin")), Sha256(Content)) << int(method);
        // A single request means that the wait did not make the component drop the connection and
        // ask again, which for POST would send the data twice.
        EXPECT_EQ(server.requests().size(), 1) << int(method);
    }
}

TEST(DownloadControl, CancelOneOfThree)
{
    FaultServer server;
    for (const char* path : {"/files/a.bin", "/files/b.bin", "/files/c.bin"})
        server.on(path, [&](const FaultServer::Request&) { return Paced(Content, 5); });
    DownloadHarness h;
    std::vector<TBSCB*> started;
    // The handler leaves its bool argument alone, so the downloads proceed. It merely collects the
    // bindings, to check later that the event came once for each.
    h.component->OnBinding = [&](TBSCB* binding, bool&) { started.push_back(binding); };
    for (const char* path : {"/files/a.bin", "/files/b.bin", "/files/c.bin"})
        h.component->StartDownload(Url(server.url(path)));
    // No event loop has run since the starts, so StartDownload itself must have entered each
    // binding in the list before returning.
    ASSERT_EQ(h.component->RunningBindings().size(), 3);
    TBSCB* victim = h.component->RunningBindings()[1];
    // Cancel once it is receiving data.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        // CancelDownload moves the state to 2, and finished downloads have 3 or 4. The test for a
        // state below 2 thus keeps later ticks from cancelling again.
        if (victim->BytesRead > 0 && victim->State < 2)
            h.component->CancelDownload(victim);
    });
    poll.start(1);
    ASSERT_TRUE(h.waitForCompletions(3));
    // Downloads complete in no fixed order, so the results are matched by binding and not by
    // position.
    for (const auto& [binding, result] : h.completions) {
        if (binding == victim) {
            EXPECT_EQ(result, E_ABORT);
            EXPECT_EQ(binding->State, 4);
            EXPECT_TRUE(h.statuses(binding).contains(QStringLiteral("Отменено")));
            EXPECT_EQ(h.statuses(binding).last(), QStringLiteral("Cancelled ..."));
        } else {
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(Sha256(h.read(binding->FileName)), Sha256(Content)) << qPrintable(binding->FileName);
        }
    }
    EXPECT_EQ(started.size(), 3u);
    EXPECT_TRUE(h.component->RunningBindings().isEmpty());
    // Nothing of the cancelled one stays behind.
    EXPECT_EQ(h.entries(), QStringList({"a.bin", "c.bin"}));
}

// The user's cancel removes the partial file; a download that fails or is
// interrupted (the window closed with it running, the program ending)
// keeps what arrived, to be resumed.
TEST(DownloadControl, OnlyACancelledDownloadLeavesNoPartialFile)
{
    struct Case {
        const char* name;
        bool drop;  // the server breaks off mid-body
        // Empty for the case in which the server ends the download; otherwise it is called once
        // enough data has arrived.
        std::function<void(DownloadHarness&, TBSCB*)> stop;
        bool partKept;
    };
    const Case cases[] = {
        {"cancelled", false, [](DownloadHarness& h, TBSCB* b) { h.component->CancelDownload(b); }, false},
        {"failed", true, nullptr, true},
        {"all interrupted", false, [](DownloadHarness& h, TBSCB*) { h.component->CancelAll(); }, true},
        {"program ended", false, [](DownloadHarness& h, TBSCB*) { h.component.reset(); }, true},
    };
    for (const Case& c : cases) {
        FaultServer server;
        server.on("/files/big.bin", [&](const FaultServer::Request&) {
            FaultServer::Reply reply = Paced(Content, 5);
            if (c.drop)
                reply.dropAfter = 100 * 1024;
            return reply;
        });
        DownloadHarness h;
        h.component->StartDownload(Url(server.url("/files/big.bin")));
        // value(0) yields a null pointer for an empty list, where an index would be out of range,
        // so a download that did not start fails the assertion below.
        TBSCB* binding = h.component->RunningBindings().value(0);
        ASSERT_NE(binding, nullptr) << c.name;
        if (c.stop) {
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                // 64 KiB is four pieces, far short of the full 524293 bytes. The failing server
                // breaks off at 100 KiB, so the same lower bound of 64 KiB holds for every part
                // that is kept.
                if (binding->BytesRead >= 64 * 1024)
                    loop.quit();
            });
            poll.start(1);
            loop.exec();
            c.stop(h, binding);
        }
        // One case destroys the component, after which no completion is reported and a wait for
        // one would run out.
        if (h.component) {
            ASSERT_TRUE(h.waitForCompletions(1)) << c.name;
        }
        const QByteArray part = h.read(QStringLiteral("big.bin"));
        if (c.partKept) {
            EXPECT_GE(part.size(), 64 * 1024) << c.name;
            EXPECT_LT(part.size(), Content.size()) << c.name;
            // The size alone does not show that the right bytes were kept, so the part must also
            // be the beginning of the content.
            EXPECT_TRUE(Content.startsWith(part)) << c.name;
        } else {
            EXPECT_TRUE(h.entries().isEmpty()) << c.name << " " << qPrintable(h.entries().join(' '));
        }
    }
}

// A new download clears the cancel-all flag; the downloads that ran when
// all were cancelled stop all the same, and the new one is not cancelled.
TEST(DownloadControl, CancelAllFollowedAtOnceByANewDownloadStopsOnlyTheEarlierOnes)
{
    FaultServer server;
    for (const char* path : {"/files/a.bin", "/files/b.bin"})
        server.on(path, [&](const FaultServer::Request&) { return Paced(Content, 5); });
    server.on("/files/new.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    DownloadHarness h;
    for (const char* path : {"/files/a.bin", "/files/b.bin"})
        h.component->StartDownload(Url(server.url(path)));
    // This is a copy of the list, because the component's own list changes when the new download
    // starts and the earlier ones end.
    const QList<TBSCB*> earlier = h.component->RunningBindings();
    ASSERT_EQ(earlier.size(), 2);
    // Both must be receiving before they are cancelled; the wait runs the event loop so that they
    // can get there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return earlier[0]->BytesRead > 0 && earlier[1]->BytesRead > 0; }, 20000));
    h.component->CancelAll();
    // No event loop runs between the two calls, so the flag is cleared before the earlier
    // downloads get another turn. One that relied on finding the flag still set would run to its
    // end.
    h.component->StartDownload(Url(server.url("/files/new.bin")));
    EXPECT_FALSE(h.component->CancelAllRequested());
    ASSERT_TRUE(h.waitForCompletions(3));
    for (const auto& [binding, result] : h.completions) {
        if (earlier.contains(binding)) {
            EXPECT_EQ(result, E_ABORT) << qPrintable(binding->Address);
            EXPECT_EQ(binding->State, 4);
        } else {
            EXPECT_EQ(result, S_OK) << qPrintable(ErrorText(result));
            EXPECT_EQ(Sha256(h.read(QStringLiteral("new.bin"))), Sha256(Content));
        }
    }
}

// Cancelling a download that has stopped marks it and does nothing else.
TEST(DownloadControl, CancellingAStoppedDownloadOnlyMarksIt)
{
    FaultServer server;
    server.on("/files/done.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    DownloadHarness h;
    h.component->StartDownload(Url(server.url("/files/done.bin")));
    ASSERT_TRUE(h.waitForCompletions(1));
    TBSCB* done = h.completed();
    ASSERT_EQ(done->State, 3);
    // Taken after the completion, so that any further report, whichever download it names, raises
    // the count.
    const size_t reports = h.progress.size();
    h.component->CancelDownload(done);
    // The mark replaces the finished state: it goes from 3 back to 2, although the file stays
    // complete.
    EXPECT_EQ(done->State, 2);
    // The short wait runs the event loop, so a report or completion that was merely queued would
    // arrive before the counts are compared.
    QTest::qWait(50);
    EXPECT_EQ(h.progress.size(), reports);
    EXPECT_EQ(h.completions.size(), 1u);
    EXPECT_EQ(Sha256(h.read(QStringLiteral("done.bin"))), Sha256(Content));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(DownloadControl, CancelAllStopsEveryDownloadAlsoAStalledOne)
{
    FaultServer server;
    for (const char* path : {"/files/a.bin", "/files/b.bin"})
        server.on(path, [&](const FaultServer::Request&) { return Paced(Content, 5); });
    server.on("/files/stalled.bin", [&](const FaultServer::Request&) {
        FaultServer::Reply reply;
        reply.silent = true;
        return reply;
    });
    DownloadHarness h;
    for (const char* path : {"/files/a.bin", "/files/b.bin", "/files/stalled.bin"})
        h.component->StartDownload(Url(server.url(path)));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        const auto& running = h.component->RunningBindings();
        // The size is tested before the list is indexed. The third download gets no data at all,
        // so waiting for its bytes would hang; testing the flag keeps CancelAll from being called
        // twice.
        if (!h.component->CancelAllRequested() && running.size() == 3 && running[0]->BytesRead > 0
            && running[1]->BytesRead > 0)
            h.component->CancelAll();
    });
    poll.start(1);
    ASSERT_TRUE(h.waitForCompletions(3));
    for (const auto& [binding, result] : h.completions)
        EXPECT_EQ(result, E_ABORT) << qPrintable(binding->Address);
    // The flag outlasts the downloads it stopped; it is the next StartDownload that clears it.
    EXPECT_TRUE(h.component->CancelAllRequested());
    // A new download clears the flag and runs.
    server.on("/files/after.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    h.component->StartDownload(Url(server.url("/files/after.bin")));
    EXPECT_FALSE(h.component->CancelAllRequested());
    ASSERT_TRUE(h.waitForCompletions(4));
    // Index 3 is the fourth completion, the one that follows the three aborted downloads.
    EXPECT_EQ(h.result(3), S_OK);
}

TEST(DownloadControl, RefusedInTheBindingEventEndsCancelled)
{
    FaultServer server;
    server.on("/files/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    DownloadHarness h;
    // Setting the argument refuses the download from inside the event. It must end like a user's
    // cancel, with E_ABORT and no file, and still report its completion.
    h.component->OnBinding = [&](TBSCB*, bool& cancel) { cancel = true; };
    h.component->StartDownload(Url(server.url("/files/data.bin")));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), E_ABORT);
    EXPECT_TRUE(h.entries().isEmpty());
    EXPECT_TRUE(h.component->RunningBindings().isEmpty());
}

TEST(DownloadControl, ModalDialogInTheBindingEventBreaksNoDownload)
{
    FaultServer server;
    // 1 MiB is 64 pieces, so at 5 ms each the first download lasts about 320 ms. It is thus still
    // running throughout the 150 ms dialog of the second.
    const QByteArray longer = Pattern(1024 * 1024, 11);
    server.on("/files/running.bin", [&](const FaultServer::Request&) { return Paced(longer, 5); });
    server.on("/files/asked.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    DownloadHarness h;
    TBSCB* running = nullptr;
    size_t before = 0;
    size_t after = 0;
    h.component->OnBinding = [&](TBSCB* binding, bool&) {
        // One handler serves both downloads: its first call notes the binding and returns, and the
        // second goes on to the dialog.
        if (!running) {
            running = binding;
            return;
        }
        // The second download asks the user while the first one goes on.
        before = h.progress.size();
        QEventLoop dialog;
        QTimer::singleShot(150, &dialog, &QEventLoop::quit);
        dialog.exec();
        // The two counts enclose the reports that came in while the nested loop ran, and the check
        // at the end looks at that stretch alone.
        after = h.progress.size();
        // The name is changed while the event is still being handled, and the file must then
        // appear under the new name and not as asked.bin.
        binding->FileName = QStringLiteral("renamed.bin");
    };
    h.component->StartDownload(Url(server.url("/files/running.bin")));
    QTimer poll;
    bool second = false;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (!second && running && running->BytesRead > 0) {
            // Set before the start, because the timer keeps ticking and a later tick would
            // otherwise start another download.
            second = true;
            h.component->StartDownload(Url(server.url("/files/asked.bin")));
        }
    });
    poll.start(1);
    ASSERT_TRUE(h.waitForCompletions(2));
    EXPECT_EQ(h.result(0), S_OK);
    EXPECT_EQ(h.result(1), S_OK);
    // The first download reported data while the dialog was open.
    const auto during = std::count_if(h.progress.begin() + long(before), h.progress.begin() + long(after),
                                      [&](const auto& p) { return p.binding == running && p.code == BINDSTATUS_DOWNLOADINGDATA; });
    // The count takes in data reports of the first binding only, so progress of the download that
    // is asking cannot satisfy it.
    EXPECT_GT(during, 0);
    EXPECT_EQ(Sha256(h.read("running.bin")), Sha256(longer));
    EXPECT_EQ(Sha256(h.read("renamed.bin")), Sha256(Content));
    EXPECT_EQ(h.entries(), (QStringList{QStringLiteral("renamed.bin"), QStringLiteral("running.bin")}));
}

TEST(DownloadControl, AFileThatLeftItsPathWhileWrittenIsNoSuccess)
{
    const struct {
        const char* name;
        // The function returns nothing because gtest allows its ASSERT macros in void functions
        // only. A failure in it leaves the lambda, not the test.
        std::function<void(const QString& file)> remove;
    } cases[] = {
        {"fileUnlinked", [](const QString& file) { ASSERT_TRUE(QFile::remove(file)); }},
        {"folderRemoved", [](const QString& file) { ASSERT_TRUE(QDir(QFileInfo(file).path()).removeRecursively()); }},
    };
    for (const auto& c : cases) {
        FaultServer server;
        std::atomic<bool> release{false};
        server.on("/files/gone.bin", [&](const FaultServer::Request& r) {
            FaultServer::Reply reply = FaultServer::file(Content, r);
            // The server stops after 100 KiB until release is set, so the file is sure to be
            // removed while most of it is still to come.
            reply.holdAfter = 100 * 1024;
            reply.holdUntil = &release;
            return reply;
        });
        DownloadHarness h;
        h.component->StartDownload(Url(server.url("/files/gone.bin")));
        TBSCB* binding = h.component->RunningBindings().value(0);
        ASSERT_NE(binding, nullptr);
        // Both conditions are needed: the byte count says that data has arrived, but not that a
        // file already stands at the path.
        ASSERT_TRUE(waitUntil([&] { return binding->BytesRead >= 100 * 1024 && QFile::exists(h.path("gone.bin")); }))
            << c.name;
        c.remove(h.path("gone.bin"));
        // On Linux an open file can still be written after it was unlinked, so the remaining
        // writes may all succeed. The loss shows when the path itself is looked at, hence ENOENT
        // in both cases.
        release = true;
        ASSERT_TRUE(h.waitForCompletions(1)) << c.name;
        EXPECT_EQ(h.result(), HResultFromErrno(ENOENT)) << c.name << " " << qPrintable(ErrorText(h.result()));
        EXPECT_EQ(h.completed()->State, 4) << c.name;
        // The filter looks for the text anywhere in a status, so a message of success with
        // something added to it is caught too.
        EXPECT_EQ(h.statuses().filter(QStringLiteral("Загрузка завершена")), QStringList()) << c.name;
    }
}

TEST(DownloadControl, FullDiskFailsWithItsTextAndKeepsTheOldFile)
{
    FaultServer server;
    const QByteArray big = Pattern(4 * 1024 * 1024, 13);
    server.on("/files/big.bin", [&](const FaultServer::Request&) { return Whole(big); });
    DownloadHarness h;
    const QByteArray old = Pattern(2000, 4);
    // The old file occupies the name, so the download has to go to big (1).bin and the old bytes
    // must survive the failure.
    h.write("big.bin", old);
    // The file size limit makes the write fail as a full disk would.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write beyond the limit raises SIGXFSZ, which by default kills the process. With the signal
    // ignored the write fails with EFBIG instead.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The soft limit alone is lowered, to 1 MiB against a file of 4 MiB. The hard limit stays as
    // it was, so an ordinary process may raise the soft one again.
    small.rlim_cur = 1024 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    h.component->StartDownload(Url(server.url("/files/big.bin")));
    // The result is kept and asserted later, because an ASSERT here would leave the test with the
    // limit and the signal setting still in force for the whole process.
    const bool done = h.waitForCompletions(1);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(done);
    EXPECT_EQ(h.result(), HResultFromErrno(EFBIG));
    EXPECT_EQ(h.statuses().last(), ErrorText(HResultFromErrno(EFBIG)));
    EXPECT_EQ(h.read("big.bin"), old);
    // The new file went beside it; what reached it stays to be resumed.
    EXPECT_EQ(h.entries(), (QStringList{QStringLiteral("big (1).bin"), QStringLiteral("big.bin")}));
    const QByteArray part = h.read("big (1).bin");
    // How much reached the disk is left open; whatever did must be the beginning of the new
    // content.
    EXPECT_EQ(part, big.left(part.size()));
    EXPECT_TRUE(h.records.find(h.path("big (1).bin")).has_value());
}

TEST(DownloadControl, DiskFillingUpPartWayFailsWithItsTextAndKeepsWhatWasWritten)
{
    FaultServer server;
    const QByteArray big = Pattern(4 * 1024 * 1024, 17);
    server.on("/files/big.bin", [&](const FaultServer::Request&) { return Whole(big); });
    DownloadHarness h;
    // Room for a part of the file: the write that reaches the end of it is
    // short, the next one is refused.
    const qint64 room = 3 * 512 * 1024;
    // The limit is set in the harness's files, not for the process, so nothing has to be restored
    // and the error is ENOSPC instead of EFBIG.
    h.files.room = room;
    h.component->StartDownload(Url(server.url("/files/big.bin")));
    ASSERT_TRUE(h.waitForCompletions(1));
    const HResult full = HResultFromErrno(ENOSPC);
    EXPECT_EQ(h.result(), full);
    EXPECT_EQ(h.completed()->State, 4);
    EXPECT_EQ(h.statuses().last(), ErrorText(full));
    EXPECT_FALSE(h.statuses().contains(QStringLiteral("Загрузка завершена")));
    EXPECT_EQ(h.errorTexts.last(), ErrorText(full));
    // The new file keeps its bytes, for resuming once there is room.
    EXPECT_EQ(h.read("big.bin"), big.first(room));
    EXPECT_EQ(h.entries(), QStringList{QStringLiteral("big.bin")});
}

TEST(DownloadControl, DestroyingTheComponentWithDownloadsRunningReleasesThem)
{
    FaultServer server;
    server.on("/files/a.bin", [&](const FaultServer::Request&) { return Paced(Content, 5); });
    DownloadHarness h;
    h.component->StartDownload(Url(server.url("/files/a.bin")));
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // value(0) is tested first, so the index is not used on an empty list.
        if (h.component->RunningBindings().value(0) && h.component->RunningBindings()[0]->BytesRead > 0)
            loop.quit();
    });
    poll.start(1);
    // Ends the loop after 10 seconds if no data arrives, so that the test cannot hang here.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // The poll must stop before the component goes: its handler goes through h.component, and the
    // loop below would run it again with that pointer empty.
    poll.stop();
    ASSERT_EQ(h.component->RunningBindings().size(), 1);
    h.component.reset();
    // Nothing more is reported, and the loop goes on quietly.
    QEventLoop settle;
    // These 50 ms let events that were already queued for the destroyed download be delivered, so
    // a late completion or an access to a released object has a chance to show.
    QTimer::singleShot(50, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_TRUE(h.completions.empty());
}
