// Downloaded files carry the address they came from (and the page that
// linked them) in the extended attributes that other Linux download tools
// write, never with a user name or password in it.
#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/net/bind_context.h"
#include "support/download_harness.h"
#include "support/fault_server.h"

namespace {

// 307207 bytes, far more than the 1000 bytes planted for the resumed cases, so a resumed download
// still has most of the file to fetch.
const QByteArray Content = Pattern(300 * 1024 + 7);
const char* const OriginName = "user.xdg.origin.url";
const char* const ReferrerName = "user.xdg.referrer.url";

// Gives nullopt for any failure: no such attribute, no such file, or a value longer than the 4096
// bytes of the buffer.
std::optional<std::string> Attribute(const QString& path, const char* name)
{
    const QByteArray file = QFile::encodeName(path);
    char value[4096];
    const ssize_t size = ::getxattr(file.constData(), name, value, sizeof value);
    if (size < 0)
        return std::nullopt;
    // getxattr adds no terminating zero, so the returned size alone says where the value ends.
    return std::string(value, size_t(size));
}

// Returns void because ASSERT_EQ leaves the function with a plain return. A failure is recorded
// but does not stop the caller.
void SetAttribute(const QString& path, const char* name, const QByteArray& value)
{
    const QByteArray file = QFile::encodeName(path);
    // Flags of 0 create the attribute or replace an existing one.
    ASSERT_EQ(::setxattr(file.constData(), name, value.constData(), size_t(value.size()), 0), 0);
}

// True when files in `folder` can carry user attributes (tmpfs and some
// network file systems cannot).
bool KeepsUserAttributes(const QString& folder)
{
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral(".probe"));
    // O_EXCL refuses a file that already exists, so the unlink below removes nothing but the probe
    // made here. A folder where the probe cannot be created counts as unsuitable.
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    // Support depends on the file system, so it is found out by really writing an attribute.
    const bool kept = ::fsetxattr(fd, "user.veltrane.probe", "1", 1, 0) == 0;
    ::close(fd);
    ::unlink(probe.constData());
    return kept;
}

// What lies at the destination before the download starts; the last two kinds also get old origin
// and referrer marks.
enum class Before { Nothing, WholeOldFile, PartWithOldMarks };

struct OriginCase {
    const char* name;
    QByteArray request;          // address asked for; "@" stands for 127.0.0.1:<port>
    QByteArray referrer;         // the page of a hand-over; empty for a plain address
    Before before;
    QByteArray origin;           // expected user.xdg.origin.url
    QByteArray expectedReferrer; // expected user.xdg.referrer.url; empty: none
};

// Addresses keep the "@" mark because the port is not known until the server runs.
const OriginCase Cases[] = {
    {"PlainAddress", "http://@/files/a.bin", "", Before::Nothing, "http://@/files/a.bin", ""},
    {"CredentialsAreStripped", "http://user:secret@@/files/a.bin?x=1", "", Before::Nothing,
     "http://@/files/a.bin?x=1", ""},
    {"UserNameAloneIsStripped", "http://user@@/files/a.bin", "", Before::Nothing, "http://@/files/a.bin", ""},
    {"RedirectGivesTheFinalAddress", "http://@/moved/a.bin", "", Before::Nothing, "http://@/files/a.bin", ""},
    {"HandOverWritesTheReferrer", "http://@/files/a.bin", "http://me:pw@example.test/page.html", Before::Nothing,
     "http://@/files/a.bin", "http://example.test/page.html"},
    {"ReplacedFileGetsNewMarks", "http://@/files/a.bin", "", Before::WholeOldFile, "http://@/files/a.bin", ""},
    {"ResumedFileGetsNewMarksAndLosesTheOldReferrer", "http://@/files/part.bin", "", Before::PartWithOldMarks,
     "http://@/files/part.bin", ""},
    {"ResumedHandOverReplacesTheReferrer", "http://@/files/part.bin", "http://127.0.0.1/list.html",
     Before::PartWithOldMarks, "http://@/files/part.bin", "http://127.0.0.1/list.html"},
};

QByteArray WithPort(QByteArray address, const FaultServer& server)
{
    return address.replace("@/", "127.0.0.1:" + QByteArray::number(server.port()) + "/");
}

} // namespace

TEST(DownloadOrigin, FilesCarryTheirOriginWithoutCredentials)
{
    FaultServer server;
    // A whole body even when a range is asked for: the old file is replaced.
    server.on("/files/a.bin", [](const FaultServer::Request&) {
        FaultServer::Reply reply;
        reply.body = Content;
        return reply;
    });
    server.on("/files/part.bin", [](const FaultServer::Request& r) { return FaultServer::file(Content, r); });
    server.on("/moved/a.bin", [](const FaultServer::Request&) {
        FaultServer::Reply reply = FaultServer::status(302, "Found");
        // A relative address, resolved against the server's own; the file must be marked with this
        // one and not with the one first asked for.
        reply.head += "Location: /files/a.bin\r\n";
        return reply;
    });
    for (const OriginCase& c : Cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, so files, marks and completions of one case do not reach
        // the next.
        DownloadHarness h;
        // Skipping returns from the whole test, not just from this case.
        if (!KeepsUserAttributes(h.folder))
            GTEST_SKIP() << "the temporary folder " << qPrintable(h.folder)
                         << " keeps no user extended attributes";
        const QString name = QUrl(QString::fromLatin1(c.request)).fileName();
        Moniker moniker;
        // The user name and password are still in the address used for the download; only the
        // marks must be free of them. Set before the part is planted, which is recorded under this
        // address.
        moniker.address = QUrl::fromEncoded(WithPort(c.request, server));
        if (c.before == Before::WholeOldFile) {
            h.write(name, QByteArray("old contents"));
            // The user chose to replace it.
            h.component->OnBinding = [&](TBSCB* binding, bool&) {
                // The lambda refers to locals of this loop pass, which last until the wait for
                // completion below is over.
                binding->FileName = name;
                binding->ReplacePath = h.path(name);
            };
        } else if (c.before == Before::PartWithOldMarks) {
            // Leaves the first 1000 bytes with a record of their address, tag and full size, as an
            // interrupted download would.
            h.plantPartial(name, Content.left(1000), moniker.address.toString(), QStringLiteral("\"p1\""),
                           quint64(Content.size()));
        }
        // Done once the file exists, as an attribute needs a file to hold it. The old values
        // differ from the expected ones, so a mark left in place fails the checks.
        if (c.before != Before::Nothing) {
            SetAttribute(h.path(name), OriginName, "http://old.test/file");
            SetAttribute(h.path(name), ReferrerName, "http://old.test/page");
        }
        moniker.referrer = QString::fromLatin1(c.referrer);
        h.component->StartDownload(moniker, std::make_shared<BindContext>());
        ASSERT_TRUE(h.waitForCompletions(1));
        ASSERT_EQ(h.result(), S_OK);
        EXPECT_EQ(Sha256(h.read(name)), Sha256(Content));
        // A missing attribute is nullopt and never equals a string, so it fails here as a wrong
        // value does.
        EXPECT_EQ(Attribute(h.path(name), OriginName), WithPort(c.origin, server).toStdString());
        const auto referrer = Attribute(h.path(name), ReferrerName);
        // No referrer means no attribute at all: an old one must be removed, not emptied.
        if (c.expectedReferrer.isEmpty())
            EXPECT_EQ(referrer, std::nullopt);
        else
            EXPECT_EQ(referrer, c.expectedReferrer.toStdString());
    }
}
