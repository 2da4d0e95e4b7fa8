// What the requests carry: headers, verbs, the session of a hand-over, a
// proxy, credentials (and where they must not go), redirects.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <atomic>

#include "downloads/download_texts.h"
#include "platform/net/bind_context.h"
#include "platform/net/data_stream.h"
#include "support/browser_callback.h"
#include "support/download_harness.h"
#include "support/fault_server.h"

namespace {

// The body most handlers serve: 200 * 1024 + 11 = 204811 bytes. Tests compare its hash with that
// of the saved file, so a lost, repeated or misplaced piece shows up even where the length is
// right.
const QByteArray Content = Pattern(200 * 1024 + 11, 3);

QString Url(const QByteArray& url)
{
    return QString::fromLatin1(url);
}

// The value of a basic authentication header: user and password joined by a colon, then base64.
// For user "a" and password "b" the result is "Basic YTpi". The proxy test uses it for
// Proxy-Authorization too, since both headers share the format.
QByteArray BasicFor(const QByteArray& user, const QByteArray& password)
{
    return "Basic " + (user + ':' + password).toBase64();
}

// A resource behind basic authentication.
FaultServer::Handler BasicProtected(const QByteArray& user, const QByteArray& password)
{
    // Captures by value: the parameters are references, and the handler is called long after this
    // function has returned.
    return [=](const FaultServer::Request& r) {
        // A request without the header yields an empty optional, which equals no string, so it
        // gets the same 401 as a wrong password. The client's first, unauthenticated try therefore
        // draws the challenge below.
        if (r.header("Authorization") == BasicFor(user, password))
            return FaultServer::file(Content, r);
        return FaultServer::status(401, "Unauthorized", "login first", "WWW-Authenticate: Basic realm=\"files\"\r\n");
    };
}

QByteArray Md5(const QByteArray& text)
{
    // The digest scheme feeds hashes into further hashes as lower-case hex text, not as raw bytes,
    // hence toHex() here rather than at each use.
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// A resource behind digest authentication (qop "auth").
FaultServer::Handler DigestProtected(const QByteArray& user, const QByteArray& password)
{
    return [=](const FaultServer::Request& r) {
        // Realm and nonce are the same for every request, so the handler can check an answer
        // against the challenge it sent without keeping state between calls.
        const QByteArray realm = "vault";
        const QByteArray nonce = "5f2b9c0d7e";
        const QByteArray authorization = r.header("Authorization").value_or("");
        // Cuts the header into its fields. mid(7) skips "Digest " and its blank; a part such as '
        // nc=00000001' is trimmed and stored as nc with the value 00000001. Splitting at commas is
        // enough as long as no field value contains one.
        if (authorization.startsWith("Digest ")) {
            QMap<QByteArray, QByteArray> fields;
            for (QByteArray part : authorization.mid(7).split(',')) {
                part = part.trimmed();
                // Splits at the first equals sign only, so a value that ends in '=' itself, as
                // base64 text may, stays whole.
                const qsizetype eq = part.indexOf('=');
                QByteArray value = part.mid(eq + 1);
                // Some fields arrive quoted and others bare, so the quotes are removed only where
                // they are present; size() - 2 drops the opening and the closing one. The hashes
                // below are taken over the bare values.
                if (value.startsWith('"'))
                    value = value.mid(1, value.size() - 2);
                fields[part.left(eq)] = value;
            }
            // The password may contain a colon, as "pa:ss" does in the credentials test: the
            // joined text is only hashed and never split again.
            const QByteArray ha1 = Md5(user + ':' + realm + ':' + password);
            // The method is part of the hash, so an answer computed for another verb does not
            // match.
            const QByteArray ha2 = Md5(r.method + ':' + fields["uri"]);
            // The request counter, the client's nonce and the qop are the client's choice and are
            // read from its answer. The server nonce is the handler's own, so an answer made for a
            // different challenge fails.
            const QByteArray expected = Md5(ha1 + ':' + nonce + ':' + fields["nc"] + ':' + fields["cnonce"] + ':'
                                            + fields["qop"] + ':' + ha2);
            if (fields["username"] == user && fields["response"] == expected)
                return FaultServer::file(Content, r);
        }
        // Reached without the header, with another scheme and with a wrong answer alike: each of
        // them gets the challenge again.
        return FaultServer::status(401, "Unauthorized", "digest please",
                                   "WWW-Authenticate: Digest realm=\"" + realm + "\", qop=\"auth\", nonce=\"" + nonce
                                       + "\"\r\n");
    };
}

} // namespace

// Resumes a planted partial file so that the request needs Range and If-Range as well as the agent
// and the additional headers. The headers are checked twice: in the block the handler is shown,
// and as the server received them.
TEST(DownloadRequest, CarriesUserAgentRangeAndAdditionalHeaders)
{
    FaultServer server;
    server.on("/files/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r, "\"d1\""); });
    DownloadHarness h;
    h.component->UserAgent = QStringLiteral("Veltrane/1");
    h.component->Loaded();
    h.component->setAdditionalHeader({QStringLiteral("X-One: 1"), QStringLiteral("X-Two: two")});
    QString seenBlock;
    // Only copies the block and leaves it unchanged, so the component's own headers are what goes
    // out.
    h.component->OnBeginningTransaction = [&](TBSCB*, const QString&, const QString&, quint32, QString& block) {
        seenBlock = block;
        return S_OK;
    };
    // Bytes 0 to 99 are on disk, so the download has to continue at offset 100, which gives
    // "bytes=100-". Address, validator and total size match what the server offers, and If-Range
    // repeats the validator.
    h.plantPartial("data.bin", Content.left(100), Url(server.url("/files/data.bin")), "\"d1\"",
                   quint64(Content.size()));
    h.component->StartDownload(Url(server.url("/files/data.bin")));
    ASSERT_TRUE(h.waitForCompletions(1));
    ASSERT_EQ(h.result(), S_OK);
    // Shows that the planted 100 bytes and the received rest were joined without a gap or an
    // overlap.
    EXPECT_EQ(Sha256(h.read("data.bin")), Sha256(Content));
    const QString agent = QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1) Veltrane/1");
    EXPECT_EQ(h.component->UserAgentText(), agent);
    // Compares the whole block, so the order counts too: agent, range, validator, then the
    // additional headers in the order they were set, each ended by CR LF. Accept-Encoding is not
    // in the block, although the loop at the end finds it on every request.
    EXPECT_EQ(seenBlock, QStringLiteral("User-Agent: ") + agent
                             + QStringLiteral("\r\nRange: bytes=100-\r\nIf-Range: \"d1\"\r\nX-One: 1\r\n"
                                              "X-Two: two\r\n"));
    const auto last = server.requests().last();
    EXPECT_EQ(last.header("User-Agent"), agent.toUtf8());
    EXPECT_EQ(last.header("Range"), QByteArray("bytes=100-"));
    EXPECT_EQ(last.header("If-Range"), QByteArray("\"d1\""));
    EXPECT_EQ(last.header("X-One"), QByteArray("1"));
    EXPECT_EQ(last.header("X-Two"), QByteArray("two"));
    // The bytes on disk are the resource's own: no compressed answer is asked for.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.header("Accept-Encoding"), QByteArray("identity"));
}

TEST(DownloadRequest, HandlerBlockReplacesTheHeaders)
{
    FaultServer server;
    server.on("/files/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    DownloadHarness h;
    h.component->OnBeginningTransaction = [&](TBSCB*, const QString&, const QString&, quint32, QString& block) {
        // Assigns a new block instead of adding to the old one. The second line has no colon and
        // so cannot be a header; it has to be dropped without spoiling the valid line or the
        // download.
        block = QStringLiteral("X-Only: me\r\nBroken line without colon\r\n");
        return S_OK;
    };
    h.component->StartDownload(Url(server.url("/files/data.bin")));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), S_OK);
    const auto last = server.requests().last();
    EXPECT_EQ(last.header("X-Only"), QByteArray("me"));
    EXPECT_FALSE(last.header("Broken line without colon").has_value());
}

// One server plays two hosts. The redirect names localhost while server.url() has to give a
// different host name for the same port, so the client sees a change of host although the same
// process answers.
TEST(DownloadRequest, HandOverSendsThePageSessionToItsOwnHostOnly)
{
    FaultServer server;
    server.on("/page/file.zip", [&](const FaultServer::Request&) {
        FaultServer::Reply reply = FaultServer::status(302, "Found");
        // The header line is appended to the finished status head, so it must bring its own CR LF.
        // The port is only known at run time, which is why the address is put together here.
        reply.head += "Location: http://localhost:" + QByteArray::number(server.port()) + "/cdn/file.zip\r\n";
        return reply;
    });
    server.on("/cdn/file.zip", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    server.on("/same/file.zip", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    DownloadHarness h;
    Moniker moniker;
    moniker.address = QUrl(Url(server.url("/same/file.zip")));
    // Cookies, referrer and user agent stand for the page that hands the download over. The first
    // two must reach the server unchanged; the agent must not replace the component's own, as the
    // check after the loop shows.
    moniker.cookies = QStringLiteral("sid=42; theme=dark");
    moniker.referrer = QStringLiteral("http://127.0.0.1/page.html");
    moniker.userAgent = QStringLiteral("EngineAgent/1.0");
    h.component->StartDownload(moniker, std::make_shared<BindContext>());
    ASSERT_TRUE(h.waitForCompletions(1));
    ASSERT_EQ(h.result(), S_OK);
    EXPECT_EQ(Sha256(h.read("file.zip")), Sha256(Content));
    auto requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("Cookie"), QByteArray("sid=42; theme=dark"));
        EXPECT_EQ(r.header("Referer"), QByteArray("http://127.0.0.1/page.html"));
    }
    // One request, which identifies itself with the binding's user agent.
    EXPECT_EQ(requests.size(), 1);
    // The moniker's "EngineAgent/1.0" is not what is sent. The text is trimmed before comparing
    // because a header value arrives without blanks around it.
    EXPECT_EQ(requests.first().header("User-Agent"), h.component->UserAgentText().trimmed().toUtf8());

    // Redirected to another host: the cookies stay behind.
    DownloadHarness other;
    // Only the address changes. The moniker still carries its cookies, so their absence at the
    // second host is the download's doing and not a lack of input.
    moniker.address = QUrl(Url(server.url("/page/file.zip")));
    // The server keeps the requests of the first download as well; this count lets mid() pick out
    // those of the second.
    const qsizetype before = server.requests().size();
    other.component->StartDownload(moniker, std::make_shared<BindContext>());
    ASSERT_TRUE(other.waitForCompletions(1));
    ASSERT_EQ(other.result(), S_OK);
    requests = server.requests().mid(before);
    // Without this flag the test would pass if the redirect were never followed, since the cookie
    // check inside the loop would then not run at all.
    bool reachedCdn = false;
    for (const auto& r : requests) {
        if (r.path == "/cdn/file.zip") {
            reachedCdn = true;
            EXPECT_FALSE(r.header("Cookie").has_value());
        }
    }
    EXPECT_TRUE(reachedCdn);
    // The redirect was reported with the new address.
    bool reported = false;
    for (const auto& p : other.progress)
        reported |= p.code == BINDSTATUS_REDIRECTING && p.statusText.endsWith(QStringLiteral("/cdn/file.zip"));
    EXPECT_TRUE(reported);
    EXPECT_TRUE(other.completed()->Redirected);
}

// Runs the same hand-over with and without a handler that rewrites the user agent. Neither may
// cost a second request: the server gives the file out once and answers 410 after that.
TEST(DownloadRequest, HandOverOfAOneTimeLinkAsksTheServerOnce)
{
    // Links behind a login often serve their file once: a second request
    // before the data would be refused.
    struct Case {
        const char* name;
        bool pageAgentHandler;  // the manager's handler puts the page's user agent in
    };
    for (const Case& c : {Case{"bindingAgent", false}, Case{"pageAgent", true}}) {
        FaultServer server;
        std::atomic<int> served{0};
        server.on("/once/file.zip", [&](const FaultServer::Request& r) {
            // The increment returns the old count: the first request sees 0 and gets the file, the
            // second sees 1 and is refused.
            if (served++ > 0)
                return FaultServer::status(410, "Gone", "used up");
            return FaultServer::file(Content, r);
        });
        DownloadHarness h;
        h.component->setAdditionalHeader({QStringLiteral("Content-Type: application/x-www-form-urlencoded")});
        if (c.pageAgentHandler) {
            h.component->OnBeginningTransaction = [](TBSCB*, const QString&, const QString&, quint32, QString& block) {
                // Replaces the agent line alone. The match stops before the CR, so the line end
                // and the headers after it survive. The caret matches only at the start of the
                // text, so this relies on User-Agent being the first line of the block.
                block.replace(QRegularExpression(QStringLiteral("^User-Agent: [^\\r]*")),
                              QStringLiteral("User-Agent: EngineAgent/1.0"));
                return S_OK;
            };
        }
        Moniker moniker;
        moniker.address = QUrl(Url(server.url("/once/file.zip")));
        moniker.cookies = QStringLiteral("sid=42");
        moniker.referrer = QStringLiteral("http://127.0.0.1/list.html");
        moniker.userAgent = QStringLiteral("EngineAgent/1.0");
        h.component->StartDownload(moniker, std::make_shared<BindContext>());
        ASSERT_TRUE(h.waitForCompletions(1)) << c.name;
        EXPECT_EQ(h.result(), S_OK) << c.name << ' ' << qPrintable(ErrorText(h.result()));
        EXPECT_EQ(Sha256(h.read("file.zip")), Sha256(Content)) << c.name;
        const auto requests = server.requests();
        // An assertion rather than an expectation, because requests[0] is read below and must
        // exist.
        ASSERT_EQ(requests.size(), 1) << c.name;
        EXPECT_EQ(requests[0].header("Cookie"), QByteArray("sid=42")) << c.name;
        EXPECT_EQ(requests[0].header("Referer"), QByteArray("http://127.0.0.1/list.html")) << c.name;
        EXPECT_EQ(requests[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded")) << c.name;
        EXPECT_EQ(requests[0].header("User-Agent"),
                  c.pageAgentHandler ? QByteArray("EngineAgent/1.0") : h.component->UserAgentText().trimmed().toUtf8())
            << c.name;
    }
}

// The first request goes out before the handler has named a file, so it carries no range. Once the
// handler picks the name of an existing partial, a second request asks for the rest.
TEST(DownloadRequest, APartialChosenAtTheStartIsResumedWithASecondRequest)
{
    FaultServer server;
    server.on("/files/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r, "\"d1\""); });
    DownloadHarness h;
    // The partial's name differs from the data.bin of the address, so it comes into play only when
    // OnBinding chooses it. It holds bytes 0 to 4999, which leaves 199811 of the 204811 to fetch
    // from offset 5000.
    h.plantPartial("chosen.bin", Content.left(5000), Url(server.url("/files/data.bin")), "\"d1\"",
                   quint64(Content.size()));
    quint64 sizeShown = 0;
    h.component->OnBinding = [&](TBSCB* binding, bool&) {
        // The size is already known here, so the answer to the first request has arrived before
        // the handler chooses the name.
        sizeShown = binding->FileSize;
        binding->FileName = QStringLiteral("chosen.bin");
    };
    h.component->StartDownload(Url(server.url("/files/data.bin")));
    ASSERT_TRUE(h.waitForCompletions(1));
    ASSERT_EQ(h.result(), S_OK) << qPrintable(ErrorText(h.result()));
    EXPECT_EQ(sizeShown, quint64(Content.size()));
    EXPECT_EQ(Sha256(h.read("chosen.bin")), Sha256(Content));
    // The finished file is the only entry left: nothing that belonged to the partial remains
    // beside it.
    EXPECT_EQ(h.entries(), QStringList{QStringLiteral("chosen.bin")});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[0].header("Range").has_value());
    EXPECT_EQ(requests[1].header("Range"), QByteArray("bytes=5000-"));
    EXPECT_EQ(requests[1].header("If-Range"), QByteArray("\"d1\""));
}

// Follows three requests: a plain one, then one for "bytes=5000-" after the handler has chosen the
// partial, which gets 416, then a plain one again. The third must fetch everything, because the
// 5000 planted bytes are given up.
TEST(DownloadRequest, ARangeRefusedAfterTheStartIsAskedWithoutOnce)
{
    FaultServer server;
    // The whole, but no range of it.
    server.on("/files/data.bin", [&](const FaultServer::Request& r) {
        // Tests whether the header is present, not what it says, so every range is refused
        // whatever its offset.
        if (r.header("Range"))
            return FaultServer::status(416, "Range Not Satisfiable", {}, "Content-Range: bytes */1\r\n");
        return FaultServer::file(Content, r);
    });
    DownloadHarness h;
    h.plantPartial("chosen.bin", Content.left(5000), Url(server.url("/files/data.bin")), "\"d1\"",
                   quint64(Content.size()));
    h.component->OnBinding = [&](TBSCB* binding, bool&) { binding->FileName = QStringLiteral("chosen.bin"); };
    h.component->StartDownload(Url(server.url("/files/data.bin")));
    ASSERT_TRUE(h.waitForCompletions(1));
    ASSERT_EQ(h.result(), S_OK) << qPrintable(ErrorText(h.result()));
    // Started over: the whole, from its first byte.
    EXPECT_EQ(Sha256(h.read("chosen.bin")), Sha256(Content));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_FALSE(requests[0].header("Range").has_value());
    EXPECT_EQ(requests[1].header("Range"), QByteArray("bytes=5000-"));
    EXPECT_FALSE(requests[2].header("Range").has_value());
    // The refused range is settled internally: no error status may be shown for a download that
    // ends well.
    EXPECT_FALSE(h.statuses().contains(QStringLiteral("Ошибка")));
}

// The context starts with the browser's callback registered. The download puts its own in that
// place while it runs, still passes progress on to the browser's, and restores it at the end.
TEST(DownloadRequest, TakeOverStepsTheBrowserCallbackAsideAndPutsItBack)
{
    // More than a transfer holds at once, so that the data comes in more than one piece.
    const QByteArray content = Pattern(5 * 1024 * 1024 + 11, 3);
    FaultServer server;
    server.on("/files/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(content, r); });
    DownloadHarness h;
    BrowserCallback browser;
    auto context = std::make_shared<BindContext>();
    ASSERT_EQ(context->RegisterBindStatusCallback(&browser, nullptr), S_OK);
    Moniker moniker;
    moniker.address = QUrl(Url(server.url("/files/data.bin")));
    h.component->StartDownload(moniker, context);
    // Checked before any waiting: the exchange has already happened when StartDownload returns.
    EXPECT_NE(context->bindStatusCallback(), &browser);
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), S_OK);
    EXPECT_EQ(Sha256(h.read("data.bin")), Sha256(content));
    // The browser's callback is stopped exactly once, and the value it receives is 200 rather than
    // S_OK.
    EXPECT_EQ(browser.stops, QList<HResult>{200});
    EXPECT_TRUE(browser.codes.contains(BINDSTATUS_DOWNLOADINGDATA));
    EXPECT_EQ(context->bindStatusCallback(), &browser);
}

// The body of a PUT is the whole file that PutFileName names, sent once;
// PostData is not sent then.
TEST(DownloadRequest, PutSendsTheWholeFileOfPutFileNameAsItsBody)
{
    // 153603 bytes, different in length and pattern from Content, so the uploaded body and the
    // downloaded answer cannot be mistaken for each other.
    const QByteArray upload = Pattern(150 * 1024 + 3, 11);
    FaultServer server;
    server.on("/files/put.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    DownloadHarness h;
    const QString putFile = QDir(h.appFolder.path()).filePath(QStringLiteral("upload.bin"));
    QFile file(putFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(upload);
    // Closing writes out what is still buffered; the component opens the file by its name and
    // would otherwise risk reading a shortened one.
    file.close();
    h.component->setMethod(TBindVerbOption::Put);
    h.component->PutFileName = putFile;
    // Set on purpose next to PutFileName: the body received must be the file alone, and PostSize
    // must count the file's bytes rather than this text.
    h.component->PostData = QStringLiteral("ignored=1");
    h.component->StartDownload(Url(server.url("/files/put.bin")));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), S_OK) << qPrintable(ErrorText(h.result()));
    EXPECT_EQ(h.completed()->PostSize, quint64(upload.size()));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, QByteArray("PUT"));
    EXPECT_EQ(Sha256(requests[0].body), Sha256(upload));
    EXPECT_EQ(Sha256(h.read("put.bin")), Sha256(Content));
}

// The OnResponse handler sees the answer to the request, and what it answers
// is the download's: a failure ends it with that result before a file is made.
TEST(DownloadRequest, TheResponseHandlersResultIsTheDownloads)
{
    // Pairs what the handler returns with the result the download must end in. S_FALSE is a
    // success code, so it lets the download go on and the final result is plain S_OK; failure
    // codes come through unchanged.
    const struct {
        const char* name;
        HResult answer;
        HResult result;
        bool saved;
    } cases[] = {
        {"accepted", S_OK, S_OK, true},
        {"accepted with a note", S_FALSE, S_OK, true},
        {"refused", E_FAIL, E_FAIL, false},
        {"refused otherwise", INET_E_DOWNLOAD_FAILURE, INET_E_DOWNLOAD_FAILURE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultServer server;
        server.on("/files/answer.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
        DownloadHarness h;
        QList<quint32> codes;
        QString responseHeaders;
        h.component->OnResponse = [&](TBSCB*, quint32 code, const QString& response, const QString&, QString&) {
            codes.append(code);
            responseHeaders = response;
            return c.answer;
        };
        h.component->StartDownload(Url(server.url("/files/answer.bin")));
        ASSERT_TRUE(h.waitForCompletions(1));
        EXPECT_EQ(h.result(), c.result) << qPrintable(ErrorText(h.result()));
        // One entry means that the handler was called once, with the status of the only answer.
        EXPECT_EQ(codes, QList<quint32>{200});
        // Header names are case-insensitive, so the search is too. For this body the text looked
        // for is "Content-Length: 204811".
        EXPECT_TRUE(responseHeaders.contains(QStringLiteral("Content-Length: %1").arg(Content.size()),
                                             Qt::CaseInsensitive))
            << qPrintable(responseHeaders);
        // After a refusal the folder must be empty, which rules out a leftover partial as well as
        // a finished file.
        EXPECT_EQ(h.entries(), c.saved ? QStringList{QStringLiteral("answer.bin")} : QStringList());
        if (c.saved) {
            EXPECT_EQ(Sha256(h.read("answer.bin")), Sha256(Content));
        }
    }
}

TEST(DownloadRequest, PostRedirectedBySeeOtherOrFoundIsFollowedAsGet)
{
    for (int code : {302, 303}) {
        FaultServer server;
        server.on("/submit", [&](const FaultServer::Request&) {
            // The location is a path without a host, so the client has to resolve it against the
            // address it posted to.
            return FaultServer::status(code, "Moved", "see there", "Location: /result\r\n");
        });
        server.on("/result", [&](const FaultServer::Request&) {
            // The address ends in "result" with no extension; the name result.bin that is read
            // back below comes from this header.
            FaultServer::Reply reply = FaultServer::status(200, "OK", Content,
                                                           "Content-Disposition: attachment; filename=result.bin\r\n");
            return reply;
        });
        DownloadHarness h;
        h.component->setMethod(TBindVerbOption::Post);
        h.component->PostData = QStringLiteral("a=1&b=2");
        h.component->setAdditionalHeader({QStringLiteral("Content-Type: application/x-www-form-urlencoded")});
        h.component->StartDownload(Url(server.url("/submit")));
        ASSERT_TRUE(h.waitForCompletions(1));
        EXPECT_EQ(h.result(), S_OK) << code;
        EXPECT_EQ(Sha256(h.read("result.bin")), Sha256(Content));
        const auto requests = server.requests();
        // The form must be sent once, to /submit. Following the redirect with a GET and an empty
        // body keeps it from being submitted a second time to /result.
        ASSERT_EQ(requests.size(), 2) << code;
        EXPECT_EQ(requests[0].method, QByteArray("POST"));
        EXPECT_EQ(requests[0].body, QByteArray("a=1&b=2"));
        EXPECT_EQ(requests[1].method, QByteArray("GET"));
        EXPECT_EQ(requests[1].path, QByteArray("/result"));
        EXPECT_TRUE(requests[1].body.isEmpty());
    }
}

// Each row brings its own protected resource. Right credentials must work under both schemes;
// wrong and missing ones must end in E_ABORT, without an endless round of challenges.
TEST(DownloadRequest, CredentialsFromUserNameAndPassword)
{
    struct Case {
        const char* name;
        FaultServer::Handler handler;
        QString user;
        QString password;
        HResult result;
    };
    const Case cases[] = {
        {"basic", BasicProtected("anna", "s3cret"), "anna", "s3cret", S_OK},
        {"digest", DigestProtected("boris", "pa:ss"), "boris", "pa:ss", S_OK},
        {"basicWrong", BasicProtected("anna", "s3cret"), "anna", "nope", E_ABORT},
        {"noCredentials", BasicProtected("anna", "s3cret"), "", "", E_ABORT},
    };
    for (const Case& c : cases) {
        FaultServer server;
        server.on("/private/data.bin", c.handler);
        DownloadHarness h;
        h.component->UserName = c.user;
        h.component->Password = c.password;
        h.component->StartDownload(Url(server.url("/private/data.bin")));
        ASSERT_TRUE(h.waitForCompletions(1)) << c.name;
        EXPECT_EQ(h.result(), c.result) << c.name;
        if (c.result == S_OK) {
            EXPECT_EQ(Sha256(h.read("data.bin")), Sha256(Content)) << c.name;
        } else {
            // The status shown is the reason phrase of the server's 401 line.
            EXPECT_TRUE(h.statuses().contains(QStringLiteral("Unauthorized"))) << c.name;
            // The 401 answer has a body too, "login first"; it must not be saved as if it were the
            // requested file.
            EXPECT_TRUE(h.entries().isEmpty()) << c.name;
        }
    }
}

TEST(DownloadRequest, AuthenticateHandlerAnswersInsteadOfTheProperties)
{
    FaultServer server;
    server.on("/private/data.bin", BasicProtected("anna", "s3cret"));
    DownloadHarness h;
    // Wrong on purpose: if the property were used in place of the handler's answer, the server
    // would refuse and the result would not be S_OK.
    h.component->UserName = QStringLiteral("wrong");
    int asked = 0;
    h.component->OnAuthenticate = [&](TBSCB*, QWidget*&, QString& user, QString& password) {
        ++asked;
        user = QStringLiteral("anna");
        password = QStringLiteral("s3cret");
        return S_OK;
    };
    h.component->StartDownload(Url(server.url("/private/data.bin")));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), S_OK);
    // One challenge leads to one question; the handler is not asked again once its answer has been
    // accepted.
    EXPECT_EQ(asked, 1);
}

// Tries two chains. In the first, the starting host demands the credentials and then redirects to
// a public file on another host. In the second, the other host itself demands them, and answering
// its own challenge is allowed: the download could not succeed otherwise.
TEST(DownloadRequest, CredentialsNeverFollowARedirectToAnotherHost)
{
    FaultServer server;
    const QByteArray otherHost = "http://localhost:" + QByteArray::number(server.port());
    // Asks for credentials, then sends the client on to another host.
    server.on("/private/start", [&](const FaultServer::Request& r) {
        // Redirects only after a correct login, so the client does hold credentials it has already
        // used when it moves on to the other host.
        if (r.header("Authorization") == BasicFor("anna", "s3cret"))
            return FaultServer::status(302, "Found", {}, "Location: " + otherHost + "/public/data.bin\r\n");
        return FaultServer::status(401, "Unauthorized", {}, "WWW-Authenticate: Basic realm=\"r\"\r\n");
    });
    // Sends the client to another host that asks for credentials.
    server.on("/hop", [&](const FaultServer::Request&) {
        return FaultServer::status(302, "Found", {}, "Location: " + otherHost + "/private2/data.bin\r\n");
    });
    server.on("/private2/data.bin", BasicProtected("anna", "s3cret"));
    server.on("/public/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    for (const QByteArray& path : {QByteArray("/private/start"), QByteArray("/hop")}) {
        DownloadHarness h;
        h.component->UserName = QStringLiteral("anna");
        h.component->Password = QStringLiteral("s3cret");
        const qsizetype before = server.requests().size();
        h.component->StartDownload(Url(server.url(path)));
        ASSERT_TRUE(h.waitForCompletions(1));
        EXPECT_EQ(h.result(), S_OK) << path.constData();
        // Named after the last address of the chain.
        EXPECT_EQ(Sha256(h.read("data.bin")), Sha256(Content));
        for (const auto& r : server.requests().mid(before)) {
            // True for /private/start and for /private2/data.bin, the two resources that ask for a
            // login; /hop and /public/data.bin do not match the prefix.
            const bool asked = r.path.startsWith("/private");
            // Fails only for a request that carries the header to a path that never asked. The
            // first try at a protected path has no header yet and passes as well.
            EXPECT_EQ(r.header("Authorization").has_value() && !asked, false) << r.path.constData();
            if (r.path == "/public/data.bin" || r.path == "/hop") {
                EXPECT_FALSE(r.header("Authorization").has_value()) << r.path.constData();
            }
        }
    }
}

TEST(DownloadRequest, ProxyGetsTheRequestAndItsCredentials)
{
    FaultServer proxy;
    proxy.on("/files/far.bin", [&](const FaultServer::Request& r) {
        // Missing and wrong proxy credentials both get 407, the proxy's counterpart of 401. The
        // client therefore has to answer with Proxy-Authorization, not Authorization.
        if (r.header("Proxy-Authorization") != BasicFor("pu", "pp"))
            return FaultServer::status(407, "Proxy Authentication Required", {},
                                       "Proxy-Authenticate: Basic realm=\"proxy\"\r\n");
        return FaultServer::file(Content, r);
    });
    DownloadHarness h;
    h.component->ProxySettings.AutoLoadProxy = true;
    h.component->ProxySettings.Server = QStringLiteral("127.0.0.1");
    h.component->ProxySettings.Port = proxy.port();
    h.component->ProxySettings.User = QStringLiteral("pu");
    h.component->ProxySettings.Password = QStringLiteral("pp");
    h.component->Loaded();
    // Names under .invalid are reserved and never resolve, so the file can only have come through
    // the proxy.
    h.component->StartDownload(QStringLiteral("http://downloads.example.invalid/files/far.bin"));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), S_OK) << qPrintable(ErrorText(h.result()));
    EXPECT_EQ(Sha256(h.read("far.bin")), Sha256(Content));
    // A proxy needs to know the target host, so the request line carries the full address, not
    // just the path as in a direct request.
    EXPECT_TRUE(proxy.requests().last().target.startsWith("http://downloads.example.invalid/files/far.bin"));
}

TEST(DownloadRequest, ClosedProxyPortFailsNamingTheProxy)
{
    // The server takes a free port and gives it up at the end of the block, leaving a number that
    // nothing is expected to listen on.
    int port;
    {
        FaultServer gone;
        port = gone.port();
    }
    DownloadHarness h;
    h.component->ProxySettings.AutoLoadProxy = true;
    h.component->ProxySettings.Server = QStringLiteral("127.0.0.1");
    h.component->ProxySettings.Port = port;
    h.component->Loaded();
    h.component->StartDownload(QStringLiteral("http://downloads.example.invalid/files/far.bin"));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), INET_E_CANNOT_CONNECT);
    // The usual text for a failed connection is followed by a sentence naming the proxy's address
    // and port, so the user does not blame the file's own host. The direct case in the last test
    // gets the usual text alone.
    EXPECT_EQ(h.statuses().last(), ErrorText(INET_E_CANNOT_CONNECT)
                                       + QStringLiteral(" Прокси-сервер 127.0.0.1:%1 не отвечает.").arg(port));
    EXPECT_TRUE(h.entries().isEmpty());
}

// Downloads go the way the engine's pages go: the engine sends loopback
// addresses and the names localhost and *.localhost to no proxy, so neither
// do they, also where a redirect leads there.
TEST(DownloadRequest, LoopbackAndLocalhostGoDirectWhileAProxyIsSet)
{
    // 2100 bytes against the 137 of the proxy's page: a wrong size tells at once which of the two
    // servers answered.
    const QByteArray report = Pattern(2100, 5);
    FaultServer server;
    server.on("/report.txt", [&](const FaultServer::Request& r) { return FaultServer::file(report, r); });
    // A proxy that cannot reach the file answers with a page of its own.
    const QByteArray proxyPage(137, 'p');
    FaultServer proxy;
    proxy.on("/report.txt", [&](const FaultServer::Request&) { return FaultServer::Reply{.body = proxyPage}; });
    // The redirect leads from a proxied name to a loopback address. The first hop must use the
    // proxy and the second must not, which is why its row expects one proxy request and still the
    // real report.
    proxy.on("/hop/report.txt", [&](const FaultServer::Request&) {
        return FaultServer::status(302, "Found", {}, "Location: " + server.url("/report.txt") + "\r\n");
    });
    const QString port = QString::number(server.port());
    struct Case {
        QString address;
        QByteArray expected;
        int proxyRequests;
    };
    // The three loopback and localhost spellings must leave the proxy untouched. The .invalid
    // names can only be reached through it, which proves that the proxy setting is in force at
    // all.
    const Case cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/report.txt").arg(port), report, 0},
        {QStringLiteral("http://localhost:%1/report.txt").arg(port), report, 0},
        {QStringLiteral("http://files.localhost:%1/report.txt").arg(port), report, 0},
        {QStringLiteral("http://files.example.invalid/report.txt"), proxyPage, 1},
        {QStringLiteral("http://files.example.invalid/hop/report.txt"), report, 1},
    };
    for (const Case& c : cases) {
        // The proxy is shared by all rows, so each one counts only the requests added since this
        // point.
        const qsizetype proxied = proxy.requests().size();
        DownloadHarness h;
        h.component->ProxySettings.AutoLoadProxy = true;
        h.component->ProxySettings.Server = QStringLiteral("127.0.0.1");
        h.component->ProxySettings.Port = proxy.port();
        h.component->Loaded();
        h.component->StartDownload(c.address);
        ASSERT_TRUE(h.waitForCompletions(1)) << qPrintable(c.address);
        EXPECT_EQ(h.result(), S_OK) << qPrintable(c.address) << " " << qPrintable(ErrorText(h.result()));
        const QByteArray saved = h.read(QStringLiteral("report.txt"));
        EXPECT_EQ(saved.size(), c.expected.size()) << qPrintable(c.address);
        EXPECT_TRUE(saved == c.expected) << qPrintable(c.address);
        EXPECT_EQ(proxy.requests().size() - proxied, c.proxyRequests) << qPrintable(c.address);
    }
}

TEST(DownloadRequest, RefusedAddressesCompleteAtOnce)
{
    struct Case {
        QString address;
        HResult result;
    };
    // The first two are well-formed addresses whose scheme is not served; the third has no scheme
    // at all and is therefore reported as invalid rather than as an unknown protocol.
    for (const Case& c : {Case{QStringLiteral("ftp://127.0.0.1/x.bin"), INET_E_UNKNOWN_PROTOCOL},
                          Case{QStringLiteral("file:///etc/passwd"), INET_E_UNKNOWN_PROTOCOL},
                          Case{QStringLiteral("not an address"), INET_E_INVALID_URL}}) {
        DownloadHarness h;
        h.component->StartDownload(c.address);
        // Reported during StartDownload itself; the binding never runs.
        ASSERT_EQ(h.completions.size(), 1u) << qPrintable(c.address);
        EXPECT_EQ(h.result(), c.result);
        EXPECT_EQ(h.completed()->State, 0);
        EXPECT_TRUE(h.component->RunningBindings().isEmpty());
    }
}

// Offline holds for the whole process: a new download fails at once and asks
// the server nothing, one already running goes on to its end.
TEST(DownloadRequest, OfflineRefusesNewDownloadsAtOnceAndRunningOnesGoOn)
{
    // The held reply keeps a pointer to this flag. It is declared before the server and the
    // harness, so it is destroyed after both of them.
    std::atomic<bool> open{false};
    FaultServer server;
    server.on("/running.bin", [&open](const FaultServer::Request& r) {
        FaultServer::Reply reply = FaultServer::file(Content, r);
        // Stops after 32768 of the 204811 bytes until the flag is set, which keeps the download
        // unfinished while the offline switch is tried.
        reply.holdAfter = 32 * 1024;
        reply.holdUntil = &open;
        return reply;
    });
    server.on("/new.bin", [](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    DownloadHarness h;
    h.component->StartDownload(Url(server.url("/running.bin")));
    TBSCB* running = h.component->RunningBindings().constFirst();
    // Waits for the first bytes, so that the switch meets a transfer already under way and not one
    // that is still connecting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return running->BytesRead > 0; }, 20000));

    h.service.SetOffline(true);
    h.component->StartDownload(Url(server.url("/new.bin")));
    // No waiting before this check: the refusal must be reported within StartDownload. The refused
    // download completes first and takes index 0; the one started earlier finishes later and takes
    // index 1.
    ASSERT_EQ(h.completions.size(), 1u);
    EXPECT_EQ(h.result(), INET_E_NO_SESSION);
    EXPECT_EQ(ErrorText(h.result()), QStringLiteral("No Internet session was established."));
    EXPECT_EQ(h.completed()->State, 0);
    EXPECT_EQ(h.component->RunningBindings(), QList<TBSCB*>{running});

    open = true;
    ASSERT_TRUE(h.waitForCompletions(2));
    EXPECT_EQ(h.completed(1), running);
    EXPECT_EQ(h.result(1), S_OK);
    EXPECT_EQ(Sha256(h.read("running.bin")), Sha256(Content));
    EXPECT_FALSE(QFile::exists(h.path("new.bin")));
    // Has to run before the service goes online again, because from then on /new.bin is requested
    // as well.
    for (const FaultServer::Request& request : server.requests())
        EXPECT_EQ(request.path, QByteArray("/running.bin"));

    // Online again, the same address downloads.
    h.service.SetOffline(false);
    h.component->StartDownload(Url(server.url("/new.bin")));
    ASSERT_TRUE(h.waitForCompletions(3));
    EXPECT_EQ(h.result(2), S_OK);
    EXPECT_EQ(Sha256(h.read("new.bin")), Sha256(Content));
}

// The counterpart of the closed proxy port: no proxy is set, so the status is the plain error text
// with nothing added, and no file is left behind.
TEST(DownloadRequest, ClosedPortFailsWithItsText)
{
    int port;
    {
        FaultServer gone;
        port = gone.port();
    }
    DownloadHarness h;
    h.component->StartDownload(QStringLiteral("http://127.0.0.1:%1/files/x.bin").arg(port));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), INET_E_CANNOT_CONNECT);
    EXPECT_EQ(h.statuses().last(), ErrorText(INET_E_CANNOT_CONNECT));
    EXPECT_TRUE(h.entries().isEmpty());
}
