// The command-line downloader: events as lines, exit code, resuming, options.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include "support/download_harness.h"
#include "support/fault_server.h"

namespace {

struct ToolRun {
    int exitCode;
    QStringList lines;
};

// `fileSizeLimit`: the child's RLIMIT_FSIZE in bytes, none when 0.
ToolRun RunTool(const QStringList& arguments, rlim_t fileSizeLimit = 0)
{
    QProcess tool;
    if (fileSizeLimit > 0) {
        tool.setChildProcessModifier([fileSizeLimit] {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    tool.start(qEnvironmentVariable("VELTRANE_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/veltrane-get"),
               arguments);
    tool.waitForFinished(30000);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(VeltraneGet, DownloadsResumesAndFails)
{
    FaultServer server;
    const QByteArray content = Pattern(300 * 1024, 21);
    server.on("/files/tool.bin", [&](const FaultServer::Request& r) {
        if (r.header("X-Key") != QByteArray("k1"))
            return FaultServer::status(403, "Forbidden", "key");
        return FaultServer::file(content, r);
    });
    QTemporaryDir folder;
    const QString url = QString::fromLatin1(server.url("/files/tool.bin"));

    ToolRun run = RunTool({QStringLiteral("--header"), QStringLiteral("X-Key: k1"), QStringLiteral("--user-agent"),
                       QStringLiteral("Tool/2"), url, folder.path()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Sha256(Read(folder.filePath(QStringLiteral("tool.bin")))), Sha256(content));
    EXPECT_TRUE(run.lines.last().startsWith(QStringLiteral("OnComplete result=0 ")));
    EXPECT_TRUE(run.lines.filter(QStringLiteral("OnBinding file=\"tool.bin\"")).size() == 1);
    EXPECT_TRUE(server.requests().last().header("User-Agent").value_or("").endsWith("SV1) Tool/2"));

    // Resumed after the bytes already there.
    QFile part(folder.filePath(QStringLiteral("tool.bin")));
    ASSERT_TRUE(part.resize(1000));
    run = RunTool({QStringLiteral("--header"), QStringLiteral("X-Key: k1"), url, folder.path()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(server.requests().last().header("Range"), QByteArray("bytes=1000-"));
    EXPECT_EQ(run.lines.filter(QStringLiteral("OnResume file=\"tool.bin\"")).size(), 1);
    EXPECT_EQ(Sha256(Read(folder.filePath(QStringLiteral("tool.bin")))), Sha256(content));

    // Refused: exit 1 with the status texts, the file untouched.
    ASSERT_TRUE(part.resize(1000));
    run = RunTool({url, folder.path()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.lines.filter(QStringLiteral("OnRespondText \"Forbidden\"")).size(), 1);
    EXPECT_EQ(Read(folder.filePath(QStringLiteral("tool.bin"))), content.left(1000));

    // Credentials from the options, and every chunk as it came.
    server.on("/private/tool.bin", [&](const FaultServer::Request& r) {
        if (r.header("Authorization") != "Basic " + QByteArray("anna:pw").toBase64())
            return FaultServer::status(401, "Unauthorized", "login", "WWW-Authenticate: Basic realm=\"r\"\r\n");
        return FaultServer::file(content, r);
    });
    QTemporaryDir other;
    run = RunTool({QStringLiteral("--user"), QStringLiteral("anna"), QStringLiteral("--password"), QStringLiteral("pw"),
                   QString::fromLatin1(server.url("/private/tool.bin")), other.path()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines.filter(QStringLiteral("OnAuthenticate user=\"anna\"")).size(), 1);
    qint64 chunks = 0;
    for (const QString& line : run.lines.filter(QStringLiteral("OnData length=")))
        chunks += line.section(QLatin1Char('='), 1).toLongLong();
    EXPECT_EQ(chunks, content.size());
    EXPECT_EQ(Sha256(Read(other.filePath(QStringLiteral("tool.bin")))), Sha256(content));

    EXPECT_EQ(RunTool({url}).exitCode, 2);
    EXPECT_EQ(RunTool({QStringLiteral("--proxy"), QStringLiteral("nohost"), url, folder.path()}).exitCode, 2);
}

TEST(VeltraneGet, FileSizeLimitEndsTheDownloadWithItsErrorText)
{
    FaultServer server;
    const QByteArray content = Pattern(1024 * 1024, 5);
    server.on("/files/big.bin", [&](const FaultServer::Request& r) { return FaultServer::file(content, r); });
    QTemporaryDir folder;
    const rlim_t limit = 256 * 1024;

    const ToolRun run = RunTool({QString::fromLatin1(server.url("/files/big.bin")), folder.path()}, limit);
    // Not killed by the signal: a failure of its own, with the system's text.
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_TRUE(run.lines.last().startsWith(QStringLiteral("OnComplete result=%1 ").arg(HResultFromErrno(EFBIG))))
        << run.lines.last().toStdString();
    EXPECT_EQ(run.lines.filter(QStringLiteral("Загрузка завершена")).size(), 0);
    const QByteArray written = Read(folder.filePath(QStringLiteral("big.bin")));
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
    QUrl address(QString::fromLatin1(server.url("/private/report.txt")));
    address.setUserInfo(QStringLiteral("anna:s3cret"));

    const ToolRun run = RunTool({address.toString(), folder.path()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Sha256(Read(folder.filePath(QStringLiteral("report.txt")))), Sha256(content));
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_EQ(run.lines.filter(QStringLiteral("s3cret")), QStringList());
    EXPECT_EQ(run.lines.filter(QStringLiteral("anna")), QStringList());
    EXPECT_FALSE(run.lines.filter(QStringLiteral("url=\"http://127.0.0.1:")).isEmpty())
        << run.lines.join(u'\n').toStdString();
}
