// Which files a download may write into: its own partial, resumed only while
// the resource is the same; a file it did not write is never touched, the
// download takes the next free name beside it. Real URL service, real record
// store, the fault server's versioned resources.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "downloads/download_texts.h"
#include "support/download_harness.h"
#include "support/fault_server.h"
#include "support/wait_until.h"

namespace {

using Validator = FaultServer::Validator;

// 614417 bytes each (600 * 1024 + 17), of the same length but from different seeds. A file glued
// together from both versions would therefore have the right size, and the tests have to compare
// hashes or whole contents to see a mix.
const QByteArray Version1 = Pattern(600 * 1024 + 17, 31);
const QByteArray Version2 = Pattern(600 * 1024 + 17, 32);

QString Url(const FaultServer& server, const QByteArray& path)
{
    return QString::fromLatin1(server.url(path));
}

// The resource at /files/data.bin in the version the test sets; the first
// answer without a range holds after HoldAfter bytes until `release`.
struct ChangingResource {
    // 204800 bytes, about a third of the 614417, so an interrupted run leaves a partial that is
    // neither empty nor complete.
    static constexpr qint64 HoldAfter = 200 * 1024;

    // The handler keeps `this`, so the object has to stay where it is for as long as requests can
    // come in.
    ChangingResource(FaultServer& server, Validator validator)
    {
        server.on("/files/data.bin", [this, validator](const FaultServer::Request& r) {
            FaultServer::Reply reply = FaultServer::versioned(version == 1 ? Version1 : Version2, version, validator, r);
            // exchange hands out true once, so a single request takes the hold even if two arrive
            // together. The second run of a test is then answered straight through without any
            // flag being reset.
            if (holdFirst.exchange(false)) {
                reply.holdAfter = HoldAfter;
                reply.holdUntil = &release;
            }
            return reply;
        });
    }
    // Read anew at each request: a test that sets 2 between two runs changes what the next answer
    // carries, body and validator alike. Any value but 1 serves Version2.
    std::atomic<int> version{1};
    std::atomic<bool> holdFirst{true};
    // Stays false in the tests that use this struct. A held download ends because the test cancels
    // it, so it cannot run to its end before the interruption.
    std::atomic<bool> release{false};
};

// Starts the download, lets HoldAfter bytes reach the file and interrupts it
// as closing the manager does; the partial and its record stay.
void DownloadAndInterrupt(DownloadHarness& h, const QString& address)
{
    h.component->StartDownload(address);
    // The binding is in the list as soon as StartDownload returns. value(0) gives a null pointer
    // on an empty list instead of asserting, and the next line turns that into a test failure. A
    // failed ASSERT leaves this helper but not the test that called it.
    TBSCB* binding = h.component->RunningBindings().value(0);
    ASSERT_NE(binding, nullptr);
    // Cancelling sooner could leave a partial of any size, even none. The server holds its answer
    // at the same count, so the wait ends while the download is still open.
    ASSERT_TRUE(waitUntil([&] { return binding->BytesRead >= quint64(ChangingResource::HoldAfter); }));
    // CancelAll ends the download with E_ABORT but keeps the record, and the second run depends on
    // that. CancelDownload drops the record, as CancellingForgetsTheRecord checks, so it would not
    // do here.
    h.component->CancelAll();
    ASSERT_TRUE(h.waitForCompletions(1));
    ASSERT_EQ(h.result(), E_ABORT);
}

} // namespace

// ---- a file of the same name that the download did not write ----

struct StrangerCase {
    const char* name;
    QStringList existing;  // files in the folder before, each unrelated
    QByteArray path;       // what the server serves
    QString taken;         // the name the download takes
};

class DownloadBesideAStranger : public testing::TestWithParam<StrangerCase> {};

TEST_P(DownloadBesideAStranger, KeepsEveryByteOfItAndTakesTheNextFreeName)
{
    const StrangerCase& c = GetParam();
    FaultServer server;
    server.on(c.path, [](const FaultServer::Request& r) {
        return FaultServer::versioned(Version1, 1, Validator::StrongETag, r);
    });
    DownloadHarness h;
    QStringList before;
    for (int i = 0; i < c.existing.size(); ++i) {
        // Each file gets its own seed, 50, 51 and so on, so that an overwrite, or two of these
        // files swapped, would show in the comparison below.
        h.write(c.existing[i], Pattern(1000, 50 + i));
        before.append(c.existing[i]);
    }
    QString shown;
    // Keeps the name as the binding has it when it is announced. Comparing it later with the
    // completed name shows that the free name was picked before this point and did not change
    // during the transfer.
    h.component->OnBinding = [&](TBSCB* binding, bool&) { shown = binding->FileName; };
    h.component->StartDownload(Url(server, c.path));
    ASSERT_TRUE(h.waitForCompletions(1));
    ASSERT_EQ(h.result(), S_OK) << qPrintable(ErrorText(h.result()));
    for (int i = 0; i < c.existing.size(); ++i)
        EXPECT_EQ(h.read(c.existing[i]), Pattern(1000, 50 + i)) << qPrintable(c.existing[i]);
    EXPECT_EQ(shown, c.taken);
    EXPECT_EQ(h.completed()->FileName, c.taken);
    EXPECT_EQ(h.completed()->FullPath(), h.path(c.taken));
    EXPECT_EQ(Sha256(h.read(c.taken)), Sha256(Version1));
    before.append(c.taken);
    // The expected list has to be in sorted order to match entries(). A space sorts before a dot,
    // so "data (1).bin" comes ahead of "data.bin" although it was appended last.
    before.sort();
    EXPECT_EQ(h.entries(), before);
    EXPECT_EQ(h.statuses().last(), QStringLiteral("Загрузка завершена"));
    // Nothing was resumed, and nothing is left to resume.
    for (const FaultServer::Request& request : server.requests())
        EXPECT_FALSE(request.header("Range").has_value());
    // The record is needed while the download can still be interrupted. Had it stayed after
    // success, a later download of the same address could take the finished file for a partial.
    EXPECT_TRUE(h.records.all().isEmpty());
}

// The number goes before the whole extension, so src.tar.gz becomes "src (1).tar.gz" and not
// "src.tar (1).gz". With data.bin and "data (1).bin" both taken, counting goes on to 2. In the
// last case the dot belongs to the folder README.x, so the file README still counts as having no
// extension and the number goes at its end.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadBesideAStranger,
    testing::Values(StrangerCase{"OneFile", {"data.bin"}, "/files/data.bin", "data (1).bin"},
                    StrangerCase{"TwoTaken", {"data.bin", "data (1).bin"}, "/files/data.bin", "data (2).bin"},
                    StrangerCase{"CompoundExtension", {"src.tar.gz"}, "/files/src.tar.gz", "src (1).tar.gz"},
                    StrangerCase{"NoExtension", {"README"}, "/files/README.x/README", "README (1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST may share the name of the parameterized suite: those cases are registered under the
// prefix Cases/, so the two do not meet in one suite.
TEST(DownloadBesideAStranger, ARecordOfAnotherAddressOrAnotherFileIsNoPartial)
{
    FaultServer server;
    server.on("/files/data.bin", [](const FaultServer::Request& r) {
        return FaultServer::versioned(Version1, 1, Validator::StrongETag, r);
    });
    struct Case {
        const char* name;
        std::function<void(DownloadHarness&, const QString& address)> plant;
    };
    const Case cases[] = {
        {"another address",
         [](DownloadHarness& h, const QString& address) {
             // Name, tag and bytes all fit the resource; the address in the record alone differs,
             // by its query. That has to be enough to treat data.bin as someone else's file.
             h.plantPartial("data.bin", Version1.left(1000), address + QStringLiteral("?other"), "\"v1\"", 0);
         }},
        {"the file was replaced since",
         [](DownloadHarness& h, const QString& address) {
             // The record written here describes the file as it is now. The steps below then put
             // another file at the same path with the same 1000 bytes, so neither path nor content
             // can give the change away, and the file's identity has to.
             h.plantPartial("data.bin", Version1.left(1000), address, "\"v1\"", quint64(Version1.size()));
             // Another file, made while the first still held its inode.
             h.write("new.bin", Version1.left(1000));
             ASSERT_EQ(::rename(QFile::encodeName(h.path("new.bin")).constData(),
                                QFile::encodeName(h.path("data.bin")).constData()), 0);
         }},
    };
    for (const Case& c : cases) {
        // The folder and the records are new for each case, while the server is shared. That is
        // why requests are counted before the start and only those after that count are looked at
        // below.
        DownloadHarness h;
        const QString address = Url(server, "/files/data.bin");
        c.plant(h, address);
        const QByteArray before = h.read("data.bin");
        const qsizetype requests = server.requests().size();
        h.component->StartDownload(address);
        ASSERT_TRUE(h.waitForCompletions(1)) << c.name;
        EXPECT_EQ(h.result(), S_OK) << c.name;
        // Compared with what was read after planting, so in the second case it is the replacement
        // file that must survive, not the first one.
        EXPECT_EQ(h.read("data.bin"), before) << c.name;
        EXPECT_EQ(Sha256(h.read("data (1).bin")), Sha256(Version1)) << c.name;
        EXPECT_FALSE(server.requests().mid(requests).last().header("Range").has_value()) << c.name;
    }
}

TEST(DownloadAgain, APartialLargerThanTheWholeIsRemovedWithItsRecordAndTheDownloadSaysSo)
{
    FaultServer server;
    server.on("/files/data.bin", [](const FaultServer::Request& r) {
        return FaultServer::versioned(Version1, 1, Validator::StrongETag, r);
    });
    DownloadHarness h;
    const QString address = Url(server, "/files/data.bin");
    // What an earlier run that appended MIME framing left.
    h.plantPartial("data.bin", Version1 + QByteArray(140, '-'), address, "\"v1\"", quint64(Version1.size()));
    // The planted file has 614557 bytes where its record expects 614417, so there is no rest to
    // ask for. The download owns this file by its record and may remove it, which frees the name:
    // the result is data.bin again and not "data (1).bin".
    h.component->StartDownload(address);
    ASSERT_TRUE(h.waitForCompletions(1));
    ASSERT_EQ(h.result(), S_OK) << qPrintable(ErrorText(h.result()));
    EXPECT_EQ(h.entries(), QStringList{QStringLiteral("data.bin")});
    EXPECT_EQ(Sha256(h.read("data.bin")), Sha256(Version1));
    EXPECT_TRUE(h.statuses().contains(
        QStringLiteral("Испорченный недокачанный файл «data.bin» удалён: загрузка начата заново")))
        << qPrintable(h.statuses().join(u'|'));
    // A range starting at 614557 would lie beyond the end of the resource, so the new start has to
    // be a plain request.
    EXPECT_FALSE(server.requests().last().header("Range").has_value());
    EXPECT_TRUE(h.records.all().isEmpty());
}

TEST(DownloadAgain, AnAnswerThatRunsPastTheWholeLeavesNoPartialThatLooksResumable)
{
    FaultServer server;
    server.on("/files/data.bin", [](const FaultServer::Request& r) {
        FaultServer::Reply reply = FaultServer::versioned(Version1, 1, Validator::StrongETag, r);
        // The rest as asked, then more, with no length to stop it.
        if (r.header("Range")) {
            // Chunked, the answer carries no length of its own, so the overrun shows only by
            // counting. 1000 bytes are on disk, 613417 are still wanted and 613557 come: 140 past
            // the recorded size of 614417.
            reply.chunked = true;
            reply.body += QByteArray(140, '-');
        }
        return reply;
    });
    DownloadHarness h;
    const QString address = Url(server, "/files/data.bin");
    h.plantPartial("data.bin", Version1.left(1000), address, "\"v1\"", quint64(Version1.size()));
    h.component->StartDownload(address);
    ASSERT_TRUE(h.waitForCompletions(1));
    // An overrun is treated unlike a short answer. Bytes past the announced end make the whole
    // file doubtful, so file and record both go and a later run starts from nothing, whereas a
    // file cut short is a true beginning and is kept.
    EXPECT_EQ(h.result(), INET_E_DOWNLOAD_FAILURE) << qPrintable(ErrorText(h.result()));
    EXPECT_EQ(h.statuses().last(),
              ErrorText(INET_E_DOWNLOAD_FAILURE) + QStringLiteral(" Сервер прислал больше, чем объявил: файл удалён."));
    EXPECT_TRUE(h.entries().isEmpty()) << qPrintable(h.entries().join(u' '));
    EXPECT_TRUE(h.records.all().isEmpty());
}

TEST(DownloadNames, TwoDownloadsOfOneNameAtOnceGetNamesOfTheirOwn)
{
    FaultServer server;
    std::atomic<bool> release{false};
    // Counts the answers: the first request gets Version1, the second Version2. Which of the two
    // requests arrives first is not fixed, so the check at the end accepts either pairing of name
    // and content.
    std::atomic<int> answered{0};
    server.on("/files/same.bin", [&](const FaultServer::Request& r) {
        // Both are under way before either ends.
        FaultServer::Reply reply = FaultServer::versioned(answered++ % 2 ? Version2 : Version1, 1,
                                                          Validator::StrongETag, r);
        // Holds each answer after 1000 bytes, so neither download can finish until the test sets
        // `release`.
        reply.holdAfter = 1000;
        reply.holdUntil = &release;
        return reply;
    });
    DownloadHarness h;
    QStringList shown;
    h.component->OnBinding = [&](TBSCB* binding, bool&) { shown.append(binding->FileName); };
    h.component->StartDownload(Url(server, "/files/same.bin"));
    h.component->StartDownload(Url(server, "/files/same.bin"));
    // Waiting for both names before the release makes the two downloads overlap. If the first had
    // already ended, its finished file would occupy the name and the test would no longer show two
    // live downloads competing for it.
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    release = true;
    ASSERT_TRUE(h.waitForCompletions(2));
    EXPECT_EQ(h.result(0), S_OK);
    EXPECT_EQ(h.result(1), S_OK);
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"same (1).bin", "same.bin"}));
    EXPECT_EQ(h.entries(), (QStringList{"same (1).bin", "same.bin"}));
    const QByteArray first = h.read("same.bin");
    const QByteArray second = h.read("same (1).bin");
    // Each file is one whole answer.
    EXPECT_TRUE((first == Version1 && second == Version2) || (first == Version2 && second == Version1));
}

// Two downloads that the user both let replace report.pdf: the first holds
// it, the second takes the next free name, and each file is one whole answer.
TEST(DownloadNames, TwoReplacementsOfOneFileAtOnceKeepEachAnswerWhole)
{
    FaultServer server;
    std::atomic<bool> release{false};
    for (const QByteArray& path : {QByteArray("/first.pdf"), QByteArray("/second.pdf")}) {
        // `path` is captured by value because the loop variable is gone by the time a request runs
        // the handler. `release` is captured by reference on purpose, since the test changes it
        // later.
        server.on(path, [&, path](const FaultServer::Request& r) {
            FaultServer::Reply reply = FaultServer::file(path == "/first.pdf" ? Version1 : Version2, r);
            reply.holdAfter = 1000;
            reply.holdUntil = &release;
            return reply;
        });
    }
    DownloadHarness h;
    h.write("report.pdf", "the user's report");
    QStringList shown;
    // Does what the request dialog does after the user agrees to replace a file: it sets the name
    // and puts the full path in ReplacePath. Both downloads get the same permission for the same
    // file.
    h.component->OnBinding = [&](TBSCB* binding, bool&) {
        binding->FileName = QStringLiteral("report.pdf");
        binding->ReplacePath = h.path(QStringLiteral("report.pdf"));
        // This is the name just set, not the one the download ends up with, so the list serves for
        // counting bindings and the final names are checked on disk.
        shown.append(binding->FileName);
    };
    h.component->StartDownload(Url(server, "/first.pdf"));
    h.component->StartDownload(Url(server, "/second.pdf"));
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    // Both have to be receiving before either may end. all_of is also true for an empty list, but
    // that cannot let the wait pass early: two bindings have been announced and the held answers
    // keep them running.
    ASSERT_TRUE(waitUntil([&] {
        const QList<TBSCB*>& running = h.component->RunningBindings();
        return std::all_of(running.begin(), running.end(), [](const TBSCB* b) { return b->BytesRead > 0; });
    }));
    release = true;
    ASSERT_TRUE(h.waitForCompletions(2));
    EXPECT_EQ(h.result(0), S_OK);
    EXPECT_EQ(h.result(1), S_OK);
    // Two files and not three: the user's own report was replaced by one answer, and the other
    // took the next free name.
    EXPECT_EQ(h.entries(), (QStringList{"report (1).pdf", "report.pdf"}));
    for (int index = 0; index < 2; ++index) {
        TBSCB* binding = h.completed(index);
        // The downloads may complete in either order, so the expected body is chosen by the
        // address of the binding and not by its index.
        const QByteArray expected = binding->Address.endsWith(QStringLiteral("/first.pdf")) ? Version1 : Version2;
        EXPECT_EQ(Sha256(h.read(binding->FileName)), Sha256(expected)) << binding->FileName.toStdString();
    }
}

// ---- an interrupted download, run again ----

struct AgainCase {
    const char* name;
    Validator validator;
    bool changes;      // the resource is another version on the second run
    bool resumed;      // the second run asks for the rest only
};

class DownloadAgain : public testing::TestWithParam<AgainCase> {};

// The first run is interrupted, the resource may change, and the second run must end with one
// whole version under the same name. It also checks the request itself, because a correct file
// alone would not show whether the rest or the whole was asked for.
TEST_P(DownloadAgain, ResumesOnlyTheSameBytesAndNeverMixesVersions)
{
    const AgainCase& c = GetParam();
    FaultServer server;
    ChangingResource resource(server, c.validator);
    DownloadHarness h;
    const QString address = Url(server, "/files/data.bin");
    DownloadAndInterrupt(h, address);
    const QByteArray part = h.read("data.bin");
    // More than HoldAfter is allowed, so the range expected below is built from the size really
    // found on disk.
    ASSERT_GE(part.size(), ChangingResource::HoldAfter);
    const auto record = h.records.find(h.path("data.bin"));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->address, address);
    EXPECT_EQ(record->expectedSize, quint64(Version1.size()));
    // A validator that cannot prove the bytes are the same is not stored at all. The empty string
    // in the record is what makes the second run leave out the range.
    EXPECT_EQ(record->validator,
              c.resumed ? QString::fromLatin1(FaultServer::validatorOf(1, c.validator)) : QString());

    // Changed after the first run, so the record still carries the validator of version 1 while
    // the server now has version 2.
    if (c.changes)
        resource.version = 2;
    // Completions add up over the life of the harness: the interrupted run is number 0, so this
    // one is waited for as the second and read as result(1).
    h.component->StartDownload(address);
    ASSERT_TRUE(h.waitForCompletions(2));
    ASSERT_EQ(h.result(1), S_OK) << qPrintable(ErrorText(h.result(1)));
    const FaultServer::Request last = server.requests().last();
    if (c.resumed) {
        // Ranges count from zero, so the size on disk is the offset of the first missing byte:
        // 204800 bytes there ask for "bytes=204800-". If-Range makes the request conditional: the
        // server sends the rest if the validator still matches and the whole resource if it does
        // not.
        EXPECT_EQ(last.header("Range"), "bytes=" + QByteArray::number(part.size()) + '-');
        EXPECT_EQ(last.header("If-Range"), FaultServer::validatorOf(1, c.validator));
    } else {
        EXPECT_FALSE(last.header("Range").has_value());
        EXPECT_FALSE(last.header("If-Range").has_value());
    }
    // With a changed resource the whole answer has to replace the old beginning. Appending it, or
    // keeping the first part, is what the hash would reveal.
    EXPECT_EQ(Sha256(h.read("data.bin")), Sha256(c.changes ? Version2 : Version1));
    EXPECT_EQ(h.entries(), QStringList{QStringLiteral("data.bin")});
    EXPECT_TRUE(h.records.all().isEmpty());
}

// `resumed` says that a range was asked for, not that it was granted. In StrongTagNewVersion and
// LastModifiedNewVersion the request names the old validator, the server answers with all of
// version 2, and the file starts over from that answer. A weak tag promises equivalent content,
// not equal bytes, so it cannot vouch for a partial.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadAgain,
    testing::Values(AgainCase{"StrongTagSameVersion", Validator::StrongETag, false, true},
                    AgainCase{"StrongTagNewVersion", Validator::StrongETag, true, true},
                    AgainCase{"LastModifiedSameVersion", Validator::LastModified, false, true},
                    AgainCase{"LastModifiedNewVersion", Validator::LastModified, true, true},
                    AgainCase{"WeakTagOnlyStartsOver", Validator::WeakETag, false, false},
                    AgainCase{"WeakTagOnlyNewVersion", Validator::WeakETag, true, false},
                    // No date is sent where there is a tag, nor one that is not older than its answer.
                    AgainCase{"WeakTagAndDateStartsOver", Validator::WeakETagAndDate, false, false},
                    AgainCase{"DateAsNewAsItsAnswerStartsOver", Validator::DateAsNewAsTheAnswer, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DownloadAgain, ABodyShorterThanItsLengthFailsAndIsResumedLater)
{
    FaultServer server;
    std::atomic<bool> cut{true};
    server.on("/files/data.bin", [&](const FaultServer::Request& r) {
        FaultServer::Reply reply = FaultServer::versioned(Version1, 1, Validator::StrongETag, r);
        // The whole length announced, part of the body, then a clean close.
        if (cut.exchange(false))
            reply.dropAfter = 300 * 1024;
        return reply;
    });
    DownloadHarness h;
    const QString address = Url(server, "/files/data.bin");
    h.component->StartDownload(address);
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), INET_E_DOWNLOAD_FAILURE);
    EXPECT_EQ(h.completed()->State, 4);
    EXPECT_EQ(h.statuses().last(), ErrorText(INET_E_DOWNLOAD_FAILURE));
    // What arrived before the close is kept, byte for byte. Together with the record checked next,
    // it is what the second run continues from.
    EXPECT_EQ(h.read("data.bin"), Version1.left(300 * 1024));
    ASSERT_TRUE(h.records.find(h.path("data.bin")).has_value());

    h.component->StartDownload(address);
    ASSERT_TRUE(h.waitForCompletions(2));
    ASSERT_EQ(h.result(1), S_OK);
    // 300 * 1024 is 307200, the number of bytes kept, and so the offset of the next one.
    EXPECT_EQ(server.requests().last().header("Range"), QByteArray("bytes=307200-"));
    EXPECT_EQ(Sha256(h.read("data.bin")), Sha256(Version1));
    EXPECT_EQ(h.statuses().last(), QStringLiteral("Загрузка завершена"));
}

TEST(DownloadAgain, AnEncodedPartIsNeverAppendedButStartsTheFileOver)
{
    FaultServer server;
    server.on("/files/data.bin", [&](const FaultServer::Request& r) {
        FaultServer::Reply reply = FaultServer::versioned(Version1, 1, Validator::StrongETag, r);
        // The rest of the file, compressed although nobody asked for it.
        if (r.header("Range")) {
            // Tag, offset and total all fit the planted record, so Content-Encoding is the one
            // header that rules this part out. The 1000 written here has to equal the size of the
            // partial planted below.
            reply.head = "HTTP/1.1 206 Partial Content\r\nETag: \"v1\"\r\nContent-Encoding: gzip\r\n"
                         "Content-Range: bytes 1000-"
                + QByteArray::number(Version1.size() - 1) + '/' + QByteArray::number(Version1.size()) + "\r\n";
            reply.body = qCompress(Version1.mid(1000));
        }
        return reply;
    });
    DownloadHarness h;
    const QString address = Url(server, "/files/data.bin");
    h.plantPartial("data.bin", Version1.left(1000), address, "\"v1\"", quint64(Version1.size()));
    h.component->StartDownload(address);
    ASSERT_TRUE(h.waitForCompletions(1));
    ASSERT_EQ(h.result(), S_OK) << qPrintable(ErrorText(h.result()));
    EXPECT_EQ(Sha256(h.read("data.bin")), Sha256(Version1));
    ASSERT_GE(server.requests().size(), 2);
    // One download makes both requests: the next to last asked for the rest, and after the encoded
    // answer the last one asked for the whole. The caller sees a single completion with success.
    EXPECT_TRUE(server.requests().at(server.requests().size() - 2).header("Range").has_value());
    EXPECT_FALSE(server.requests().last().header("Range").has_value());
}

TEST(DownloadAgain, CancellingForgetsTheRecord)
{
    FaultServer server;
    ChangingResource resource(server, Validator::StrongETag);
    DownloadHarness h;
    h.component->StartDownload(Url(server, "/files/data.bin"));
    TBSCB* binding = h.component->RunningBindings().value(0);
    ASSERT_NE(binding, nullptr);
    // Once bytes have been read, the download has its file and its record. Cancelling before that
    // could leave the check for an empty store with nothing to prove.
    ASSERT_TRUE(waitUntil([&] { return binding->BytesRead > 0; }));
    EXPECT_TRUE(h.records.find(h.path("data.bin")).has_value());
    // A cancel of this one download is final, so the record goes. Compare DownloadAndInterrupt,
    // where CancelAll gives the same E_ABORT but leaves the record for a later run.
    h.component->CancelDownload(binding);
    ASSERT_TRUE(h.waitForCompletions(1));
    EXPECT_EQ(h.result(), E_ABORT);
    EXPECT_TRUE(h.records.all().isEmpty());
}

// ---- answers that do not fit the request ----

namespace {

constexpr qint64 Planted = 1000;  // the bytes of the partial on disk

// A 206 of `content` from `first`, announcing `total`, with `head` lines
// after the status line.
FaultServer::Reply Part(const QByteArray& content, qint64 first, qint64 total, const QByteArray& head)
{
    // The last position in Content-Range is inclusive, hence size() - 1: Part(Version1, 1000,
    // 614417, ...) says "bytes 1000-614416/614417" and carries 613417 bytes. `head` is pasted in
    // as it is, so each line in it must end with \r\n.
    FaultServer::Reply reply;
    reply.head = "HTTP/1.1 206 Partial Content\r\n" + head + "Content-Range: bytes " + QByteArray::number(first) + '-'
        + QByteArray::number(content.size() - 1) + '/' + QByteArray::number(total) + "\r\n";
    reply.body = content.mid(first);
    return reply;
}

FaultServer::Reply Whole(const QByteArray& content, const QByteArray& tag)
{
    FaultServer::Reply reply;
    // `tag` is given with its double quotes, as they are part of an ETag value.
    reply.head = "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nETag: " + tag + "\r\n";
    reply.body = content;
    return reply;
}

// 1114417 and 414417 bytes. Both are longer than the planted 1000, so a part starting there exists
// in each, and both differ in size from the 614417 in the record.
const QByteArray Longer = Pattern(Version1.size() + 500000, 33);
const QByteArray Shorter = Pattern(Version1.size() - 200000, 34);

// One way for a 206 to disagree with what was asked or recorded, together with the outcome that is
// expected of it.
struct MisfitCase {
    const char* name;
    bool planted;  // a partial of Version1 with its record is there at the start
    // The answer to a request with a range; the others get the whole of `served`.
    std::function<FaultServer::Reply(const FaultServer::Request&)> part;
    QByteArray served;      // the entity the file must end as; empty: the download fails
};

class DownloadMisfit : public testing::TestWithParam<MisfitCase> {};

} // namespace

TEST_P(DownloadMisfit, NeverWritesAPartThatIsNotTheRestOfTheSameEntity)
{
    const MisfitCase& c = GetParam();
    FaultServer server;
    server.on("/files/data.bin", [&](const FaultServer::Request& r) {
        // A case without a partial sends no range, so its plain request has to be routed to `part`
        // too. For the planted cases a request without a range means that the download is starting
        // over, and it gets the whole entity.
        if (r.header("Range") || !c.planted)
            return c.part(r);
        return Whole(c.served, "\"v1\"");
    });
    DownloadHarness h;
    const QString address = Url(server, "/files/data.bin");
    if (c.planted)
        h.plantPartial("data.bin", Version1.left(Planted), address, "\"v1\"", quint64(Version1.size()));
    h.component->StartDownload(address);
    ASSERT_TRUE(h.waitForCompletions(1));
    // Two cases end here: a part in answer to a plain request, where there is no range to leave
    // out on a second try, and a part from another offset than the one asked for.
    if (c.served.isEmpty()) {
        EXPECT_EQ(h.result(), INET_E_DATA_NOT_AVAILABLE) << qPrintable(ErrorText(h.result()));
        EXPECT_EQ(h.statuses().last(), ErrorText(INET_E_DATA_NOT_AVAILABLE));
        // Nothing of the answer was written: a planted partial is as it was,
        // still resumable; a new file is gone with its record.
        if (c.planted) {
            EXPECT_EQ(h.read("data.bin"), Version1.left(Planted));
            ASSERT_EQ(h.records.all().size(), 1);
            EXPECT_EQ(h.records.all().first().validator, QStringLiteral("\"v1\""));
        } else {
            EXPECT_TRUE(h.entries().isEmpty()) << qPrintable(h.entries().join(u' '));
            EXPECT_TRUE(h.records.all().isEmpty());
        }
        return;
    }
    ASSERT_EQ(h.result(), S_OK) << qPrintable(ErrorText(h.result()));
    EXPECT_EQ(h.read("data.bin").size(), c.served.size());
    EXPECT_EQ(Sha256(h.read("data.bin")), Sha256(c.served));
    EXPECT_EQ(h.entries(), QStringList{QStringLiteral("data.bin")});
    EXPECT_TRUE(h.records.all().isEmpty());
    // The part was asked for, and the file started over without a range.
    const QList<FaultServer::Request> requests = server.requests();
    // Both requests belong to the one completion waited for above: the misfit is dealt with inside
    // the download, and its result is success.
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests.first().header("Range"), "bytes=" + QByteArray::number(Planted) + '-');
    EXPECT_FALSE(requests.last().header("Range").has_value());
    EXPECT_FALSE(requests.last().header("If-Range").has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadMisfit,
    testing::Values(
        // The second half of the resource, answered to a plain GET.
        MisfitCase{"PartToAPlainRequest", false,
                   [](const FaultServer::Request&) {
                       // Starts at 614417 / 2 = 307208. Taken for the whole, it would give a file
                       // that lacks its first half.
                       return Part(Version1, Version1.size() / 2, Version1.size(), "ETag: \"v1\"\r\n");
                   },
                   {}},
        // A server that ignores If-Range: the rest of version 2.
        MisfitCase{"PartOfAnotherTag", true,
                   [](const FaultServer::Request&) {
                       // Version2 is as long as Version1, so offset and total agree with the
                       // record and the tag alone shows that this is the rest of something else.
                       return Part(Version2, Planted, Version2.size(), "ETag: \"v2\"\r\n");
                   },
                   Version2},
        MisfitCase{"PartWithoutTheTag", true,
                   [](const FaultServer::Request&) { return Part(Version2, Planted, Version2.size(), {}); },
                   Version2},
        // The same tag for an entity of another size.
        MisfitCase{"TotalGrew", true,
                   [](const FaultServer::Request&) { return Part(Longer, Planted, Longer.size(), "ETag: \"v1\"\r\n"); },
                   Longer},
        MisfitCase{"TotalShrank", true,
                   [](const FaultServer::Request&) {
                       // The tag is the recorded one, but the total is 414417 where the record
                       // says 614417, so an equal tag is not enough to accept a part.
                       return Part(Shorter, Planted, Shorter.size(), "ETag: \"v1\"\r\n");
                   },
                   Shorter},
        // The rest in MIME framing, with a top-level Content-Range too.
        MisfitCase{"MultipartPart", true,
                   [](const FaultServer::Request&) {
                       // The outer headers give the right tag, offset and total. Content-Type is
                       // what tells that the body is wrapped in boundaries and part headers, which
                       // must not end up in the file.
                       FaultServer::Reply reply = Part(Version1, Planted, Version1.size(),
                                                       "ETag: \"v1\"\r\nContent-Type: multipart/byteranges; "
                                                       "boundary=THIS_STRING_SEPARATES\r\n");
                       // The 1000 in the inner Content-Range is spelled out and has to follow
                       // Planted if that changes.
                       reply.body = "--THIS_STRING_SEPARATES\r\nContent-Type: application/octet-stream\r\n"
                                    "Content-Range: bytes 1000-" + QByteArray::number(Version1.size() - 1) + '/'
                           + QByteArray::number(Version1.size()) + "\r\n\r\n" + Version1.mid(Planted)
                           + "\r\n--THIS_STRING_SEPARATES--\r\n";
                       return reply;
                   },
                   Version1},
        // More bytes than the range it names.
        MisfitCase{"LengthIsNotTheRange", true,
                   [](const FaultServer::Request&) {
                       FaultServer::Reply reply = Part(Version1, Planted, Version1.size(), "ETag: \"v1\"\r\n");
                       // The header names 613417 bytes and the body has 613557. The download
                       // starts over and still succeeds, with none of the extra bytes in the file.
                       reply.body += QByteArray(140, 'x');
                       return reply;
                   },
                   Version1},
        // The same entity, from another offset than asked.
        MisfitCase{"PartFromAnotherOffset", true,
                   [](const FaultServer::Request&) {
                       // The part starts at 2000 where 1000 was asked for. Appended to the
                       // partial, it would leave out bytes 1000 to 1999.
                       return Part(Version1, Planted * 2, Version1.size(), "ETag: \"v1\"\r\n");
                   },
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });
