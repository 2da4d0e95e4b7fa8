// The command-line downloader: events as lines, exit code, resuming, options.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <sys/resource.h>

#include "downloads/download_texts.h"
#include "downloads/recorded_ranges.h"
#include "platform/desktop/posix_file_system.h"
#include "platform/storage/sqlite_unfinished_downloads.h"
#include "support/download_harness.h"
#include "support/fault_server.h"
#include "support/store_lock.h"
#include "support/wait_until.h"

namespace {

// What one run of the tool left behind. `lines` is its standard output with empty lines dropped,
// so lines.last() is the last thing it printed; last() needs a non-empty list, which is why some
// tests assert that first.
struct ToolRun {
    int exitCode;
    QStringList lines;
};

// The tool, with `state` as the user's configuration folder (its record of
// unfinished downloads is the test's own); `fileSizeLimit`: the child's
// RLIMIT_FSIZE in bytes, none when 0.
void StartTool(QProcess& tool, const QStringList& arguments, const QTemporaryDir& state, rlim_t fileSizeLimit = 0)
{
    // The child keeps the whole environment of the test and has only XDG_CONFIG_HOME replaced. The
    // tool then puts its store at veltrane/downloads.db under `state`, the path RecordsOf opens.
    // Two runs with the same `state` share their record, which the resume tests rely on.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), state.path());
    tool.setProcessEnvironment(environment);
    if (fileSizeLimit > 0) {
        // The modifier runs in the child between fork and exec, so the limit binds the tool alone.
        // Set in the test process, it would also stop the test's own files from growing.
        tool.setChildProcessModifier([fileSizeLimit] {
            // Soft and hard limit are equal, so an unprivileged child cannot raise the limit
            // again.
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    // Without VELTRANE_BINARY_DIR the tool is looked for in the current folder, so the tests then
    // have to be started from the folder that holds the binary.
    tool.start(qEnvironmentVariable("VELTRANE_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/veltrane-get"),
               arguments);
}

// Runs the tool to its end and blocks meanwhile: waitForFinished runs no event loop for the test.
// The server's handlers answer during that time, so what they share with the test body and change
// is kept in atomics.
ToolRun RunTool(const QStringList& arguments, const QTemporaryDir& state, rlim_t fileSizeLimit = 0)
{
    QProcess tool;
    StartTool(tool, arguments, state, fileSizeLimit);
    tool.waitForFinished(30000);
    // A process that died by a signal or crashed gives -1, which equals none of the codes the
    // tests expect (0, 1 and 2). Dropping empty parts also removes the one that the final newline
    // would leave, so last() is a real line.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

// A missing file and an empty one both give an empty array. Where the difference counts, the tests
// ask QFileInfo::exists or list the folder instead.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens the store afresh for each call and closes it when the temporary goes, so it shows what is
// in the database file now, even while a tool process is still running on it.
QList<UnfinishedDownloads::Record> RecordsOf(const QTemporaryDir& state)
{
    return SqliteUnfinishedDownloads(state.filePath(QStringLiteral("veltrane/downloads.db"))).all();
}

// Serves `content` at /files/big.bin as one version with a strong ETag, in
// pieces of paceBytes every paceMs, so that several connections overlap.
void ServePacedBigFile(FaultServer& server, const QByteArray& content, int paceMs, qsizetype paceBytes)
{
    // The captures are copies, because the handler is called long after this function has
    // returned. Copying the QByteArray shares its data and costs little.
    server.on("/files/big.bin", [content, paceMs, paceBytes](const FaultServer::Request& r) {
        FaultServer::Reply reply = FaultServer::versioned(content, 1, FaultServer::Validator::StrongETag, r);
        reply.paceMs = paceMs;
        reply.paceBytes = paceBytes;
        return reply;
    });
}

} // namespace

// The stages build on each other: the later ones expect the files that the earlier ones left in
// `folder`, so their order matters. One `state` serves all of them, and each check that it is
// empty also covers the runs before it.
TEST(VeltraneGet, DownloadsResumesAndFails)
{
    FaultServer server;
    const QByteArray content = Pattern(300 * 1024, 21);
    // Without the key nothing is served. A run that succeeds has therefore sent the header given
    // by --header, and the run that leaves the option out gets its 403 from the same handler.
    server.on("/files/tool.bin", [&](const FaultServer::Request& r) {
        if (r.header("X-Key") != QByteArray("k1"))
            return FaultServer::status(403, "Forbidden", "key");
        return FaultServer::file(content, r);
    });
    QTemporaryDir folder;
    QTemporaryDir state;
    const QString url = QString::fromLatin1(server.url("/files/tool.bin"));

    ToolRun run = RunTool({QStringLiteral("--header"), QStringLiteral("X-Key: k1"), QStringLiteral("--user-agent"),
                       QStringLiteral("Tool/2"), url, folder.path()}, state);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Sha256(Read(folder.filePath(QStringLiteral("tool.bin")))), Sha256(content));
    EXPECT_TRUE(run.lines.last().startsWith(QStringLiteral("OnComplete result=0 ")));
    EXPECT_TRUE(run.lines.filter(QStringLiteral("OnBinding file=\"tool.bin\"")).size() == 1);
    // The value of --user-agent is added after the agent text the tool sends anyway, and does not
    // replace it: "SV1)" still stands before "Tool/2".
    EXPECT_TRUE(server.requests().last().header("User-Agent").value_or("").endsWith("SV1) Tool/2"));
    EXPECT_TRUE(RecordsOf(state).isEmpty());

    // The finished file, cut short by someone, is no part of a download:
    // nothing is resumed, the download goes beside it.
    QFile part(folder.filePath(QStringLiteral("tool.bin")));
    // The first run removed its record when it finished, so nothing connects these 1000 bytes with
    // a download any more.
    ASSERT_TRUE(part.resize(1000));
    run = RunTool({QStringLiteral("--header"), QStringLiteral("X-Key: k1"), url, folder.path()}, state);
    EXPECT_EQ(run.exitCode, 0);
    // No Range means the whole resource was asked for. A resume would have asked from byte 1000.
    EXPECT_FALSE(server.requests().last().header("Range").has_value());
    EXPECT_TRUE(run.lines.filter(QStringLiteral("OnResume")).isEmpty());
    EXPECT_EQ(Read(folder.filePath(QStringLiteral("tool.bin"))), content.left(1000));
    EXPECT_EQ(Sha256(Read(folder.filePath(QStringLiteral("tool (1).bin")))), Sha256(content));

    // Refused: exit 1 with the status texts, no file touched or left.
    run = RunTool({url, folder.path()}, state);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.lines.filter(QStringLiteral("OnRespondText \"Forbidden\"")).size(), 1);
    EXPECT_EQ(Read(folder.filePath(QStringLiteral("tool.bin"))), content.left(1000));
    // Hidden files are listed too, so a leftover with a leading dot would show up. The order is
    // that of the names: the space in "tool (1).bin" sorts before the dot in "tool.bin".
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("tool (1).bin"), QStringLiteral("tool.bin")}));
    EXPECT_TRUE(RecordsOf(state).isEmpty());

    // Credentials from the options, and every chunk as it came.
    server.on("/private/tool.bin", [&](const FaultServer::Request& r) {
        // The first request comes without credentials and gets the 401 with its Basic challenge;
        // the answer to that challenge carries anna:pw in base64. This is the one OnAuthenticate
        // line expected below.
        if (r.header("Authorization") != "Basic " + QByteArray("anna:pw").toBase64())
            return FaultServer::status(401, "Unauthorized", "login", "WWW-Authenticate: Basic realm=\"r\"\r\n");
        return FaultServer::file(content, r);
    });
    // A new folder, since `folder` already holds a tool.bin and the download would go beside it
    // under another name.
    QTemporaryDir other;
    run = RunTool({QStringLiteral("--user"), QStringLiteral("anna"), QStringLiteral("--password"), QStringLiteral("pw"),
                   QString::fromLatin1(server.url("/private/tool.bin")), other.path()}, state);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines.filter(QStringLiteral("OnAuthenticate user=\"anna\"")).size(), 1);
    qint64 chunks = 0;
    // Each line reads "OnData length=N", and section('=', 1) takes the part after the equals sign.
    // The sum has to be 307200, the size of the content, so the body of the 401 must not be
    // reported as data.
    for (const QString& line : run.lines.filter(QStringLiteral("OnData length=")))
        chunks += line.section(QLatin1Char('='), 1).toLongLong();
    EXPECT_EQ(chunks, content.size());
    EXPECT_EQ(Sha256(Read(other.filePath(QStringLiteral("tool.bin")))), Sha256(content));

    // Exit code 2 stands for arguments the tool does not accept, here a missing folder and then a
    // proxy without a port. Code 1 is that of a download that was tried and failed.
    EXPECT_EQ(RunTool({url}, state).exitCode, 2);
    EXPECT_EQ(RunTool({QStringLiteral("--proxy"), QStringLiteral("nohost"), url, folder.path()}, state).exitCode, 2);
}

TEST(VeltraneGet, ADropAtFortyPercentIsContinuedByItselfAndA404IsNot)
{
    FaultServer server;
    const QByteArray content = Pattern(300 * 1024, 23);
    // Two fifths of 307200 bytes: 122880.
    const qint64 cut = content.size() * 2 / 5;
    std::atomic<int> drops{0};
    server.on("/files/cut.bin", [&](const FaultServer::Request& r) {
        FaultServer::Reply reply = FaultServer::versioned(content, 1, FaultServer::Validator::StrongETag, r);
        // `drops` is the number of coming answers to break off, and each broken answer uses one
        // up. A first request breaks at `cut`, a continuation after 1000 bytes, so even a
        // continuation that fails brings the file forward a little.
        if (drops > 0) {
            --drops;
            reply.dropAfter = r.header("Range") ? 1000 : cut;
        }
        return reply;
    });
    QTemporaryDir state;
    const QString url = QString::fromLatin1(server.url("/files/cut.bin"));

    QTemporaryDir folder;
    drops = 1;
    ToolRun run = RunTool({url, folder.path()}, state);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Sha256(Read(folder.filePath(QStringLiteral("cut.bin")))), Sha256(content));
    EXPECT_EQ(run.lines.filter(QStringLiteral("Retry ")), QStringList{QStringLiteral("Retry after=1 attempt=1 of=5")});
    // Every attempt ends with its own OnComplete: one for the broken first attempt, one for the
    // continuation that finished. A test that wants the final result must look at the last one.
    EXPECT_EQ(run.lines.filter(QStringLiteral("OnComplete ")).size(), 2);
    QList<FaultServer::Request> requests = server.requests();
    // The lines below index requests[1], which must exist.
    ASSERT_EQ(requests.size(), 2);
    // The continuation starts at the first byte that is missing, bytes=122880-. If-Range goes with
    // it, so a server whose file has changed meanwhile sends the whole new one instead of a piece
    // that does not fit.
    EXPECT_EQ(requests[1].header("Range"), "bytes=" + QByteArray::number(cut) + '-');
    EXPECT_EQ(requests[1].header("If-Range"), FaultServer::validatorOf(1, FaultServer::Validator::StrongETag));
    EXPECT_TRUE(RecordsOf(state).isEmpty());

    // Each continuation that drops too waits twice as long.
    QTemporaryDir twice;
    // The first answer and two continuations break, at 122880, 123880 and 124880 bytes; the third
    // continuation finishes. The waits of 1, 2 and 4 seconds add up to 7 and stay within the 30
    // seconds RunTool allows.
    drops = 3;
    run = RunTool({QStringLiteral("--retries"), QStringLiteral("3"), url, twice.path()}, state);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines.filter(QStringLiteral("Retry ")),
              (QStringList{QStringLiteral("Retry after=1 attempt=1 of=3"), QStringLiteral("Retry after=2 attempt=2 of=3"),
                           QStringLiteral("Retry after=4 attempt=3 of=3")}));
    EXPECT_EQ(Sha256(Read(twice.filePath(QStringLiteral("cut.bin")))), Sha256(content));

    // None asked for: the drop ends it, the partial stays for the next run.
    QTemporaryDir none;
    drops = 1;
    run = RunTool({QStringLiteral("--retries"), QStringLiteral("0"), url, none.path()}, state);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.lines.filter(QStringLiteral("Retry ")).isEmpty());
    // Exactly one record: the runs before this one used the same store and finished, so they left
    // none there.
    EXPECT_EQ(RecordsOf(state).size(), 1);
    EXPECT_EQ(Read(none.filePath(QStringLiteral("cut.bin"))), content.left(cut));

    // A permanent answer is not asked again.
    const qsizetype before = server.requests().size();
    // No handler is set for this path. The request count below must grow by one and no more, which
    // shows that no retry took place, besides the missing Retry lines.
    run = RunTool({QString::fromLatin1(server.url("/files/missing.bin")), folder.path()}, state);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.lines.filter(QStringLiteral("Retry ")).isEmpty());
    EXPECT_EQ(server.requests().size(), before + 1);

    EXPECT_EQ(RunTool({QStringLiteral("--retries"), QStringLiteral("-1"), url, folder.path()}, state).exitCode, 2);
}

TEST(VeltraneGet, ConnectionsSplitTheFileIntoRangesJoinedByteForByte)
{
    FaultServer server;
    // Well over the size below which a download stays on one connection, and with three odd bytes,
    // so the pieces cannot all end on round limits.
    const QByteArray content = Pattern(9 * 1024 * 1024 + 3, 29);
    ServePacedBigFile(server, content, 2, 256 * 1024);
    QTemporaryDir state;
    const QString url = QString::fromLatin1(server.url("/files/big.bin"));
    struct Case {
        const char* option;
        const char* count;
        bool split;
    };
    // The two cases also cover both spellings of the option, the short -x and the long
    // --connections.
    for (const Case& c : {Case{"-x", "4", true}, Case{"--connections", "1", false}}) {
        SCOPED_TRACE(c.option);
        QTemporaryDir folder;
        // The server lives through both cases and keeps its list of requests, so each case counts
        // from here.
        const qsizetype before = server.requests().size();
        const ToolRun run = RunTool({QString::fromLatin1(c.option), QString::fromLatin1(c.count), url, folder.path()}, state);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(Sha256(Read(folder.filePath(QStringLiteral("big.bin")))), Sha256(content));
        // One connection means one request, and a split download means several.
        EXPECT_EQ(server.requests().size() - before > 1, c.split);
        // The printing handler sees every byte, from whichever connection.
        qint64 seen = 0;
        // A piece reported twice or left out would change the sum. That the bytes also lie in the
        // right places is what the hash above checks.
        for (const QString& line : run.lines.filter(QStringLiteral("OnData length=")))
            seen += line.section(QLatin1Char('='), 1).toLongLong();
        EXPECT_EQ(seen, content.size());
        EXPECT_EQ(run.lines.filter(QStringLiteral("OnComplete ")).size(), 1);
    }
    QTemporaryDir folder;
    // 17 and 0 are both outside the accepted number of connections and are refused as bad
    // arguments, before any download starts.
    EXPECT_EQ(RunTool({QStringLiteral("-x"), QStringLiteral("17"), url, folder.path()}, state).exitCode, 2);
    EXPECT_EQ(RunTool({QStringLiteral("-x"), QStringLiteral("0"), url, folder.path()}, state).exitCode, 2);
}

TEST(VeltraneGet, AnUnrelatedFileOfTheSameNameStaysAsItWasAndTheDownloadGoesBesideIt)
{
    FaultServer server;
    // Served and old content differ in seed and length (5000 and 1000 bytes), so a mixture of the
    // two could not pass for either.
    const QByteArray served = Pattern(5000, 41);
    server.on("/files/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(served, r); });
    QTemporaryDir folder;
    QTemporaryDir state;
    const QByteArray old = Pattern(1000, 42);
    QFile earlier(folder.filePath(QStringLiteral("data.bin")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write(old);
    earlier.close();

    const ToolRun run = RunTool({QString::fromLatin1(server.url("/files/data.bin")), folder.path()}, state);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Read(folder.filePath(QStringLiteral("data.bin"))), old);
    EXPECT_EQ(Read(folder.filePath(QStringLiteral("data (1).bin"))), served);
    EXPECT_EQ(run.lines.filter(QStringLiteral("OnBinding file=\"data (1).bin\" size=5000")).size(), 1);
    // OnComplete names the file with its full path, whereas OnBinding above gives the bare name.
    // Both must carry the name that was really used, with the "(1)".
    EXPECT_TRUE(run.lines.last().startsWith(QStringLiteral("OnComplete result=0 file=\"%1\" ")
                                                .arg(QDir(folder.path()).filePath(QStringLiteral("data (1).bin")))))
        << qPrintable(run.lines.last());
    // A Range here would mean that the old 1000 bytes had been taken for the start of this
    // download.
    for (const FaultServer::Request& request : server.requests())
        EXPECT_FALSE(request.header("Range").has_value());
}

TEST(VeltraneGet, KilledMidwayItResumesWithRangeAndIfRangeByteForByte)
{
    FaultServer server;
    // Below 4 MiB a download stays on one connection. The partial is then one run of bytes from 0,
    // and its size is the offset to resume from.
    const QByteArray content = Pattern(3 * 1024 * 1024 + 5, 43);
    std::atomic<bool> holdFirst{true};
    // Nothing can set this flag, so the held answer never goes on by itself.
    const std::atomic<bool> never{false};
    server.on("/files/big.bin", [&](const FaultServer::Request& r) {
        FaultServer::Reply reply = FaultServer::versioned(content, 1, FaultServer::Validator::StrongETag, r);
        // exchange(false) gives true once: the first request is held, and the request of the
        // second run gets its full answer.
        if (holdFirst.exchange(false)) {
            // 2 MiB are more than the 1 MiB the writer gathers, so something reaches the disk. The
            // last 1 MiB and 5 bytes do not arrive, so the process cannot finish before it is
            // killed.
            reply.holdAfter = 2 * 1024 * 1024;
            reply.holdUntil = &never;
        }
        return reply;
    });
    QTemporaryDir folder;
    QTemporaryDir state;
    const QString url = QString::fromLatin1(server.url("/files/big.bin"));
    const QString path = folder.filePath(QStringLiteral("big.bin"));
    QProcess first;
    StartTool(first, {url, folder.path()}, state);
    // Some of it is on the disk (the writer gathers 1 MiB), then the process dies.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() > 0; }, 20000));
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    // Measured after the process has ended. Between the poll that saw a size and the kill the file
    // may still have grown, and the Range expected below needs the final size.
    const qint64 part = QFileInfo(path).size();
    ASSERT_GT(part, 0);
    EXPECT_EQ(Read(path), content.left(part));
    // SIGKILL leaves a process no time for a last step, so the record must have been in the store
    // before the kill.
    ASSERT_EQ(RecordsOf(state).size(), 1);

    const ToolRun run = RunTool({url, folder.path()}, state);
    EXPECT_EQ(run.exitCode, 0);
    const FaultServer::Request last = server.requests().last();
    EXPECT_EQ(last.header("Range"), "bytes=" + QByteArray::number(part) + '-');
    EXPECT_EQ(last.header("If-Range"), QByteArray("\"v1\""));
    EXPECT_EQ(run.lines.filter(QStringLiteral("OnResume file=\"big.bin\"")).size(), 1);
    EXPECT_EQ(Sha256(Read(path)), Sha256(content));
    // A single file in the folder shows that the download went on in the partial itself and not
    // beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.bin")});
    EXPECT_TRUE(RecordsOf(state).isEmpty());
}

TEST(VeltraneGet, KilledMidwayOnSeveralConnectionsItContinuesEveryRecordedRangeByteForByte)
{
    FaultServer server;
    const QByteArray content = Pattern(12 * 1024 * 1024 + 7, 44);
    // 12 MiB in pieces of 32 KiB are about 384 pieces, some 7.7 seconds at 20 ms each for one
    // connection and about 2 when four share the file. That leaves the poll below time to catch
    // the download in the middle.
    ServePacedBigFile(server, content, 20, 32 * 1024);
    QTemporaryDir folder;
    QTemporaryDir state;
    const QString url = QString::fromLatin1(server.url("/files/big.bin"));
    const QString path = folder.filePath(QStringLiteral("big.bin"));
    const QStringList arguments{QStringLiteral("-x"), QStringLiteral("4"), url, folder.path()};
    QProcess first;
    StartTool(first, arguments, state);
    // Killed once its record names ranges from the start and past a gap.
    const auto recordedPastAGap = [&] {
        // Reads the store while the tool is still writing to it. A comma in the ranges means a
        // second range, and so a gap after the one that starts at 0.
        const QList<UnfinishedDownloads::Record> records = RecordsOf(state);
        return records.size() == 1 && records.first().ranges.startsWith(QStringLiteral("0-"))
            && records.first().ranges.contains(u',');
    };
    ASSERT_TRUE(waitUntil(recordedPastAGap, 20000));
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    // Read again after the death of the process, because the record may have changed between the
    // last poll and the kill.
    const QList<UnfinishedDownloads::Record> records = RecordsOf(state);
    ASSERT_EQ(records.size(), 1);
    const FileWriter::Ranges held = RecordedRanges(records.first().ranges);
    ASSERT_GT(held.size(), 1u) << records.first().ranges.toStdString();
    // Marks where the requests of the second run begin. More than one up to here confirms that the
    // first run was split as well.
    const qsizetype before = server.requests().size();
    ASSERT_GT(before, 1);

    // Every range is continued: the first from the end of the start's, the
    // others in the gaps; no byte the record names is asked again.
    const ToolRun run = RunTool(arguments, state);
    EXPECT_EQ(run.exitCode, 0);
    const QList<FaultServer::Request> second = server.requests().mid(before);
    ASSERT_GT(second.size(), 1);
    // The end of a range is exclusive, so it is at the same time the first byte still missing and
    // needs no adding of one.
    EXPECT_EQ(second.first().header("Range"), "bytes=" + QByteArray::number(held.front().second) + '-');
    EXPECT_EQ(second.first().header("If-Range"), QByteArray("\"v1\""));
    // The first request is left out of this check because its range is open at the end: as
    // written, it runs across the later ranges the record already holds.
    for (const FaultServer::Request& request : second.mid(1))
        EXPECT_FALSE(request.asksAnyOf(held)) << request.header("Range").value_or("none").constData();
    EXPECT_EQ(Sha256(Read(path)), Sha256(content));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.bin")});
    EXPECT_TRUE(RecordsOf(state).isEmpty());
}

TEST(VeltraneGet, FileSizeLimitEndsTheDownloadWithItsErrorText)
{
    FaultServer server;
    const QByteArray content = Pattern(1024 * 1024, 5);
    server.on("/files/big.bin", [&](const FaultServer::Request& r) { return FaultServer::file(content, r); });
    QTemporaryDir folder;
    QTemporaryDir state;
    const rlim_t limit = 256 * 1024;

    // At the limit of 262144 bytes the system sends SIGXFSZ, which by default ends the process. A
    // write returns EFBIG only if the process ignores or catches that signal, and RunTool would
    // report a death by it as -1.
    const ToolRun run = RunTool({QString::fromLatin1(server.url("/files/big.bin")), folder.path()}, state, limit);
    // Not killed by the signal: a failure of its own, with the system's text.
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_TRUE(run.lines.last().startsWith(QStringLiteral("OnComplete result=%1 ").arg(HResultFromErrno(EFBIG))))
        << run.lines.last().toStdString();
    EXPECT_EQ(run.lines.filter(QStringLiteral("Загрузка завершена")).size(), 0);
    const QByteArray written = Read(folder.filePath(QStringLiteral("big.bin")));
    // What was written before the limit may stay, as long as it is an exact beginning of the
    // content. Both checks also hold when no file is left, since Read then gives an empty array.
    EXPECT_LE(written.size(), qsizetype(limit));
    EXPECT_EQ(written, content.left(written.size()));
}

TEST(VeltraneGet, PasswordInTheAddressIsUsedButNeverPrinted)
{
    FaultServer server;
    const QByteArray content = Pattern(4096, 9);
    server.on("/private/report.txt", [&](const FaultServer::Request& r) {
        if (r.header("Authorization") != "Basic " + QByteArray("anna:s3cret").toBase64())
            return FaultServer::status(401, "Unauthorized", "login", "WWW-Authenticate: Basic realm=\"r\"\r\n");
        return FaultServer::file(content, r);
    });
    QTemporaryDir folder;
    QTemporaryDir state;
    QUrl address(QString::fromLatin1(server.url("/private/report.txt")));
    address.setUserInfo(QStringLiteral("anna:s3cret"));

    // toString keeps the password in the address, where toDisplayString would drop it, so the tool
    // really receives the credentials this way.
    const ToolRun run = RunTool({address.toString(), folder.path()}, state);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Sha256(Read(folder.filePath(QStringLiteral("report.txt")))), Sha256(content));
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_EQ(run.lines.filter(QStringLiteral("s3cret")), QStringList());
    EXPECT_EQ(run.lines.filter(QStringLiteral("anna")), QStringList());
    EXPECT_FALSE(run.lines.filter(QStringLiteral("url=\"http://127.0.0.1:")).isEmpty())
        << run.lines.join(u'\n').toStdString();
}

TEST(VeltraneGet, WithAStateFolderOfItsOwnItKeepsTheRecordOfItsDownloadsThere)
{
    FaultServer server;
    const QByteArray content = Pattern(200 * 1024, 5);
    server.on("/files/cut.bin", [&](const FaultServer::Request& r) {
        FaultServer::Reply reply = FaultServer::versioned(content, 1, FaultServer::Validator::StrongETag, r);
        // Every answer breaks after 50 KiB of 200, so no request can complete the file.
        reply.dropAfter = 50 * 1024;
        return reply;
    });
    QTemporaryDir folder;
    QTemporaryDir user;
    QTemporaryDir home;
    // Started by hand because StartTool sets the environment itself and leaves no room for a
    // second variable.
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables are set, to different folders. A tool that went by XDG_CONFIG_HOME would
    // create "veltrane" under `user`, and the last check of this test looks for exactly that.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), user.path());
    environment.insert(QStringLiteral("VELTRANE_HOME"), home.path());
    tool.setProcessEnvironment(environment);
    // Broken off for good at the first drop.
    tool.start(qEnvironmentVariable("VELTRANE_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/veltrane-get"),
               {QStringLiteral("--retries"), QStringLiteral("0"), QString::fromLatin1(server.url("/files/cut.bin")),
                folder.path()});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 1);
    // Broken off, it stays resumable: from the browser of that folder.
    const auto records = SqliteUnfinishedDownloads(home.filePath(QStringLiteral("downloads.db"))).all();
    // With VELTRANE_HOME the database lies directly in that folder, without the "veltrane" level
    // that is used under XDG_CONFIG_HOME.
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].path, folder.filePath(QStringLiteral("cut.bin")));
    EXPECT_FALSE(QFileInfo::exists(user.filePath(QStringLiteral("veltrane"))));
}

TEST(VeltraneGet, ARecordStoreInUseEndsTheDownloadWithinItsLimitAndKeepsThePartialResumable)
{
    FaultServer server;
    const QByteArray content = Pattern(200 * 1024, 44);
    server.on("/files/data.bin", [&](const FaultServer::Request& r) {
        return FaultServer::versioned(content, 1, FaultServer::Validator::StrongETag, r);
    });
    QTemporaryDir folder;
    QTemporaryDir state;
    const QString url = QString::fromLatin1(server.url("/files/data.bin"));
    const QString path = folder.filePath(QStringLiteral("data.bin"));
    const QString store = state.filePath(QStringLiteral("veltrane/downloads.db"));
    {
        // Lays out by hand what a broken-off run leaves: the first 1000 bytes of the file and,
        // below, a record that names it. The block closes the file, so its bytes are written
        // before its status is read.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.left(1000));
    }
    FileSystem::Status status;
    PosixFileSystem files;
    ASSERT_EQ(files.linkStatus(QFile::encodeName(path), status), 0);
    // The record carries the device and inode of this very file, so the file must exist first and
    // must not be replaced afterwards. It has to be stored before the lock is taken; the temporary
    // store is closed again at the end of the statement.
    ASSERT_TRUE(SqliteUnfinishedDownloads(store).put(
        {path, url, QString(), QStringLiteral("\"v1\""), quint64(content.size()), status.identity.device,
         status.identity.inode, QString()}));
    {
        // Another program holds the store for longer than the tool's limit.
        StoreLock lock(store, true, 12000);
        QElapsedTimer timer;
        timer.start();
        const ToolRun run = RunTool({url, folder.path()}, state);
        // 9000 ms lie below the 12000 given to the lock, so a run that ends in this time has given
        // up by its own limit and did not just wait until the store was free.
        EXPECT_LT(timer.elapsed(), 9000);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(run.lines.filter(QStringLiteral("Запись незавершённых загрузок занята другой программой.")).isEmpty())
            << run.lines.join(u'\n').toStdString();
        EXPECT_EQ(Read(path), content.left(1000));
        // The tool must not start afresh beside the partial either: without the store it cannot
        // know that data.bin is its own, and a "data (1).bin" would appear here.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("data.bin")});
    }
    // Free again, the store still names the partial: the next run resumes it.
    const ToolRun run = RunTool({url, folder.path()}, state);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(server.requests().last().header("Range"), QByteArray("bytes=1000-"));
    EXPECT_EQ(Sha256(Read(path)), Sha256(content));
    EXPECT_TRUE(RecordsOf(state).isEmpty());
}

TEST(VeltraneGet, ACorruptRecordStoreIsMovedAsideOnceWithAWord)
{
    FaultServer server;
    const QByteArray content = Pattern(50 * 1024, 45);
    server.on("/files/data.bin", [&](const FaultServer::Request& r) {
        return FaultServer::versioned(content, 1, FaultServer::Validator::StrongETag, r);
    });
    QTemporaryDir folder;
    QTemporaryDir state;
    const QString store = state.filePath(QStringLiteral("veltrane/downloads.db"));
    // No tool has run with this `state` yet, so the folder for the store does not exist.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store).path()));
    {
        QFile garbage(store);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' lack the header every SQLite database starts with, so the file cannot
        // be opened as one.
        garbage.write(QByteArray(8192, 'x'));
    }
    // The message goes to standard error, which ToolRun does not carry, so this run keeps its own
    // QProcess.
    QProcess tool;
    StartTool(tool, {QString::fromLatin1(server.url("/files/data.bin")), folder.path()}, state);
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0);
    const QStringList aside =
        QDir(QFileInfo(store).path()).entryList({QStringLiteral("downloads.db.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardError()).contains(aside.first()));
    // The damaged store is renamed with its bytes unchanged, neither emptied nor deleted.
    EXPECT_EQ(Read(QFileInfo(store).path() + QLatin1Char('/') + aside.first()), QByteArray(8192, 'x'));
    EXPECT_EQ(Sha256(Read(folder.filePath(QStringLiteral("data.bin")))), Sha256(content));
    // The new store works, and is not moved again.
    EXPECT_TRUE(SqliteUnfinishedDownloads(store).openError().isEmpty());
    const ToolRun again = RunTool({QString::fromLatin1(server.url("/files/data.bin")), folder.path()}, state);
    EXPECT_EQ(again.exitCode, 0);
    // Still the one file from the first run: the second found a store it could open and had no
    // reason to move it.
    EXPECT_EQ(QDir(QFileInfo(store).path()).entryList({QStringLiteral("downloads.db.corrupt-*")}, QDir::Files).size(), 1);
}

namespace {

struct SignalCase {
    // Looked for in what the tool writes to standard error, and also part of the name of the test
    // case.
    const char* name;
    int number;
    qint64 heldAfter;  // the bytes the server sends before it holds the rest; 0: none
    // 128 plus the number of the signal, as shells report it: 15 gives 143, 2 gives 130 and 1
    // gives 129.
    int exitCode;
};

class VeltraneGetSignal : public testing::TestWithParam<SignalCase> {};

} // namespace

TEST_P(VeltraneGetSignal, StopsWritesWhatItHoldsAndEndsWithTheSignalsCode)
{
    const SignalCase& c = GetParam();
    FaultServer server;
    const QByteArray content = Pattern(2 * 1024 * 1024, 46);
    std::atomic<bool> holdFirst{true};
    const std::atomic<bool> never{false};
    server.on("/files/big.bin", [&](const FaultServer::Request& r) {
        FaultServer::Reply reply = FaultServer::versioned(content, 1, FaultServer::Validator::StrongETag, r);
        // Only the first request is held. The run after the stop has to get its answer in full.
        if (holdFirst.exchange(false)) {
            reply.holdAfter = c.heldAfter;
            reply.holdUntil = &never;
        }
        return reply;
    });
    QTemporaryDir folder;
    QTemporaryDir state;
    const QString url = QString::fromLatin1(server.url("/files/big.bin"));
    const QString path = folder.filePath(QStringLiteral("big.bin"));
    QProcess tool;
    StartTool(tool, {QStringLiteral("--retries"), QStringLiteral("0"), url, folder.path()}, state);
    // Less than the writer gathers has come: none of it is on the disk yet;
    // or the request went and nothing came back.
    QByteArray output;
    // For 300 KiB this is "progress=307200 ". The space at the end keeps a longer number with the
    // same first digits from matching. With nothing sent there is no progress to wait for, so the
    // start of the transaction has to do.
    const QByteArray arrived =
        c.heldAfter > 0 ? "progress=" + QByteArray::number(c.heldAfter) + ' ' : "OnBeginningTransaction ";
    ASSERT_TRUE(waitUntil([&] {
        // Each read returns just what is new, and a line may come in two parts, so the search runs
        // over everything gathered so far.
        output += tool.readAllStandardOutput();
        return output.contains(arrived);
    }, 20000)) << output.toStdString();
    // Nothing more is printed in this case that could be waited for, so a fixed pause gives the
    // request time to go out.
    if (c.heldAfter == 0)
        QTest::qWait(300);
    ::kill(pid_t(tool.processId()), c.number);
    ASSERT_TRUE(tool.waitForFinished(10000));
    // A process ended by the signal itself would count as a crash here. The tool has to catch the
    // signal, finish its work and exit on its own.
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), c.exitCode);
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardError()).contains(QString::fromLatin1(c.name)));
    if (c.heldAfter == 0) {
        // Nothing came: no empty partial is kept.
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(RecordsOf(state).isEmpty());
        return;
    }
    // 300 KiB are less than the writer gathers before it writes, so these bytes are on the disk
    // because the stop wrote them out.
    EXPECT_EQ(Read(path), content.left(c.heldAfter));
    ASSERT_EQ(RecordsOf(state).size(), 1);
    const ToolRun again = RunTool({url, folder.path()}, state);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(server.requests().last().header("Range"), "bytes=" + QByteArray::number(c.heldAfter) + '-');
    EXPECT_EQ(Sha256(Read(path)), Sha256(content));
    EXPECT_TRUE(RecordsOf(state).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, VeltraneGetSignal,
                         testing::Values(SignalCase{"SIGTERM", SIGTERM, 300 * 1024, 143},
                                         SignalCase{"SIGINT", SIGINT, 300 * 1024, 130},
                                         SignalCase{"SIGHUP", SIGHUP, 300 * 1024, 129},
                                         SignalCase{"SIGTERM", SIGTERM, 0, 143}),
                         [](const auto& info) {
                             // The names within a suite must be unique, and SIGTERM appears twice:
                             // the cases become "SIGTERM" and "SIGTERMBeforeAnyByte".
                             return std::string(info.param.name) + (info.param.heldAfter ? "" : "BeforeAnyByte");
                         });

TEST(VeltraneGet, AWeakTagWithADateResumesNothingAfterAStop)
{
    FaultServer server;
    const QByteArray content = Pattern(600 * 1024, 47);
    std::atomic<bool> holdFirst{true};
    const std::atomic<bool> never{false};
    server.on("/files/weak.bin", [&](const FaultServer::Request& r) {
        // A weak tag promises an equivalent resource, not equal bytes, and HTTP does not allow it
        // in If-Range. Joining an old beginning to a new rest could therefore mix two versions.
        FaultServer::Reply reply = FaultServer::versioned(content, 1, FaultServer::Validator::WeakETagAndDate, r);
        if (holdFirst.exchange(false)) {
            reply.holdAfter = 200 * 1024;
            reply.holdUntil = &never;
        }
        return reply;
    });
    QTemporaryDir folder;
    QTemporaryDir state;
    const QString url = QString::fromLatin1(server.url("/files/weak.bin"));
    QProcess tool;
    StartTool(tool, {QStringLiteral("--retries"), QStringLiteral("0"), url, folder.path()}, state);
    QByteArray output;
    ASSERT_TRUE(waitUntil([&] {
        output += tool.readAllStandardOutput();
        // 204800 are the 200 KiB after which the answer is held, so all that will come has arrived
        // before the kill.
        return output.contains("progress=204800 ");
    }, 20000));
    ::kill(pid_t(tool.processId()), SIGKILL);
    ASSERT_TRUE(tool.waitForFinished(10000));
    const ToolRun again = RunTool({url, folder.path()}, state);
    EXPECT_EQ(again.exitCode, 0);
    const FaultServer::Request last = server.requests().last();
    EXPECT_FALSE(last.header("Range").has_value());
    EXPECT_FALSE(last.header("If-Range").has_value());
    // The full content stands under the plain name, so what the killed run left did not push the
    // new download aside to a "weak (1).bin".
    EXPECT_EQ(Sha256(Read(folder.filePath(QStringLiteral("weak.bin")))), Sha256(content));
}

TEST(VeltraneGet, TheLastLineSaysWhatTheRowOfTheManagerSays)
{
    FaultServer server;
    server.on("/files/missing.bin", [](const FaultServer::Request&) {
        return FaultServer::status(404, "Not Found", "<h1>no</h1>");
    });
    // Redirects to itself without end, so the download stops when the tool's own limit on
    // redirects is reached.
    server.on("/loop", [](const FaultServer::Request&) {
        return FaultServer::status(302, "Found", {}, "Location: /loop\r\n");
    });
    int closedPort = 0;
    {
        // The server serves here to find a free port. At the end of the block it is gone, and
        // connections to that port are refused.
        FaultServer gone;
        closedPort = gone.port();
    }
    // `text` is the whole expected message, including any detail that follows the general error
    // text. The proxy case needs no real host behind its address, as the connection already fails
    // at the proxy.
    const struct {
        const char* name;
        QStringList arguments;
        QString text;
    } cases[] = {
        {"HTTP error", {QString::fromLatin1(server.url("/files/missing.bin"))}, QStringLiteral("Ошибка HTTP 404: Не найдено")},
        {"too many redirects", {QString::fromLatin1(server.url("/loop"))},
         ErrorText(INET_E_REDIRECTING) + QStringLiteral(" Слишком много перенаправлений (больше 20).")},
        {"closed proxy port",
         {QStringLiteral("--proxy"), QStringLiteral("127.0.0.1:%1").arg(closedPort),
          QStringLiteral("http://files.example.org/a.bin")},
         ErrorText(INET_E_CANNOT_CONNECT) + QStringLiteral(" Прокси-сервер 127.0.0.1:%1 не отвечает.").arg(closedPort)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        QTemporaryDir state;
        // Without retries the first failure is final, and its OnComplete is the last line. The
        // folder is added at the end because it follows the address among the arguments.
        const ToolRun run = RunTool(QStringList{QStringLiteral("--retries"), QStringLiteral("0")} + c.arguments
                                        + QStringList{folder.path()},
                                    state);
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_FALSE(run.lines.isEmpty());
        EXPECT_TRUE(run.lines.last().startsWith(QStringLiteral("OnComplete ")));
        // Comparing the end of the line, with the opening text=" and the closing quote, pins the
        // whole message: nothing may stand before or after it inside the quotes.
        EXPECT_TRUE(run.lines.last().endsWith(QStringLiteral(" text=\"%1\"").arg(c.text))) << run.lines.last().toStdString();
    }
}
