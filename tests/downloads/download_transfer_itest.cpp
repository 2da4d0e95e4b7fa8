// Whole downloads through the real URL service, component and binding
// against the fault server: bodies, file names, resuming and bad responses.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <map>
#include <vector>

#include <sys/stat.h>

#include "downloads/download_texts.h"
#include "platform/net/bind_context.h"
#include "support/download_harness.h"
#include "support/fault_server.h"

namespace {

// Turns a server path into the address handed to StartDownload. The paths in these tests are plain
// ASCII with the rest percent-escaped, so Latin-1 loses nothing and "/files/my%20file.txt" reaches
// the component still escaped.
QString Url(const FaultServer& server, const QByteArray& path)
{
    return QString::fromLatin1(server.url(path));
}

// One row of the body test. The name ends up in the gtest name, so it must be unique among the
// rows and made of letters and digits. The path is both registered on the server and requested,
// and reply builds the answer when the request comes in.
struct BodyCase {
    const char* name;
    QByteArray path;
    std::function<FaultServer::Reply(const QByteArray& content, const FaultServer::Request&)> reply;
    QString fileName;  // expected name in the folder
};

// 716803 bytes. The odd three at the end keep the size off round block limits, so a last short
// read has to be handled too. The tests mostly compare it by hash, which keeps a failure message
// short.
const QByteArray Content = Pattern(700 * 1024 + 3);

std::vector<BodyCase> BodyCases()
{
    // FaultServer::file can also be given a tag, as the resume cases do, so a lambda narrows it to
    // the two arguments that BodyCase::reply passes.
    auto plain = [](const QByteArray& content, const FaultServer::Request& r) { return FaultServer::file(content, r); };
    // Returns a reply maker for one header value. The inner lambda copies the value, because it
    // runs when the server gets a request, long after this call has returned and its parameter is
    // gone.
    auto withDisposition = [](QByteArray value) {
        return [value](const QByteArray& content, const FaultServer::Request&) {
            FaultServer::Reply reply;
            reply.head = "HTTP/1.1 200 OK\r\nContent-Disposition: " + value + "\r\n";
            reply.body = content;
            return reply;
        };
    };
    // The names come from the header first and from the address when the header gives none that
    // can be used. Bytes that are no valid UTF-8 are read as Windows-1251, while an escaped name
    // that claims UTF-8 and isn't falls back to the address. Folders are cut off with either kind
    // of slash. The long name shows the limit: 300 letters plus ".txt" become 251 + 4 = 255 bytes,
    // the longest name common Linux file systems take, with the extension kept. An address that
    // ends in a slash gives index.html.
    return {
        {"KnownLength", "/files/data.bin", plain, "data.bin"},
        {"Chunked", "/files/chunked.bin",
         [](const QByteArray& content, const FaultServer::Request&) {
             FaultServer::Reply reply;
             reply.body = content;
             // A chunked body announces no total, so the component learns the size just from the
             // last chunk.
             reply.chunked = true;
             return reply;
         },
         "chunked.bin"},
        {"NoLengthUntilClose", "/files/close.bin",
         [](const QByteArray& content, const FaultServer::Request&) {
             FaultServer::Reply reply;
             reply.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
             reply.body = content;
             // With neither a length nor chunks, the closing of the connection is the one sign
             // that the body has ended. It must count as success here, while the same close before
             // an announced length is a failure in BadCases.
             reply.addLength = false;
             return reply;
         },
         "close.bin"},
        {"DispositionFilename", "/get", withDisposition("attachment; filename=\"a b.zip\"; size=3"), "a b.zip"},
        {"DispositionFilenameStarCyrillic", "/get",
         withDisposition("attachment; filename=\"fallback.txt\"; filename*=UTF-8''%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf"),
         QString::fromUtf8("отчёт.pdf")},
        {"DispositionRawWindows1251", "/get", withDisposition("attachment; filename=\"\xCF\xF0\xE8\xE2\xE5\xF2.txt\""),
         QString::fromUtf8("Привет.txt")},
        {"DispositionRawUtf8", "/get", withDisposition("attachment; filename=\"\xD0\x9F\xD1\x80\xD0\xB8.txt\""),
         QString::fromUtf8("При.txt")},
        {"DispositionWithFolders", "/get", withDisposition("attachment; filename=\"../../etc/evil.sh\""), "evil.sh"},
        {"DispositionBackslashes", "/get", withDisposition("attachment; filename=\"..\\\\x.exe\""), "x.exe"},
        {"DispositionDotsOnlyKeepsAddressName", "/files/keep.bin", withDisposition("attachment; filename=\"..\""),
         "keep.bin"},
        {"DispositionLong", "/get", withDisposition("attachment; filename=\"" + QByteArray(300, 'n') + ".txt\""),
         QString(251, QLatin1Char('n')) + ".txt"},
        {"DispositionInvalidUtf8Star", "/files/plain.txt",
         withDisposition("attachment; filename*=UTF-8''%FF%FE%FD.txt"), "plain.txt"},
        {"AddressWithoutDot", "/folder/", plain, "index.html"},
        {"AddressEscaped", "/files/my%20file.txt", plain, "my file.txt"},
    };
}

// Empty, since TEST_P needs a class to hang its parameter on. The parameterised tests run as suite
// Cases/DownloadBody and the plain TESTs of the same name as DownloadBody, so a test filter has to
// cover both.
class DownloadBody : public testing::TestWithParam<BodyCase> {};

} // namespace

// Runs every row through a real request. The server is declared before the harness, so the harness
// and its component are destroyed first, while the server they talk to still exists.
TEST_P(DownloadBody, SavesTheBodyUnderASafeNameInTheFolder)
{
    const BodyCase& c = GetParam();
    FaultServer server;
    server.on(c.path, [&](const FaultServer::Request& r) { return c.reply(Content, r); });
    DownloadHarness h;
    h.component->StartDownload(Url(server, c.path));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), S_OK);
    // The comparison is with the full listing, so a leftover temporary file or a second, numbered
    // copy fails the test as well as a wrong name does.
    EXPECT_EQ(h.entries(), QStringList{c.fileName});
    EXPECT_EQ(Sha256(h.read(c.fileName)), Sha256(Content));
    EXPECT_EQ(h.statuses().last(), QStringLiteral("Загрузка завершена"));
    // State 3 goes with a download that succeeded; the refused ones further down end with 4.
    EXPECT_EQ(h.completed()->State, 3);
    // Never executable.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(h.path(c.fileName)).constData(), &info), 0);
    // The mask 0111 covers the execute bits of owner, group and others at once, so one of them
    // being set is enough to fail.
    EXPECT_EQ(info.st_mode & 0111, 0u);
    // Nothing next to the folder either.
    EXPECT_EQ(QDir(h.appFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("files")});
}

// ValuesIn copies the rows, so the temporary vector may go. The lambda names each test after its
// row instead of its index, which keeps names stable when rows are added.
INSTANTIATE_TEST_SUITE_P(Cases, DownloadBody, testing::ValuesIn(BodyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The first address has a file name with a dot of its own, go.php or mid.php. A component that
// took the name from where it started would save under that, so the expected names prove that the
// end of the chain decides, unless the last answer names the file itself.
TEST(DownloadBody, RedirectedDownloadIsNamedAfterTheLastAddress)
{
    const struct {
        const char* name;
        QByteArray start;
        QByteArray disposition;  // of the last answer
        QString fileName;
    } cases[] = {
        {"script", "/go.php?to=/files/real.bin", {}, QStringLiteral("real.bin")},
        {"twoHops", "/mid.php?to=/go.php", {}, QStringLiteral("real.bin")},
        {"lastWithoutDot", "/go.php?to=/folder/", {}, QStringLiteral("index.html")},
        {"dispositionWins", "/go.php?to=/files/real.bin", "attachment; filename=named.txt", QStringLiteral("named.txt")},
    };
    for (const auto& c : cases) {
        FaultServer server;
        // Sends the client to whatever follows "to=" in the target. Through /mid.php one more hop
        // is added: "/mid.php?to=/go.php" leads to "/go.php?to=/files/real.bin", and that leads to
        // "/files/real.bin", two redirects in all.
        const auto redirect = [](const FaultServer::Request& r) {
            const QByteArray to = r.target.mid(r.target.indexOf("to=") + 3);
            const QByteArray next = r.path == "/mid.php" ? to + "?to=/files/real.bin" : to;
            return FaultServer::status(302, "Found", {}, "Location: " + next + "\r\n");
        };
        server.on("/go.php", redirect);
        server.on("/mid.php", redirect);
        const auto body = [&](const FaultServer::Request& r) {
            FaultServer::Reply reply = FaultServer::file(Content, r);
            // A head holds the status line and the headers, each ended by CRLF, without the blank
            // line that closes them. That is why a further header can simply be appended.
            if (!c.disposition.isEmpty())
                reply.head += "Content-Disposition: " + c.disposition + "\r\n";
            return reply;
        };
        server.on("/files/real.bin", body);
        server.on("/folder/", body);
        DownloadHarness h;
        h.component->StartDownload(Url(server, c.start));
        ASSERT_TRUE(h.waitForCompletions(1)) << c.name;
        EXPECT_EQ(h.result(), S_OK) << c.name;
        EXPECT_EQ(h.entries(), QStringList{c.fileName}) << c.name;
        EXPECT_EQ(Sha256(h.read(c.fileName)), Sha256(Content)) << c.name;
    }
}

// Pins the limit on both sides: 20 redirects still succeed and the 21st is refused. Changing the
// limit means changing the rows and the number in the expected text together.
TEST(DownloadProgress, AChainOfRedirectsIsFollowedAsFarAsBrowsersGoAndBeyondThatSaysSo)
{
    const struct {
        const char* name;
        int hops;
        HResult result;
    } cases[] = {{"fifteen", 15, S_OK}, {"twenty", 20, S_OK}, {"twentyOne", 21, INET_E_REDIRECTING}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultServer server;
        server.on("/hop", [](const FaultServer::Request& r) {
            // The number left counts the redirects still to come, this one included. "/hop?left=2"
            // answers with "/hop?left=1", and that with the real file, so a start at 20 makes 20
            // redirects and 21 requests.
            const int left = r.target.mid(r.target.indexOf("left=") + 5).toInt();
            const QByteArray next = left > 1 ? "/hop?left=" + QByteArray::number(left - 1) : QByteArray("/files/real.bin");
            return FaultServer::status(302, "Found", {}, "Location: " + next + "\r\n");
        });
        server.on("/files/real.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
        DownloadHarness h;
        h.component->StartDownload(Url(server, "/hop?left=" + QByteArray::number(c.hops)));
        ASSERT_TRUE(h.waitForCompletions(1));
        EXPECT_EQ(h.result(), c.result) << qPrintable(ErrorText(h.result()));
        if (c.result == S_OK) {
            EXPECT_EQ(Sha256(h.read(QStringLiteral("real.bin"))), Sha256(Content));
            // The rest of the loop body is about the refused chain, where a message has to appear
            // and no file may be left.
            continue;
        }
        // The code's text stays; the row says what it means here.
        EXPECT_EQ(h.statuses().last(),
                  ErrorText(INET_E_REDIRECTING) + QStringLiteral(" Слишком много перенаправлений (больше 20)."));
        // The chain broke before a body came, so not even an empty file may remain.
        EXPECT_TRUE(h.entries().isEmpty());
    }
}

// Checks the order in which names are tried: the header of the answer, then the name the link
// carries, then the address. The link's name goes through the same cutting as a header's, so
// "../../etc/evil.sh" becomes "evil.sh", and ".." leaves nothing and lets the address decide.
TEST(DownloadBody, TheLinksDownloadNameComesAfterTheDispositionAndBeforeTheAddress)
{
    const struct {
        const char* name;
        QByteArray disposition;
        QString downloadName;
        QString fileName;
    } cases[] = {
        {"attributeNamesIt", {}, QString::fromUtf8("отчёт.pdf"), QString::fromUtf8("отчёт.pdf")},
        {"dispositionWins", "attachment; filename=server.pdf", QString::fromUtf8("отчёт.pdf"), "server.pdf"},
        {"noAttributeTheAddress", {}, {}, "x.bin"},
        {"safeNameRules", {}, QStringLiteral("../../etc/evil.sh"), "evil.sh"},
        {"nothingLeftTheAddress", {}, QStringLiteral(".."), "x.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultServer server;
        server.on("/files/x.bin", [&](const FaultServer::Request& r) {
            FaultServer::Reply reply = FaultServer::file(Content, r);
            if (!c.disposition.isEmpty())
                reply.head += "Content-Disposition: " + c.disposition + "\r\n";
            return reply;
        });
        DownloadHarness h;
        // The name from the link travels inside the moniker, so this test builds one by hand and
        // uses the other form of StartDownload, which also needs a bind context. The calls
        // elsewhere pass a bare address and so have no such name.
        Moniker moniker;
        moniker.address = QUrl(Url(server, "/files/x.bin"));
        moniker.downloadName = c.downloadName;
        h.component->StartDownload(moniker, std::make_shared<BindContext>());
        ASSERT_TRUE(h.waitForCompletions(1));
        EXPECT_EQ(h.result(), S_OK);
        EXPECT_EQ(h.entries(), QStringList{c.fileName});
        EXPECT_EQ(Sha256(h.read(c.fileName)), Sha256(Content));
    }
}

// Follows the reports of one download from first to last. The exact texts are part of what is
// checked, so a change of wording in the component has to be made here too.
TEST(DownloadProgress, ReportsSizeProgressAndTheEnd)
{
    FaultServer server;
    server.on("/files/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    DownloadHarness h;
    h.component->StartDownload(Url(server, "/files/data.bin"));
    ASSERT_TRUE(h.waitForCompletions(1));
    ASSERT_EQ(h.result(), S_OK);
    TBSCB* binding = h.completed();
    EXPECT_EQ(binding->FileSize, quint64(Content.size()));
    EXPECT_EQ(binding->FileName, QStringLiteral("data.bin"));
    EXPECT_EQ(binding->FileExt, QStringLiteral("bin"));
    EXPECT_EQ(binding->SourceHost, QStringLiteral("127.0.0.1"));
    // An assertion that stops the test, because front() below needs an entry and size() - 2 would
    // wrap round to a huge index in a list of fewer than two.
    ASSERT_GE(h.progress.size(), 4u);
    EXPECT_EQ(h.progress.front().status, QStringLiteral("Подготавливается..."));
    EXPECT_EQ(h.progress.front().statusText, QStringLiteral("Подготовка..."));
    quint64 last = 0;
    bool sawData = false;
    for (const auto& p : h.progress) {
        // Both codes carry running totals, so across them the progress may stand still but must
        // not fall. Starting from 0, it has to arrive at the full size, which is checked after the
        // loop.
        if (p.code == BINDSTATUS_DOWNLOADINGDATA || p.code == BINDSTATUS_BEGINDOWNLOADDATA) {
            sawData = true;
            EXPECT_GE(p.progress, last);
            // The server announced the length, so the total must be right from the first data
            // report on, not just at the end.
            EXPECT_EQ(p.progressMax, quint64(Content.size()));
            last = p.progress;
        }
        // Only the downloading code has the figures; the beginning has none.
        if (p.code == BINDSTATUS_DOWNLOADINGDATA) {
            EXPECT_EQ(p.downloaded, SizeText(double(p.progress)));
            EXPECT_TRUE(p.speed.endsWith(QStringLiteral(" kb/sec")));
            EXPECT_FALSE(p.remainingTime.isEmpty());
        } else if (p.code == BINDSTATUS_BEGINDOWNLOADDATA) {
            // The three texts joined are empty only if each of them is, so one comparison covers
            // them all.
            EXPECT_EQ(p.downloaded + p.speed + p.remainingTime, QString());
        }
    }
    EXPECT_TRUE(sawData);
    EXPECT_EQ(last, quint64(Content.size()));
    // The report that closes the transfer is the last but one. The very last one carries the final
    // "Готово", so an extra report after the end would shift both and fail here.
    const auto& end = h.progress[h.progress.size() - 2];
    EXPECT_EQ(end.code, quint32(BINDSTATUS_ENDDOWNLOADDATA));
    EXPECT_EQ(end.downloaded, QStringLiteral("Done."));
    EXPECT_EQ(end.speed, QStringLiteral("0/00  кб/сек"));
    EXPECT_EQ(end.remainingTime, QStringLiteral("00.00.00"));
    EXPECT_EQ(h.progress.back().statusText, QStringLiteral("Готово"));
    // The completion must also have cleared the component's own list, or it would go on counting
    // as busy after the last download.
    EXPECT_TRUE(h.component->RunningBindings().isEmpty());
    EXPECT_FALSE(h.component->DownloadBusy());
}

// Many downloads at once: every file arrives whole, and what all of them
// together receive between two turns of the loop stays near one budget
// instead of growing with their number (each alone may take 2 MiB a turn).
TEST(DownloadProgress, ManyAtOnceShareOneBudgetPerLoopTurn)
{
    constexpr int Count = 12;
    FaultServer server;
    std::vector<QByteArray> contents;
    for (int i = 0; i < Count; ++i) {
        // Each file is 4 MiB of one letter, from 'a' to 'l', 48 MiB in all. A block written into
        // the wrong file would show at once as a foreign letter.
        contents.push_back(QByteArray(4 * 1024 * 1024, char('a' + i)));
        // The handler keeps its own copy of the content. A reference into the vector would dangle
        // as soon as a later push_back moved the elements.
        server.on("/files/many-" + QByteArray::number(i) + ".bin",
                  [content = contents.back()](const FaultServer::Request& r) { return FaultServer::file(content, r); });
    }
    DownloadHarness h;
    std::map<TBSCB*, quint64> received;
    quint64 thisTurn = 0;
    quint64 mostInATurn = 0;
    QTimer turns;
    turns.setInterval(0);
    // A timer with interval 0 fires each time the event loop comes round, so thisTurn adds up what
    // all the downloads received between two ticks. It must run in the same loop as the downloads
    // to mean anything.
    QObject::connect(&turns, &QTimer::timeout, &turns, [&] { thisTurn = 0; });
    // The harness already has a handler here that fills its log. It is copied before being
    // replaced and called at the end of the new one, so the harness goes on seeing every report.
    const auto record = h.component->OnProgress;
    h.component->OnProgress = [&](TBSCB* binding, quint64 progress, quint64 progressMax, quint32 code,
                                  const QString& statusText, const QString& downloaded, const QString& elapsed,
                                  const QString& speed, const QString& remaining, const QString& status) {
        if (code == BINDSTATUS_BEGINDOWNLOADDATA || code == BINDSTATUS_DOWNLOADINGDATA) {
            // Progress is a running total for each binding, so the gain is the difference to the
            // last value seen. A binding that went from 1 MiB to 3 MiB adds 2 MiB. One seen for
            // the first time starts at 0, because the map creates its entry with that.
            thisTurn += progress - received[binding];
            received[binding] = progress;
            mostInATurn = std::max(mostInATurn, thisTurn);
        }
        record(binding, progress, progressMax, code, statusText, downloaded, elapsed, speed, remaining, status);
    };
    turns.start();
    for (int i = 0; i < Count; ++i)
        h.component->StartDownload(Url(server, "/files/many-" + QByteArray::number(i) + ".bin"));
    ASSERT_TRUE(h.waitForCompletions(Count));
    for (int i = 0; i < Count; ++i) {
        EXPECT_EQ(h.result(i), S_OK);
        // Compared inside EXPECT_TRUE, so a failure prints the file's number and not two arrays of
        // 4 MiB.
        EXPECT_TRUE(h.read(QStringLiteral("many-%1.bin").arg(i)) == contents[size_t(i)]) << i;
    }
    // Without the shared budget a turn took 18-24 MiB here, with it 3-6 MiB.
    EXPECT_LE(mostInATurn, quint64(10 * 1024 * 1024));
}

// With this method the chunks go to OnData alone. Their sizes must add up to the whole body, the
// folder stays empty, and the last status is the shorter "Завершено" instead of the text for a
// saved file.
TEST(DownloadProgress, StreamMethodWritesNothing)
{
    FaultServer server;
    server.on("/files/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    DownloadHarness h;
    h.component->DownloadMethod = TDownloadMethod::dlStream;
    qsizetype seen = 0;
    h.component->OnData = [&](TBSCB*, QByteArray& chunk) { seen += chunk.size(); };
    h.component->StartDownload(Url(server, "/files/data.bin"));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), S_OK);
    EXPECT_EQ(seen, Content.size());
    EXPECT_TRUE(h.entries().isEmpty());
    EXPECT_EQ(h.statuses().last(), QStringLiteral("Завершено"));
}

// ---- resuming ----

namespace {

// One row of the resume test: how the server answers a download that finds 1000 of its bytes on
// disk, and what must be true afterwards.
struct ResumeCase {
    const char* name;
    std::function<FaultServer::Reply(const QByteArray& content, const FaultServer::Request&)> reply;
    HResult result;
    // What the file holds at the end: the whole content, the partial bytes
    // untouched, or the first bytes of a whole body that started over.
    enum class Ends { Whole, Partial, StartedOver } ends;
    // False in the rows where the component is expected to give up on the range and ask for the
    // whole file, so that its last request carries no Range header.
    bool rangeLast = true;  // the last request asked for the rest
};

std::vector<ResumeCase> ResumeCases()
{
    // The first row is the normal case: the server is given the same tag as the planted record, so
    // it may send the rest.
    return {
        {"PartialContentAppends",
         [](const QByteArray& c, const FaultServer::Request& r) { return FaultServer::file(c, r, "\"b1\""); },
         S_OK, ResumeCase::Ends::Whole},
        {"WholeBodyReplaces",
         [](const QByteArray& c, const FaultServer::Request&) {
             // A server may ignore the range and answer 200 with everything. The body then has to
             // replace the 1000 bytes; added after them it would make a file of 717803 bytes
             // instead of 716803.
             FaultServer::Reply reply;
             reply.head = "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\n";
             reply.body = c;
             return reply;
         },
         S_OK, ResumeCase::Ends::Whole},
        {"PartStartingElsewhereFails",
         [](const QByteArray& c, const FaultServer::Request&) {
             // The answer starts at byte 10 although byte 1000 was asked for. Written after the
             // part it would shift the file's contents, so it must be refused. The range counts
             // both ends, so the last byte is size - 1 = 716802 of 716803.
             FaultServer::Reply reply;
             reply.head = "HTTP/1.1 206 Partial Content\r\nETag: \"b1\"\r\nContent-Range: bytes 10-" + QByteArray::number(c.size() - 1)
                 + "/" + QByteArray::number(c.size()) + "\r\n";
             reply.body = c.mid(10);
             return reply;
         },
         INET_E_DATA_NOT_AVAILABLE, ResumeCase::Ends::Partial},
        {"PartWithoutContentRangeFails",
         [](const QByteArray& c, const FaultServer::Request&) {
             // The body does begin at byte 1000, but without a Content-Range nothing in the answer
             // says so, and the component must not take it on trust.
             FaultServer::Reply reply;
             reply.head = "HTTP/1.1 206 Partial Content\r\nETag: \"b1\"\r\n";
             reply.body = c.mid(1000);
             return reply;
         },
         // Asked once more without the range, the same part is written nowhere.
         INET_E_DATA_NOT_AVAILABLE, ResumeCase::Ends::Partial, false},
        {"NotFoundLeavesThePart",
         [](const QByteArray&, const FaultServer::Request&) { return FaultServer::status(404, "Not Found", "<h1>no</h1>"); },
         E_ABORT, ResumeCase::Ends::Partial},
        {"ServerErrorLeavesThePart",
         [](const QByteArray&, const FaultServer::Request&) {
             // The error page has a body as well. Were it treated like the rest of the file, its
             // HTML would end up after the 1000 good bytes.
             return FaultServer::status(500, "Internal Server Error", "<h1>oops</h1>");
         },
         E_ABORT, ResumeCase::Ends::Partial},
        // Never mixed with the bytes before: the new body is the file from its start.
        {"WholeBodyCutOffStartedOver",
         [](const QByteArray& c, const FaultServer::Request&) {
             FaultServer::Reply reply;
             reply.body = c;
             // The answer is a 200 cut off after 5000 bytes. The file must then hold exactly these
             // 5000; 6000 would mean that they were added to the old part.
             reply.dropAfter = 5000;
             return reply;
         },
         INET_E_DOWNLOAD_FAILURE, ResumeCase::Ends::StartedOver},
        // Once: the request without a range gets the whole.
        {"RangeNotSatisfiableStartsOverWithoutARange",
         [](const QByteArray& c, const FaultServer::Request& r) {
             // The refusal lasts just as long as a range is asked for, so the second request,
             // without one, gets the file. Content-Range with a star gives the full size, as HTTP
             // provides for a 416.
             if (r.header("Range"))
                 return FaultServer::status(416, "Range Not Satisfiable", {}, "Content-Range: bytes */" +
                                            QByteArray::number(c.size()) + "\r\n");
             return FaultServer::file(c, r);
         },
         S_OK, ResumeCase::Ends::Whole, false},
        {"RangeNotSatisfiableTwiceFails",
         [](const QByteArray& c, const FaultServer::Request&) {
             // Refuses whatever is asked, so this row would never end if the component kept
             // trying. It has to stop after the request without a range and leave the part alone.
             return FaultServer::status(416, "Range Not Satisfiable", {}, "Content-Range: bytes */" +
                                        QByteArray::number(c.size()) + "\r\n");
         },
         E_ABORT, ResumeCase::Ends::Partial, false},
    };
}

class DownloadResume : public testing::TestWithParam<ResumeCase> {};

} // namespace

// Starts from the same planted part in every row and checks the result, the bytes on disk, the
// requests sent and the record. Together they show that the part either became the whole file or
// can still be continued.
TEST_P(DownloadResume, KeepsTheBytesOnDisk)
{
    const ResumeCase& c = GetParam();
    FaultServer server;
    server.on("/files/big.bin", [&](const FaultServer::Request& r) { return c.reply(Content, r); });
    DownloadHarness h;
    const QByteArray part = Content.left(1000);
    const QString address = Url(server, "/files/big.bin");
    // Plants the bytes along with a record of their address, tag and full size. The record is what
    // makes them a part: a file without one counts as somebody else's, and the download goes
    // beside it under a numbered name, as the refused cases below show.
    h.plantPartial("big.bin", part, address, "\"b1\"", quint64(Content.size()));
    h.component->StartDownload(address);
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), c.result) << qPrintable(ErrorText(h.result()));
    const QByteArray saved = h.read("big.bin");
    switch (c.ends) {
    case ResumeCase::Ends::Whole:
        EXPECT_EQ(Sha256(saved), Sha256(Content));
        break;
    case ResumeCase::Ends::Partial:
        EXPECT_EQ(saved, part);
        break;
    case ResumeCase::Ends::StartedOver:
        EXPECT_EQ(saved, Content.left(5000));
        break;
    }
    // Still one file under its own name: the download went on in place and made no "big (1).bin"
    // next to it.
    EXPECT_EQ(h.entries(), QStringList{QStringLiteral("big.bin")});
    // The first request asked for the rest of the same bytes.
    const auto requests = server.requests();
    // Stops the test if nothing was sent, since first() and last() below need at least one
    // request.
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.first().header("Range").value_or(""), QByteArray("bytes=1000-"));
    // If-Range makes the range depend on the tag: a server whose file has changed sends the whole
    // new one instead of a rest that doesn't fit the bytes on disk.
    EXPECT_EQ(requests.first().header("If-Range").value_or(""), QByteArray("\"b1\""));
    EXPECT_EQ(requests.last().header("Range").has_value(), c.rangeLast);
    // Compares two truths, so the text for a finished download must appear on success and must not
    // appear otherwise.
    EXPECT_EQ(h.statuses().last() == QStringLiteral("Загрузка завершена"), c.result == S_OK);
    // What is not complete stays to be resumed.
    EXPECT_EQ(h.records.find(h.path("big.bin")).has_value(), c.result != S_OK);
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadResume, testing::ValuesIn(ResumeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A resumed download has to show the whole file to the user, not just what is still missing.
TEST(DownloadResume, ProgressCountsTheBytesAlreadyThere)
{
    FaultServer server;
    server.on("/files/big.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r, "\"b1\""); });
    DownloadHarness h;
    h.plantPartial("big.bin", Content.left(1000), Url(server, "/files/big.bin"), "\"b1\"", quint64(Content.size()));
    quint64 sizeShown = 0;
    // Taken down while the binding is announced, so the size must be the full 716803 by then and
    // not the 715803 bytes that are left to fetch.
    h.component->OnBinding = [&](TBSCB* binding, bool&) { sizeShown = binding->FileSize; };
    h.component->StartDownload(Url(server, "/files/big.bin"));
    ASSERT_TRUE(h.waitForCompletions(1));
    ASSERT_EQ(h.result(), S_OK);
    EXPECT_EQ(sizeShown, quint64(Content.size()));
    EXPECT_EQ(h.completed()->RangeBegin, 1000u);
    // The first request asked for the rest already; nothing was asked twice.
    EXPECT_EQ(server.requests().size(), 1);
    for (const auto& p : h.progress) {
        if (p.code == BINDSTATUS_DOWNLOADINGDATA || p.code == BINDSTATUS_BEGINDOWNLOADDATA) {
            // The count goes on from the part. The first data report is already above 1000 because
            // new bytes have come on top of the old ones.
            EXPECT_GT(p.progress, 1000u);
            EXPECT_EQ(p.progressMax, quint64(Content.size()));
        }
    }
}

// The handler is asked once, with the bare file name, and its answer decides: 1 throws the old
// bytes away and loads the whole file, 2 cancels and leaves them as they are.
TEST(DownloadResume, ResumeAnswersStartOverOrCancel)
{
    FaultServer server;
    server.on("/files/big.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    for (quint32 action : {1u, 2u}) {
        DownloadHarness h;
        const QByteArray old = Pattern(5000, 9);
        h.plantPartial("big.bin", old, Url(server, "/files/big.bin"), "\"b1\"", quint64(Content.size()));
        QString asked;
        int questions = 0;
        h.component->OnResume = [&](TBSCB*, const QString& name, quint32& answer) {
            asked = name;
            ++questions;
            answer = action;
        };
        // One server serves both rounds, so its list already holds the requests of the first.
        // Counting from here shows whether this round sent any.
        const qsizetype before = server.requests().size();
        h.component->StartDownload(Url(server, "/files/big.bin"));
        ASSERT_TRUE(h.waitForCompletions(1));
        EXPECT_EQ(asked, QStringLiteral("big.bin"));
        EXPECT_EQ(questions, 1);
        if (action == 1) {
            EXPECT_EQ(h.result(), S_OK);
            EXPECT_EQ(Sha256(h.read("big.bin")), Sha256(Content));
            // Starting over means asking for the whole file, so no range may be sent although a
            // part and its record were there.
            EXPECT_FALSE(server.requests().last().header("Range").has_value());
        } else {
            EXPECT_EQ(h.result(), E_ABORT);
            EXPECT_EQ(h.read("big.bin"), old);
            // Refused before any request went out.
            EXPECT_EQ(server.requests().size(), before);
        }
        EXPECT_EQ(h.entries(), QStringList{QStringLiteral("big.bin")});
    }
}

// ---- responses that are refused or broken ----

namespace {

// One row of the refusal tests. The reply is a fixed value, sent again for every request to the
// path, so a row has to hold for repeated requests as well.
struct BadCase {
    const char* name;
    FaultServer::Reply reply;
    HResult result;
    QString status;  // a Status text among the reports
    // The bytes of Content that arrived before the answer broke off: they
    // stay as a part to resume, with its record. Nothing arrived, nothing
    // stays: an empty file goes with its record.
    qsizetype keptBytes = 0;
};

// Builds a reply from raw pieces. Pass false for addLength when the head brings its own
// Content-Length or is meant to have none; otherwise the server would add one and spoil the case.
FaultServer::Reply Raw(QByteArray head, QByteArray body = {}, bool addLength = true)
{
    FaultServer::Reply reply;
    reply.head = std::move(head);
    reply.body = std::move(body);
    reply.addLength = addLength;
    return reply;
}

std::vector<BadCase> BadCases()
{
    // The head promises all 716803 bytes and the connection ends after 102400, so the component
    // has to notice the gap from the length alone.
    FaultServer::Reply dropped = Raw("HTTP/1.1 200 OK\r\n", Content);
    dropped.dropAfter = 100 * 1024;
    FaultServer::Reply reset = Raw("HTTP/1.1 200 OK\r\n", Content);
    reset.resetAfterHead = true;
    // The headers never finish, so the component has to give up by itself; waiting for the blank
    // line would hang the test.
    FaultServer::Reply endless = Raw("HTTP/1.1 200 OK\r\n");
    endless.endless = true;
    // Announces 5000 bytes and sends 100. The length is written by hand, so Raw must not add the
    // true one.
    FaultServer::Reply shortBody = Raw("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n", Content.left(100), false);
    shortBody.dropAfter = 100;
    // Answers with an error status or no body end in E_ABORT, heads that can't be read in
    // INET_E_DATA_NOT_AVAILABLE, and bodies that break off in INET_E_DOWNLOAD_FAILURE. The header
    // with a NUL gives its length, 17 + 49 = 66 bytes, because a QByteArray made from a bare
    // literal would stop at the NUL. After a change to that text the number must be counted again.
    return {
        {"NotFound", FaultServer::status(404, "Not Found", "<h1>missing</h1>"), E_ABORT, QStringLiteral("Не найдено")},
        {"Unauthorized", FaultServer::status(401, "Unauthorized", "who?", "WWW-Authenticate: Basic realm=\"r\"\r\n"),
         E_ABORT, QStringLiteral("Unauthorized")},
        {"ServerError", FaultServer::status(500, "Internal Server Error", "<h1>broken</h1>"), E_ABORT,
         QStringLiteral("Internal Server Error")},
        {"Unavailable", FaultServer::status(503, "Service Unavailable", "later"), E_ABORT,
         QStringLiteral("Service Unavailable")},
        {"NotModified", FaultServer::status(304, "Not Modified"), E_ABORT, QStringLiteral("Ошибка")},
        {"EmptyContent", FaultServer::status(200, "OK"), E_ABORT, QStringLiteral("File Size Error.")},
        {"NoContent", Raw("HTTP/1.1 204 No Content\r\n", {}, false), E_ABORT, QStringLiteral("File Size Error.")},
        {"DroppedMidBody", dropped, INET_E_DOWNLOAD_FAILURE, ErrorText(INET_E_DOWNLOAD_FAILURE), 100 * 1024},
        {"ShorterThanAnnounced", shortBody, INET_E_DOWNLOAD_FAILURE, ErrorText(INET_E_DOWNLOAD_FAILURE), 100},
        {"ResetAfterHeaders", reset, INET_E_DOWNLOAD_FAILURE, ErrorText(INET_E_DOWNLOAD_FAILURE)},
        {"EndlessHeaders", endless, INET_E_DATA_NOT_AVAILABLE, ErrorText(INET_E_DATA_NOT_AVAILABLE)},
        {"GarbageStatusLine", Raw("HTTP/1.1 abc what\r\n", "x"), INET_E_DATA_NOT_AVAILABLE,
         ErrorText(INET_E_DATA_NOT_AVAILABLE)},
        {"NoStatusLine", Raw("hello there\r\n", "x"), INET_E_DATA_NOT_AVAILABLE, ErrorText(INET_E_DATA_NOT_AVAILABLE)},
        {"NegativeLength", Raw("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n", "abc", false), INET_E_DATA_NOT_AVAILABLE,
         ErrorText(INET_E_DATA_NOT_AVAILABLE)},
        {"NulInHeader", Raw(QByteArray("HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"a\0b\"\r\n", 66), "x"),
         INET_E_DATA_NOT_AVAILABLE, ErrorText(INET_E_DATA_NOT_AVAILABLE)},
        {"RedirectLoop", Raw("HTTP/1.1 302 Found\r\nLocation: /files/old.bin\r\n"), INET_E_REDIRECTING,
         ErrorText(INET_E_REDIRECTING) + QStringLiteral(" Слишком много перенаправлений (больше 20).")},
    };
}

// Both TEST_P below run over all the rows, once with a stranger's file under the same name and
// once in an empty folder.
class DownloadRefused : public testing::TestWithParam<BadCase> {};

// The folder holds `others` and, when bytes arrived, `name` with exactly
// those bytes and the record that resumes it; nothing else, no other record.
void ExpectKeptPart(DownloadHarness& h, const QString& name, qsizetype keptBytes, QStringList others)
{
    const QList<UnfinishedDownloads::Record> records = h.records.all();
    if (keptBytes > 0) {
        others.append(name);
        // The expected names have to be in the order of the listing. "old (1).bin" comes before
        // "old.bin", as a space sorts before a dot, although it was appended after it.
        others.sort();
        EXPECT_EQ(h.read(name), Content.left(keptBytes));
        // Guards records[0]. An ASSERT leaves just this helper, which is why it returns void; the
        // test that called it goes on.
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].path, h.path(name));
    } else {
        EXPECT_TRUE(records.isEmpty()) << qPrintable(records.value(0).path);
    }
    EXPECT_EQ(h.entries(), others);
}

} // namespace

// The old file has no record, so it isn't a part to continue. Whatever the server does, its 3000
// bytes must come out unchanged.
TEST_P(DownloadRefused, EndsWithItsTextAndLeavesTheOldFile)
{
    const BadCase& c = GetParam();
    FaultServer server;
    server.on("/files/old.bin", [&](const FaultServer::Request&) { return c.reply; });
    DownloadHarness h;
    const QByteArray old = Pattern(3000, 5);
    h.write("old.bin", old);
    h.component->StartDownload(Url(server, "/files/old.bin"));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), c.result) << qPrintable(ErrorText(h.result()));
    EXPECT_EQ(h.completed()->State, 4);
    // Looks through all the reports, because the text of the answer is not the last one shown; for
    // an HTTP error a line with the code follows.
    EXPECT_TRUE(h.statuses().contains(c.status)) << qPrintable(h.statuses().join(" | "));
    EXPECT_NE(h.statuses().last(), QStringLiteral("Загрузка завершена"));
    EXPECT_EQ(h.read("old.bin"), old);
    // The download went beside it; only the bytes of a cut-off body stay.
    ExpectKeptPart(h, QStringLiteral("old (1).bin"), c.keptBytes, {QStringLiteral("old.bin")});
}

TEST_P(DownloadRefused, WritesNoFileWhereThereWasNone)
{
    const BadCase& c = GetParam();
    FaultServer server;
    server.on("/files/new.bin", [&](const FaultServer::Request&) { return c.reply; });
    // The redirect row always points to /files/old.bin. Without this second path it would end
    // there with a 404 instead of going round until the limit is reached.
    server.on("/files/old.bin", [&](const FaultServer::Request&) { return c.reply; });
    DownloadHarness h;
    h.component->StartDownload(Url(server, "/files/new.bin"));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), c.result) << qPrintable(ErrorText(h.result()));
    // With no file in the way the part gets the plain name, and in the rows without kept bytes the
    // folder has to be empty.
    ExpectKeptPart(h, QStringLiteral("new.bin"), c.keptBytes, {});
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadRefused, testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DownloadRefused, EndsWithTheStatusAndTextOfTheAnswer)
{
    // The final text joins the code with a phrase. For 404 the phrase is the component's own
    // Russian one; the others show the reason the server sent.
    const struct {
        int code;
        const char* reason;
        const char* last;
    } cases[] = {
        {404, "Not Found", "Ошибка HTTP 404: Не найдено"},
        {403, "Forbidden", "Ошибка HTTP 403: Forbidden"},
        {500, "Internal Server Error", "Ошибка HTTP 500: Internal Server Error"},
        {304, "Not Modified", "Ошибка HTTP 304: Not Modified"},
    };
    for (const auto& c : cases) {
        FaultServer server;
        server.on("/files/x.bin", [&](const FaultServer::Request&) { return FaultServer::status(c.code, c.reason, "no"); });
        DownloadHarness h;
        h.component->StartDownload(Url(server, "/files/x.bin"));
        ASSERT_TRUE(h.waitForCompletions(1));
        EXPECT_EQ(h.statuses().last(), QString::fromUtf8(c.last)) << c.code;
    }
}

// No path is registered, so the server itself answers with 404.
TEST(DownloadRefused, NotFoundReportsErrorThenTheStatusText)
{
    FaultServer server;
    DownloadHarness h;
    h.component->StartDownload(Url(server, "/files/none.bin"));
    ASSERT_TRUE(h.waitForCompletions(1));
    std::vector<std::pair<quint32, QString>> reports;
    for (const auto& p : h.progress) {
        // Picks the reports by their status and keeps the code and the other text. The order
        // matters: first the HTTP code 404 with "Ошибка", then the result E_ABORT with "Aborted.".
        if (p.status == QStringLiteral("Ошибка") || p.status == QStringLiteral("Не найдено"))
            reports.emplace_back(p.code, p.statusText);
    }
    const std::vector<std::pair<quint32, QString>> expected = {{404u, QStringLiteral("Ошибка")},
                                                              {quint32(E_ABORT), QStringLiteral("Aborted.")}};
    EXPECT_EQ(reports, expected);
    EXPECT_TRUE(h.respondTexts.contains(QStringLiteral("Не найдено")));
    EXPECT_TRUE(h.errorTexts.contains(ErrorText(E_ABORT)));
}

// The number is beyond what 64 bits can hold, so the length counts as unknown: FileSize stays 0
// and the body runs until the connection closes. A negative length, in BadCases, refuses the
// answer instead.
TEST(DownloadRefused, LengthTooLargeToReadIsReadToTheClose)
{
    FaultServer server;
    server.on("/files/huge.bin", [&](const FaultServer::Request&) {
        return Raw("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n", "abc", false);
    });
    DownloadHarness h;
    h.component->StartDownload(Url(server, "/files/huge.bin"));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), S_OK);
    EXPECT_EQ(h.completed()->FileSize, 0u);
    EXPECT_EQ(h.read("huge.bin"), QByteArray("abc"));
}

// The announced length ends the body. Of the 5000 bytes sent the first 1000 are the file, and the
// surplus neither reaches the disk nor turns the result into an error.
TEST(DownloadRefused, BodyLongerThanAnnouncedIsCutAtTheLength)
{
    FaultServer server;
    server.on("/files/long.bin", [&](const FaultServer::Request&) {
        return Raw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n", Content.left(5000), false);
    });
    DownloadHarness h;
    h.component->StartDownload(Url(server, "/files/long.bin"));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), S_OK);
    EXPECT_EQ(h.read("long.bin"), Content.left(1000));
}

// ---- the target folder ----

TEST(DownloadTarget, PlantedLinkIsNeitherFollowedNorReplaced)
{
    FaultServer server;
    server.on("/files/link.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    DownloadHarness h;
    const QString outside = h.appFolder.filePath(QStringLiteral("outside.txt"));
    QFile victim(outside);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("precious");
    victim.close();
    ASSERT_TRUE(QFile::link(outside, h.path(QStringLiteral("link.bin"))));
    h.component->StartDownload(Url(server, "/files/link.bin"));
    ASSERT_TRUE(h.waitForCompletions(1));
    // The download goes beside the link.
    EXPECT_EQ(h.result(), S_OK);
    EXPECT_EQ(Sha256(h.read("link (1).bin")), Sha256(Content));
    EXPECT_TRUE(QFileInfo(h.path(QStringLiteral("link.bin"))).isSymLink());
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("precious"));
    // The 8 bytes behind the link must not be taken for the beginning of this download either.
    EXPECT_FALSE(server.requests().last().header("Range").has_value());
}

TEST(DownloadTarget, UnwritableFolderFailsWithItsText)
{
    FaultServer server;
    server.on("/files/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    struct Folder {
        const char* name;
        int error;
    };
    // A regular file stands where a folder is needed, once as the folder itself and once as its
    // parent. This gives ENOTDIR for root as well, whom missing write permission would not stop.
    for (const Folder& f : {Folder{"plain-file/deeper/", ENOTDIR}, Folder{"plain-file/", ENOTDIR}}) {
        DownloadHarness h;
        h.write("plain-file", "x");
        h.component->DownloadDir = h.folder + QString::fromLatin1(f.name);
        h.component->StartDownload(Url(server, "/files/data.bin"));
        ASSERT_TRUE(h.waitForCompletions(1));
        EXPECT_EQ(h.result(), HResultFromErrno(f.error)) << f.name;
        EXPECT_EQ(h.statuses().last(), ErrorText(HResultFromErrno(f.error)));
        // The text of the system error has to be part of the message, so that the user learns the
        // reason and not just a number.
        EXPECT_TRUE(ErrorText(h.result()).contains(QString::fromLocal8Bit(strerror(f.error)))) << f.name;
        EXPECT_EQ(h.entries(), QStringList{QStringLiteral("plain-file")});
    }
}

// Two levels are missing, so making just the last folder would not be enough.
TEST(DownloadTarget, MissingFoldersAreMadeAndTheFileLandsThere)
{
    FaultServer server;
    server.on("/files/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    DownloadHarness h;
    h.component->DownloadDir = h.folder + QStringLiteral("missing/deeper/");
    h.component->StartDownload(Url(server, "/files/data.bin"));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), S_OK) << qPrintable(ErrorText(h.result()));
    EXPECT_EQ(Sha256(h.read(QStringLiteral("missing/deeper/data.bin"))), Sha256(Content));
}

TEST(DownloadTarget, DefaultFolderIsCreatedNextToTheExecutable)
{
    FaultServer server;
    server.on("/files/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    DownloadHarness h;
    h.component->DownloadDir.clear();
    // The default isn't filled in yet when the binding is announced. A handler that reads the
    // folder at this point finds it empty on the first download.
    h.component->OnBinding = [&](TBSCB* binding, bool&) { EXPECT_TRUE(binding->DownloadFolder.isEmpty()); };
    h.component->StartDownload(Url(server, "/files/data.bin"));
    ASSERT_TRUE(h.waitForCompletions(1));
    const QString expected = h.appFolder.filePath(QStringLiteral("Downloads")) + QLatin1Char('/');
    // The default chosen during the first download is written back to the component, and that is
    // why the second binding below already starts with it.
    EXPECT_EQ(h.component->DownloadDir, expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    // The first binding writes into the default folder too, not into the
    // current directory; the next one starts with it.
    EXPECT_EQ(h.result(0), S_OK);
    EXPECT_EQ(h.completed(0)->DownloadFolder, expected);
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("data.bin"))));
    h.component->OnBinding = [&](TBSCB* binding, bool&) {
        EXPECT_EQ(binding->DownloadFolder, expected);
        // The new name set here is the one that gets used. It also keeps the second download apart
        // from data.bin, which exists by now.
        binding->FileName = QStringLiteral("second.bin");
    };
    h.component->StartDownload(Url(server, "/files/data.bin"));
    ASSERT_TRUE(h.waitForCompletions(2));
    EXPECT_EQ(h.result(1), S_OK);
    for (const QString& name : {QStringLiteral("data.bin"), QStringLiteral("second.bin")}) {
        QFile saved(expected + name);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << qPrintable(name);
        EXPECT_EQ(Sha256(saved.readAll()), Sha256(Content));
    }
}

TEST(DownloadTarget, AFileInTheCurrentDirectoryIsNoPartToResume)
{
    FaultServer server;
    server.on("/files/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    DownloadHarness h;
    // Until the default folder is known, a bare name is no path to look at.
    QTemporaryDir elsewhere;
    // The current directory belongs to the whole process, so it is remembered here and put back
    // below for the tests that follow.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    QFile stranger(elsewhere.filePath(QStringLiteral("data.bin")));
    ASSERT_TRUE(stranger.open(QIODevice::WriteOnly));
    stranger.write("not a part of it");
    stranger.close();
    h.component->DownloadDir.clear();
    h.component->StartDownload(Url(server, "/files/data.bin"));
    const bool done = h.waitForCompletions(1);
    // Put back before the result is asserted. A failed ASSERT leaves the test at once, and the
    // process would be left in a directory that QTemporaryDir then deletes.
    QDir::setCurrent(previous);
    ASSERT_TRUE(done);
    EXPECT_EQ(h.result(), S_OK) << qPrintable(ErrorText(h.result()));
    // A Range header would mean that the 16 bytes of the stranger's file had been counted as the
    // start of this one.
    EXPECT_FALSE(server.requests().last().header("Range").has_value());
    // The component has filled in DownloadDir by now, so this is the default folder and not the
    // current directory.
    QFile saved(h.component->DownloadDir + QStringLiteral("data.bin"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(Sha256(saved.readAll()), Sha256(Content));
    ASSERT_TRUE(stranger.open(QIODevice::ReadOnly));
    EXPECT_EQ(stranger.readAll(), QByteArray("not a part of it"));
}

TEST(DownloadProgress, DataHandlerMayChangeEveryChunkBeforeItIsWritten)
{
    FaultServer server;
    server.on("/files/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    DownloadHarness h;
    // The chunk comes by reference, and what the handler leaves in it is written. Each byte turns
    // into two digits by itself, so the file is the hex of the whole body wherever the chunks were
    // cut. At 1433606 bytes it is twice the announced length, and the result must still be
    // success.
    h.component->OnData = [](TBSCB*, QByteArray& chunk) { chunk = chunk.toHex(); };
    h.component->StartDownload(Url(server, "/files/data.bin"));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), S_OK);
    EXPECT_EQ(Sha256(h.read("data.bin")), Sha256(Content.toHex()));
    EXPECT_EQ(h.completed()->BytesRead, 0u);  // reset at the stop
}
