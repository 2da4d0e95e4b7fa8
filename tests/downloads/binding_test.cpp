// The binding's own decisions, called directly as the URL service would,
// with a service that starts nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>
#include <cerrno>

#include "downloads/binding.h"
#include "downloads/download_component.h"
#include "downloads/download_texts.h"
#include "platform/net/bind_context.h"
#include "support/browser_callback.h"
#include "support/download_harness.h"
#include "support/fake_clock.h"
#include "support/fake_unfinished_downloads.h"
#include "support/fake_url_service.h"
#include "support/faulty_file_system.h"
#include "support/scripted_transfer.h"

namespace {

struct Fixture {
    Fixture()
        : component(service, files, unfinished, clock, folder.path())
    {
        component.DownloadDir = folder.path() + QLatin1Char('/');
        component.OnProgress = [this](TBSCB*, quint64 p, quint64 max, quint32 code, const QString& text,
                                      const QString&, const QString&, const QString&, const QString&,
                                      const QString& status) { progress.push_back({p, max, code, text, status}); };
        component.OnStatusText = [this](TBSCB*, const QString& text) { statusTexts.append(text); };
        component.OnErrorText = [this](TBSCB*, const QString& text) { errorTexts.append(text); };
        component.OnRespondText = [this](TBSCB*, const QString& text) { respondTexts.append(text); };
    }
    TBSCB* start(const QString& address)
    {
        component.StartDownload(address);
        return component.RunningBindings().isEmpty() ? nullptr : component.RunningBindings().last();
    }
    struct Progress {
        quint64 progress;
        quint64 max;
        quint32 code;
        QString text;
        QString status;
    };
    QTemporaryDir folder;
    FakeUrlService service;
    FaultyFileSystem files;
    FakeUnfinishedDownloads unfinished;
    FakeClock clock;
    TIEDownload component;
    std::vector<Progress> progress;
    QStringList statusTexts;
    QStringList errorTexts;
    QStringList respondTexts;
};

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(Binding, CreationReportsPreparingAndBusy)
{
    Fixture f;
    bool busyAtFirstReport = false;
    int itemIndex = 0;
    f.component.OnBusyStateChange = [&](TIEDownload* sender) {
        if (f.progress.empty())
            busyAtFirstReport = sender->DownloadBusy();
    };
    f.component.OnProgress = [&](TBSCB* b, quint64, quint64, quint32, const QString&, const QString&,
                                 const QString&, const QString&, const QString&, const QString& status) {
        if (status == QStringLiteral("Подготавливается..."))
            itemIndex = b->ItemIndex;
        f.progress.push_back({});
    };
    TBSCB* b = f.start(QStringLiteral("http://example.test/files/setup.exe"));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(busyAtFirstReport);
    EXPECT_EQ(itemIndex, -1);
    EXPECT_EQ(b->FileName, QStringLiteral("setup.exe"));
    EXPECT_EQ(b->FileExt, QStringLiteral("exe"));
    EXPECT_EQ(b->SourceHost, QStringLiteral("example.test"));
    EXPECT_EQ(f.service.binds.size(), 1);
    EXPECT_EQ(f.service.binds[0].context->bindStatusCallback(), b);
}

TEST(Binding, AddressIsShownWithoutItsUserNameAndPassword)
{
    Fixture f;
    TBSCB* b = f.start(QStringLiteral("http://anna:s3cret@example.test/files/setup.exe"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Address, QStringLiteral("http://example.test/files/setup.exe"));
    // The request still carries them.
    ASSERT_EQ(f.service.binds.size(), 1);
    EXPECT_EQ(f.service.binds[0].moniker.address.userInfo(), QStringLiteral("anna:s3cret"));
}

TEST(Binding, BindInfoFollowsVerbBodyAndRedirect)
{
    Fixture f;
    f.component.setMethod(TBindVerbOption::Post);
    f.component.PostData = QStringLiteral("a=1");
    TBSCB* b = f.start(QStringLiteral("http://example.test/form"));
    quint32 flags = 0;
    BindInfo info;
    ASSERT_EQ(b->GetBindInfo(flags, info), S_OK);
    EXPECT_EQ(flags, 0xB3u);
    EXPECT_EQ(info.bindVerb, quint32(BINDVERB_POST));
    EXPECT_EQ(info.body, QByteArray("a=1"));
    EXPECT_EQ(b->PostSize, 3u);
    EXPECT_TRUE(info.customVerb.isEmpty());
    ASSERT_EQ(b->OnProgress(0, 0, BINDSTATUS_REDIRECTING, QStringLiteral("http://example.test/next")), S_OK);
    EXPECT_TRUE(b->Redirected);
    EXPECT_EQ(f.statusTexts.count(BindStatusText(BINDSTATUS_REDIRECTING)), 2);
    ASSERT_EQ(b->GetBindInfo(flags, info), S_OK);
    EXPECT_EQ(info.bindVerb, quint32(BINDVERB_GET));
    EXPECT_TRUE(info.body.isEmpty());
}

TEST(Binding, CustomVerbOnlyForTheCustomMethod)
{
    Fixture f;
    f.component.CustomVerb = QStringLiteral("PROPFIND");
    f.component.setMethod(TBindVerbOption::Custom);
    TBSCB* custom = f.start(QStringLiteral("http://example.test/a.txt"));
    f.component.setMethod(TBindVerbOption::Put);
    TBSCB* put = f.start(QStringLiteral("http://example.test/b.txt"));
    quint32 flags = 0;
    BindInfo info;
    static_cast<void>(custom->GetBindInfo(flags, info));
    EXPECT_EQ(info.customVerb, QStringLiteral("PROPFIND"));
    static_cast<void>(put->GetBindInfo(flags, info));
    EXPECT_TRUE(info.customVerb.isEmpty());
    EXPECT_EQ(info.bindVerb, quint32(BINDVERB_PUT));
}

TEST(Binding, RangeLinesOfTheRangePropertyAndOfAPartial)
{
    enum class File { None, Stranger, Partial, PartialWithoutValidator, PartialOfAnotherAddress };
    struct Case {
        const char* name;
        const char* address;
        File file;
        QString rangeLines;  // empty: no Range line
    };
    const Case cases[] = {
        {"no file name: the property stays", "http://example.test/dir/", File::None, "Range: bytes=100-199\r\n"},
        {"no file: cleared", "http://example.test/x.bin", File::None, ""},
        {"a file no download left: nothing to resume", "http://example.test/x.bin", File::Stranger, ""},
        {"the partial: its size and validator", "http://example.test/x.bin", File::Partial,
         "Range: bytes=4-\r\nIf-Range: \"x1\"\r\n"},
        {"a partial without a strong validator starts over", "http://example.test/x.bin",
         File::PartialWithoutValidator, ""},
        {"the partial of another address", "http://example.test/x.bin", File::PartialOfAnotherAddress, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.component.DownloadMethod = TDownloadMethod::dlFile;
        f.component.Range = {100, 199};
        const QString path = f.folder.filePath("x.bin");
        if (c.file != File::None) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("1234");
        }
        if (c.file == File::Partial || c.file == File::PartialWithoutValidator
            || c.file == File::PartialOfAnotherAddress) {
            FileSystem::Status status;
            ASSERT_EQ(f.files.linkStatus(QFile::encodeName(path), status), 0);
            const QString address = c.file == File::PartialOfAnotherAddress ? QStringLiteral("http://example.test/y.bin")
                                                                            : QString::fromLatin1(c.address);
            const QString validator = c.file == File::PartialWithoutValidator ? QString() : QStringLiteral("\"x1\"");
            ASSERT_TRUE(f.unfinished.put(
                {path, address, QString(), validator, 10, status.identity.device, status.identity.inode, QString()}));
        }
        TBSCB* b = f.start(QString::fromLatin1(c.address));
        QString block;
        ASSERT_EQ(b->BeginningTransaction(QString::fromLatin1(c.address), QString(), 0, block), S_OK);
        const QStringList lines = block.split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.value(0), QStringLiteral("User-Agent: ") + f.component.UserAgentText());
        EXPECT_EQ(block.contains(QStringLiteral("Range:")), !c.rangeLines.isEmpty()) << qPrintable(block);
        if (!c.rangeLines.isEmpty()) {
            EXPECT_TRUE(block.contains(QStringLiteral("\r\n") + c.rangeLines)) << qPrintable(block);
        }
        EXPECT_TRUE(block.endsWith(QStringLiteral("Content-Type: application/x-www-form-urlencoded \r\n")));
    }
}

TEST(Binding, ProgressWithoutMaximumAndTheTakeOverAttachmentCode)
{
    Fixture f;
    f.component.Range = {0, 0};
    TBSCB* b = f.start(QStringLiteral("http://example.test/x.bin"));
    f.progress.clear();
    b->RangeBegin = 10;
    ASSERT_EQ(b->OnProgress(7, 0, BINDSTATUS_DOWNLOADINGDATA, QString()), S_OK);
    ASSERT_EQ(f.progress.size(), 1u);
    EXPECT_EQ(f.progress[0].progress, 17u);
    EXPECT_EQ(f.progress[0].max, 710u);
}

// In take-over mode the attachment notice belongs to the browser's own
// download, which this one replaces: it is neither reported nor passed on.
TEST(Binding, InTakeOverModeTheAttachmentCodeIsNeitherReportedNorForwarded)
{
    Fixture f;
    BrowserCallback browser;
    auto context = std::make_shared<BindContext>();
    ASSERT_EQ(context->RegisterBindStatusCallback(&browser, nullptr), S_OK);
    Moniker moniker;
    moniker.address = QUrl(QStringLiteral("http://example.test/x.bin"));
    f.component.StartDownload(moniker, context);
    TBSCB* taken = f.component.RunningBindings().constLast();
    ASSERT_NE(context->bindStatusCallback(), &browser);
    f.progress.clear();
    EXPECT_EQ(taken->OnProgress(0, 0, BINDSTATUS_CONTENTDISPOSITIONATTACH, QStringLiteral("x.bin")), S_OK);
    EXPECT_TRUE(f.progress.empty());
    EXPECT_TRUE(browser.codes.isEmpty());
    EXPECT_EQ(taken->OnProgress(5, 10, BINDSTATUS_DOWNLOADINGDATA, QString()), S_OK);
    EXPECT_EQ(browser.codes, QList<quint32>{BINDSTATUS_DOWNLOADINGDATA});
    ASSERT_EQ(f.progress.size(), 1u);
    EXPECT_EQ(f.progress[0].code, quint32(BINDSTATUS_DOWNLOADINGDATA));

    // Without a browser's callback the code is reported as any other.
    TBSCB* plain = f.start(QStringLiteral("http://example.test/y.bin"));
    f.progress.clear();
    EXPECT_EQ(plain->OnProgress(0, 0, BINDSTATUS_CONTENTDISPOSITIONATTACH, QString()), S_OK);
    ASSERT_EQ(f.progress.size(), 1u);
    EXPECT_EQ(f.progress[0].code, quint32(BINDSTATUS_CONTENTDISPOSITIONATTACH));
    EXPECT_EQ(f.progress[0].status, BindStatusText(BINDSTATUS_CONTENTDISPOSITIONATTACH));
}

// A report of an error code (below -10000 or above 12000) gives its error
// text, an empty respond text and the status text "Ошибка загрузки"; other
// codes give none of the three.
TEST(Binding, AnErrorReportEndsWithTheDownloadErrorStatusText)
{
    const struct {
        const char* name;
        std::function<void(Fixture&, TBSCB*, ScriptedTransfer&)> report;
        QStringList errorTexts;
        QStringList respondTexts;
        QStringList statusTexts;
    } cases[] = {
        {"cancelled",
         [](Fixture& f, TBSCB* b, ScriptedTransfer&) {
             f.component.CancelDownload(b);
             b->OnProgress(1, 2, BINDSTATUS_DOWNLOADINGDATA, QString());
         },
         {ErrorText(E_ABORT)}, {QString()}, {QStringLiteral("Ошибка загрузки")}},
        {"security problem", [](Fixture&, TBSCB* b, ScriptedTransfer&) { b->OnSecurityProblem(12045); },
         {ErrorText(12045)},
         {QString()}, {QStringLiteral("Ошибка загрузки")}},
        {"not found",
         [](Fixture&, TBSCB* b, ScriptedTransfer& transfer) {
             b->OnStartBinding(&transfer);
             QString headers;
             b->OnResponse(404, QString(), QString(), headers);
         },
         // "Ошибка" with the code 404, then the refusal, an error code.
         {ErrorText(E_ABORT)}, {HttpStatusText(404), QString()}, {QStringLiteral("Ошибка загрузки")}},
        {"finished", [](Fixture&, TBSCB* b, ScriptedTransfer&) { b->OnStopBinding(S_OK, QString()); }, {},
         {HttpStatusText(0)},
         {BindStatusText(0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTransfer transfer;  // outlives the binding, which releases it
        Fixture f;
        TBSCB* b = f.start(QStringLiteral("http://example.test/x.bin"));
        f.statusTexts.clear();
        f.respondTexts.clear();
        c.report(f, b, transfer);
        EXPECT_EQ(f.errorTexts, c.errorTexts);
        EXPECT_EQ(f.respondTexts, c.respondTexts);
        // The status texts of the progress steps come first; the report's last.
        ASSERT_FALSE(f.statusTexts.isEmpty());
        EXPECT_EQ(f.statusTexts.mid(f.statusTexts.size() - c.statusTexts.size()), c.statusTexts);
        EXPECT_EQ(f.statusTexts.contains(QStringLiteral("Ошибка загрузки")), !c.errorTexts.isEmpty());
    }
}

TEST(Binding, CancelBeforeTheStartRefusesIt)
{
    Fixture f;
    TBSCB* b = f.start(QStringLiteral("http://example.test/x.bin"));
    f.component.CancelDownload(b);
    EXPECT_EQ(b->State, 2);
    EXPECT_EQ(b->OnStartBinding(nullptr), E_FAIL);
    EXPECT_EQ(f.progress.back().status, QStringLiteral("Отменено"));
    int priority = 0;
    EXPECT_EQ(b->GetPriority(priority), E_ABORT);
    QString block;
    EXPECT_EQ(b->BeginningTransaction(QString(), QString(), 0, block), E_ABORT);
    QWidget* window = nullptr;
    QString user, password;
    f.component.UserName = QStringLiteral("u");
    EXPECT_EQ(b->Authenticate(window, user, password), S_OK);
    EXPECT_TRUE(user.isEmpty());
}

// A component whose credentials cannot be copied, as when memory runs out.
class OutOfMemoryComponent : public TIEDownload {
public:
    using TIEDownload::TIEDownload;
    bool CopyCredential(const QString&, QString&) const override { return false; }
};

TEST(Binding, CredentialsThatCannotBeCopiedReportOutOfMemoryAndAnswerWithNone)
{
    Fixture f;
    f.component.UserName = QStringLiteral("anna");
    f.component.Password = QStringLiteral("secret");
    QWidget* window = nullptr;
    QString user;
    QString password;
    TBSCB* copied = f.start(QStringLiteral("http://example.test/x.bin"));
    EXPECT_EQ(copied->Authenticate(window, user, password), S_OK);
    EXPECT_EQ(user, QStringLiteral("anna"));
    EXPECT_EQ(password, QStringLiteral("secret"));

    OutOfMemoryComponent component(f.service, f.files, f.unfinished, f.clock, f.folder.path());
    component.UserName = f.component.UserName;
    component.Password = f.component.Password;
    std::vector<std::pair<quint32, QString>> reports;
    QStringList statusTexts;
    component.OnProgress = [&](TBSCB*, quint64, quint64, quint32 code, const QString& text, const QString& downloaded,
                               const QString&, const QString&, const QString&, const QString& status) {
        reports.emplace_back(code, status + u'|' + text + u'|' + downloaded);
    };
    component.StartDownload(QStringLiteral("http://example.test/x.bin"));
    ASSERT_EQ(component.RunningBindings().size(), 1);
    EXPECT_EQ(component.RunningBindings().first()->Authenticate(window, user, password), S_OK);
    EXPECT_TRUE(user.isEmpty());
    EXPECT_TRUE(password.isEmpty());
    EXPECT_EQ(window, nullptr);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().first, quint32(E_OUTOFMEMORY));
    EXPECT_EQ(reports.back().second, QStringLiteral("Out of memory.|Out of memory.|0"));
}

TEST(Binding, SecurityProblemIsReportedAndNotWaivedWithoutAHandler)
{
    Fixture f;
    TBSCB* b = f.start(QStringLiteral("https://example.test/x.bin"));
    EXPECT_EQ(b->OnSecurityProblem(12045), S_FALSE);
    EXPECT_EQ(f.progress.back().status, QStringLiteral("Проблема защиты"));
    EXPECT_EQ(f.progress.back().code, 12045u);
    EXPECT_EQ(f.errorTexts.last(), ErrorText(12045));
    f.component.OnSecurityProblem = [](TBSCB*, quint32) { return S_OK; };
    EXPECT_EQ(b->OnSecurityProblem(12037), S_OK);
}

TEST(Binding, FullDiskEndsTheDownloadWithItsTextAndKeepsTheBytesWritten)
{
    constexpr qint64 MiB = 1024 * 1024;
    struct Case {
        const char* name;
        qint64 size;         // of the download
        qint64 room;         // what still fits on the disk
        bool failsWithData;  // a delivery's write fails, rather than the last one at the end
    };
    // The file reaches the writer's thread 1 MiB at a time; what is left in
    // the buffer goes when the transfer ends. A block that fails there ends
    // the download at a later delivery: at the latest when the writer's
    // bound (32 MiB waiting) made it write the failed block, long before 40 MiB.
    const Case cases[] = {
        {"DiskFull", 40 * MiB, MiB, true},
        {"ShortWriteThenDiskFull", 40 * MiB, MiB + MiB / 2, true},
        {"DiskFullAtTheEnd", 2 * MiB + MiB / 2, 2 * MiB + MiB / 4, false},
    };
    const HResult full = HResultFromErrno(ENOSPC);
    for (const Case& c : cases) {
        const QByteArray content = Pattern(c.size, 7);
        Fixture f;
        f.component.DownloadMethod = TDownloadMethod::dlFile;
        std::vector<HResult> completions;
        f.component.OnComplete = [&](TBSCB*, QIODevice*, HResult r) { completions.push_back(r); };
        TBSCB* b = f.start(QStringLiteral("http://example.test/files/big.bin"));
        ScriptedTransfer transfer;
        ASSERT_EQ(b->OnStartBinding(&transfer), S_OK);
        QString requestHeaders;
        ASSERT_EQ(b->OnResponse(200, QString(), QString(), requestHeaders), S_OK);
        f.files.room = c.room;
        HResult result = S_OK;
        for (qint64 at = 0; Succeeded(result) && at < content.size(); at += MiB / 4)
            result = transfer.deliver(*b, content.mid(at, MiB / 4));
        EXPECT_EQ(result, c.failsWithData ? full : S_OK) << c.name;
        EXPECT_EQ(transfer.aborted, c.failsWithData) << c.name;
        // The service ends the bind with the callback's answer.
        ASSERT_EQ(b->OnStopBinding(result, QString()), S_OK);
        EXPECT_EQ(completions, std::vector<HResult>{full}) << c.name;
        EXPECT_EQ(b->State, 4) << c.name;
        EXPECT_EQ(f.errorTexts, QStringList{ErrorText(full)}) << c.name;
        EXPECT_EQ(f.progress.back().status, ErrorText(full)) << c.name;
        EXPECT_TRUE(std::none_of(f.progress.begin(), f.progress.end(), [](const Fixture::Progress& p) {
            return p.status == QStringLiteral("Загрузка завершена");
        })) << c.name;
        EXPECT_EQ(ReadFile(f.folder.filePath(QStringLiteral("big.bin"))), content.first(c.room)) << c.name;
    }
}

TEST(Binding, AFileWhoseRecordCannotBeReadIsNeitherWrittenNorPassedBy)
{
    Fixture f;
    f.component.DownloadMethod = TDownloadMethod::dlFile;
    const QString path = f.folder.filePath(QStringLiteral("x.bin"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1234");
    }
    FileSystem::Status status;
    ASSERT_EQ(f.files.linkStatus(QFile::encodeName(path), status), 0);
    ASSERT_TRUE(f.unfinished.put({path, QStringLiteral("http://example.test/x.bin"), QString(), QStringLiteral("\"x1\""),
                                  10, status.identity.device, status.identity.inode, QString()}));
    f.unfinished.setFailAll(true);
    std::vector<HResult> completions;
    f.component.OnComplete = [&](TBSCB*, QIODevice*, HResult r) { completions.push_back(r); };
    TBSCB* b = f.start(QStringLiteral("http://example.test/x.bin"));
    ScriptedTransfer transfer;
    ASSERT_EQ(b->OnStartBinding(&transfer), S_OK);
    QString block;
    ASSERT_EQ(b->BeginningTransaction(QStringLiteral("http://example.test/x.bin"), QString(), 0, block), S_OK);
    // No resume is tried on it...
    EXPECT_FALSE(block.contains(QStringLiteral("Range:"))) << qPrintable(block);
    QString requestHeaders;
    const HResult refused = b->OnResponse(200, QString(), QString(), requestHeaders);
    EXPECT_EQ(refused, INET_E_CANNOT_LOCK_REQUEST);
    EXPECT_TRUE(transfer.aborted);
    ASSERT_EQ(b->OnStopBinding(refused, QString()), S_OK);
    EXPECT_EQ(completions, std::vector<HResult>{INET_E_CANNOT_LOCK_REQUEST});
    // ...and it is neither written, nor left for another name, nor forgotten.
    EXPECT_EQ(f.progress.back().status,
              ErrorText(INET_E_CANNOT_LOCK_REQUEST) + u' ' + QString::fromLatin1(FakeUnfinishedDownloads::Refused));
    EXPECT_EQ(ReadFile(path), QByteArray("1234"));
    EXPECT_EQ(QDir(f.folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("x.bin")});
    f.unfinished.setFailAll(false);
    EXPECT_EQ(f.unfinished.all().size(), 1);
}

TEST(Binding, AnEndShortOfTheAnnouncedSizeFailsAndStaysToBeResumed)
{
    for (const qsizetype delivered : {3000, 5000}) {
        SCOPED_TRACE(delivered);
        Fixture f;
        f.component.DownloadMethod = TDownloadMethod::dlFile;
        std::vector<HResult> completions;
        f.component.OnComplete = [&](TBSCB*, QIODevice*, HResult r) { completions.push_back(r); };
        TBSCB* b = f.start(QStringLiteral("http://example.test/files/short.bin"));
        ScriptedTransfer transfer;
        transfer.answer({"HTTP/1.1 200 OK", "Content-Length: 5000", "ETag: \"s1\"", ""});
        ASSERT_EQ(b->OnStartBinding(&transfer), S_OK);
        QString requestHeaders;
        ASSERT_EQ(b->OnResponse(200, QString(), QString(), requestHeaders), S_OK);
        const QByteArray content = Pattern(5000, 3);
        ASSERT_EQ(transfer.deliver(*b, content.first(delivered)), S_OK);
        // The service saw a clean end.
        ASSERT_EQ(b->OnStopBinding(S_OK, QString()), S_OK);
        const QString path = f.folder.filePath(QStringLiteral("short.bin"));
        EXPECT_EQ(ReadFile(path), content.first(delivered));
        const auto record = f.unfinished.find(path);
        if (delivered < content.size()) {
            EXPECT_EQ(completions, std::vector<HResult>{INET_E_DOWNLOAD_FAILURE});
            EXPECT_EQ(b->State, 4);
            EXPECT_EQ(f.progress.back().status, ErrorText(INET_E_DOWNLOAD_FAILURE));
            ASSERT_TRUE(record.has_value());
            EXPECT_EQ(record->validator, QStringLiteral("\"s1\""));
            EXPECT_EQ(record->expectedSize, 5000u);
        } else {
            EXPECT_EQ(completions, std::vector<HResult>{S_OK});
            EXPECT_EQ(f.progress.back().status, QStringLiteral("Загрузка завершена"));
            EXPECT_FALSE(record.has_value());
        }
    }
}

TEST(Binding, CredentialsFromTheProperties)
{
    Fixture f;
    f.component.UserName = QStringLiteral("anna");
    f.component.Password = QStringLiteral("pw");
    TBSCB* b = f.start(QStringLiteral("http://example.test/x.bin"));
    QWidget* window = reinterpret_cast<QWidget*>(1);
    QString user, password;
    EXPECT_EQ(b->Authenticate(window, user, password), S_OK);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(user, QStringLiteral("anna"));
    EXPECT_EQ(password, QStringLiteral("pw"));
    QWidget* asked = nullptr;
    EXPECT_EQ(b->GetWindow(QUuid(), asked), S_OK);
    EXPECT_EQ(asked, nullptr);
}

TEST(Component, DerivedValuesAndDefaults)
{
    Fixture f;
    EXPECT_EQ(f.component.BindFlags(), 0xB3u);
    EXPECT_EQ(f.component.UserAgentText(), QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1) "));
    f.component.UserAgent = QStringLiteral("X");
    EXPECT_EQ(f.component.UserAgentText(), QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1) "));
    f.component.Loaded();
    EXPECT_TRUE(f.component.UserAgentText().endsWith(QStringLiteral("SV1) X")));
    f.component.setDefaultProtocol(QString());
    EXPECT_EQ(f.component.DefaultProtocol(), QStringLiteral("http://"));
    f.component.setCodePage(TCodePageOption::UTF8);
    EXPECT_EQ(f.component.CodePageNumber(), 65001u);
    f.component.setMethod(TBindVerbOption::Put);
    EXPECT_EQ(f.component.BindVerb(), 2u);
    EXPECT_EQ(f.component.AdditionalHeader(),
              QStringList{QStringLiteral("Content-Type: application/x-www-form-urlencoded ")});
}

TEST(Component, ProxyIsAppliedWhenLoadedAndRestoredAtTheEnd)
{
    FakeUrlService service;
    PosixFileSystem files;
    FakeClock clock;
    QTemporaryDir folder;
    {
        FakeUnfinishedDownloads unfinished;
        TIEDownload component(service, files, unfinished, clock, folder.path());
        component.ProxySettings = {true, 3128, QStringLiteral("proxy.test"), QStringLiteral("u"), QStringLiteral("p")};
        component.Loaded();
        EXPECT_EQ(service.proxy.host, QStringLiteral("proxy.test"));
        EXPECT_EQ(service.proxy.port, 3128);
        EXPECT_EQ(service.proxy.password, QStringLiteral("p"));
    }
    EXPECT_TRUE(service.proxy.host.isEmpty());
}

TEST(Component, SynchronousBindingsAreNotKept)
{
    Fixture f;
    f.component.setOptions({TBindInfoOption::AsyncStorage});
    f.component.StartDownload(QStringLiteral("http://example.test/x.bin"));
    EXPECT_TRUE(f.component.RunningBindings().isEmpty());
    EXPECT_EQ(f.service.binds.size(), 1);
    // Its callback is gone from the context with it.
    EXPECT_EQ(f.service.binds[0].context->bindStatusCallback(), nullptr);
}

TEST(Component, RefusedBindCompletesAtOnceAndStaysInStateZero)
{
    Fixture f;
    f.service.answer = INET_E_INVALID_URL;
    HResult result = S_OK;
    std::optional<int> state;
    f.component.OnComplete = [&](TBSCB* sender, QIODevice* stream, HResult r) {
        EXPECT_EQ(stream, nullptr);
        result = r;
        state = sender->State;
    };
    f.component.StartDownload(QStringLiteral("http://example.test/x.bin"));
    EXPECT_EQ(result, INET_E_INVALID_URL);
    EXPECT_EQ(state, std::optional<int>(TBSCB::CreatedState));
    EXPECT_TRUE(f.component.RunningBindings().isEmpty());
}
