/*
 * Fetches one resource from a local server through the component, compares the saved file with the
 * source by hash, and checks the final status and that nothing else lies in the folder.
 */
#include <gtest/gtest.h>

#include "support/download_harness.h"
#include "support/fault_server.h"

TEST(DownloadBasic, KnownLength)
{
    FaultServer server;
    // 3145745 bytes: the last 17 fill no round block, so a lost tail changes the hash.
    const QByteArray content = Pattern(3 * 1024 * 1024 + 17);
    server.on("/files/data.bin", [&](const FaultServer::Request& r) { return FaultServer::file(content, r); });
    DownloadHarness h;
    h.component->StartDownload(QString::fromLatin1(server.url("/files/data.bin")));
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), S_OK);
    EXPECT_EQ(Sha256(h.read("data.bin")), Sha256(content));
    EXPECT_EQ(h.statuses().last(), QStringLiteral("Загрузка завершена"));
    for (const auto& p : h.progress)
        printf("%u %llu/%llu %s | %s | %s | %s\n", p.code, (unsigned long long)p.progress, (unsigned long long)p.progressMax, qPrintable(p.status), qPrintable(p.downloaded), qPrintable(p.speed), qPrintable(p.remainingTime));
    EXPECT_EQ(h.entries(), QStringList{QStringLiteral("data.bin")});
}
