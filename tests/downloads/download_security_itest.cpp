// HTTPS with the system's certificate store: a certificate that the store
// does not vouch for reaches OnSecurityProblem, and nothing is waived unless
// its handler says so.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include "downloads/download_texts.h"
#include "support/download_harness.h"

namespace {

// `openssl s_server` with a self-signed certificate, serving one response.
class TlsServer {
public:
    // The order of steps matters: the response file, key and certificate must exist before
    // s_server starts, since it loads the certificate and key at startup. A failure along the way
    // is not reported here; it surfaces as ready() staying false or as a failed download.
    TlsServer()
    {
        // s_server -HTTP sends the file as the whole response.
        QFile body(m_root.filePath(QStringLiteral("secure.bin")));
        // The header is part of the file, so Content-Length must match the body exactly: 100 *
        // 1024 gives 102400 bytes.
        if (body.open(QIODevice::WriteOnly))
            body.write("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(content().size()) + "\r\n\r\n"
                       + content());
        body.close();
        QProcess request;
        // -nodes leaves the key unencrypted, so s_server can load it without asking for a
        // passphrase. With -x509 the certificate signs itself, so no authority in the system store
        // stands behind it.
        request.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-keyout"),
                       m_root.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
                       m_root.filePath(QStringLiteral("cert.pem"))});
        request.waitForFinished(30000);
        // Listening without a port number lets the system pick a free one. The probe has to be
        // closed before s_server can bind the same port.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        m_port = probe.serverPort();
        probe.close();
        // s_server -HTTP resolves request paths against its working directory, so /secure.bin,
        // cert.pem and key.pem are all found in the temporary directory.
        m_server.setWorkingDirectory(m_root.path());
        m_server.start(QStringLiteral("openssl"),
                       {QStringLiteral("s_server"), QStringLiteral("-quiet"), QStringLiteral("-HTTP"),
                        QStringLiteral("-accept"), QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("-cert"),
                        QStringLiteral("cert.pem"), QStringLiteral("-key"), QStringLiteral("key.pem")});
        // start() returns before openssl listens, so the port is polled: 200 attempts of up to 50
        // ms plus a 20 ms pause, about 14 seconds at worst. A plain TCP connection is enough; no
        // TLS handshake is made.
        for (int attempt = 0; attempt < 200; ++attempt) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (socket.waitForConnected(50)) {
                m_ready = true;
                break;
            }
            QThread::msleep(20);
        }
    }
    ~TlsServer()
    {
        // s_server runs until it is stopped. Waiting for its end keeps QProcess from being
        // destroyed while the process still runs, and the directory outlives both because m_root
        // is declared first.
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    bool ready() const { return m_ready; }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/secure.bin").arg(m_port); }
    static QByteArray content() { return Pattern(100 * 1024, 17); }

private:
    QTemporaryDir m_root;
    QProcess m_server;
    int m_port = 0;
    bool m_ready = false;
};

} // namespace

TEST(DownloadSecurity, UntrustedCertificateIsRefusedUnlessTheHandlerWaivesIt)
{
    TlsServer server;
    // Without a listening server the first download would also fail, but for the wrong reason, so
    // the test stops here.
    ASSERT_TRUE(server.ready());
    {
        // No handler is set in this half: the download must end in an error, report the problem as
        // a status and an error text, and leave no entry behind.
        DownloadHarness h;
        h.component->StartDownload(server.url());
        ASSERT_TRUE(h.waitForCompletions(1));
        EXPECT_EQ(h.result(), INET_E_SECURITY_PROBLEM);
        EXPECT_TRUE(h.statuses().contains(QStringLiteral("Проблема защиты")));
        EXPECT_TRUE(h.errorTexts.contains(ErrorText(ERROR_INTERNET_INVALID_CA)));
        EXPECT_TRUE(h.entries().isEmpty());
    }
    {
        DownloadHarness h;
        QList<quint32> problems;
        // Returning S_OK is the waiver. The codes are collected so that the check below proves the
        // handler ran exactly once, with the invalid-CA code.
        h.component->OnSecurityProblem = [&](TBSCB*, quint32 problem) {
            problems.append(problem);
            return S_OK;
        };
        h.component->StartDownload(server.url());
        ASSERT_TRUE(h.waitForCompletions(1));
        EXPECT_EQ(h.result(), S_OK) << qPrintable(ErrorText(h.result()));
        EXPECT_EQ(problems, QList<quint32>{quint32(ERROR_INTERNET_INVALID_CA)});
        EXPECT_EQ(Sha256(h.read(QStringLiteral("secure.bin"))), Sha256(TlsServer::content()));
    }
}
