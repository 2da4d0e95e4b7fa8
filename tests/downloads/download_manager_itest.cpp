// The road of a file download on the real engine: a page starts it, the
// main window hands it to the manager, the request dialog decides, and the
// URL service (or, for what cannot be requested again, the engine) brings
// the file to the chosen place. A local server plays the site.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWebEngineProfile>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/address_box.h"
#include "app/app.h"
#include "app/main_window.h"
#include "app/tab_page.h"
#include "downloads/binding.h"
#include "downloads/download_component.h"
#include "downloads/download_form.h"
#include "downloads/download_request.h"
#include "platform/engine/browser_view.h"
#include "platform/engine/web_engine_view_factory.h"
#include "platform/platform.h"
#include "support/download_harness.h"
#include "support/engine_driver.h"
#include "support/engine_test.h"
#include "support/fake_platform.h"
#include "support/fault_server.h"
#include "support/local_http_server.h"
#include "support/request_answerer.h"
#include "support/wait_until.h"

namespace {

using Button = RequestAnswerer::Button;

// These 716,803 bytes make ten full pieces of 64 KiB and a last one of 61,443, so a lost or badly
// cut tail shows when a saved file is compared with them.
const QByteArray Content = Pattern(700 * 1024 + 3, 11);

// The size is passed explicitly because binary content may hold zero bytes; built from the pointer
// alone, the string would end at the first of them.
std::string Body(const QByteArray& bytes)
{
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Gives each test its own folder, site and running App. The site's handlers run on the server's
// threads while the test body drives the windows, so what both sides touch has to be atomic or
// captured by value.
class DownloadManagerEngineTest : public EngineTest<> {
protected:
    void SetUp() override
    {
        QDir().mkpath(saveFolder());
        QDir().mkpath(files.path() + QStringLiteral("/tmp"));
        fake.shell.setTempFolder(files.path() + QStringLiteral("/tmp/"));
        fake.shell.setDownloadFolder(saveFolder());
        fake.shell.setTypeName(QStringLiteral("pdf"), QStringLiteral("Документ PDF"));
        // Each dialog that is shown adds a path to the fake file dialog's list: the name the
        // request dialog displays, inside the save folder. This happens before the test's button
        // is known, so a path is added for Open and Close as well.
        answerer.onShown = [this](TDownloadRequest& dialog) {
            fake.dialogs.fileNames.append(saveFolder() + dialog.lbNameTxt->text());
        };
        paths.home = files.path();
        // The start action, "create an empty tab", has to be in the settings before the App is
        // constructed. The helpers work on page 0, so there must be one from the start.
        fake.inis.seed(paths.settingsIni(), {{"Settings", "ActionOnStart", "Создать пустую вкладку"}});
        app = std::make_unique<App>(platform, paths, QStringList{QStringLiteral("veltrane")});
        app->show();
        form().cbOpenNew->setChecked(false);
        // Tests look at the window and its rows after downloads have ended, so the manager must
        // not close by itself.
        downloads().chkAutoClose->setChecked(false);
    }
    void TearDown() override
    {
        // The gate opens first: a test that failed halfway may have left a handler polling it, for
        // up to 20 seconds. The App then goes while the server, the folder and the fakes it works
        // with still exist.
        gateOpen = true;
        app.reset();
    }

    TForm1& form() { return app->mainWindow(); }
    TDownloadForm& downloads() { return app->downloadForm(); }
    // Looked up afresh on each call. A test may replace the App, and a pointer kept from before
    // that would dangle.
    BrowserView* view() { return form().page(0)->Browser; }
    QString saveFolder() const { return files.path() + QStringLiteral("/saved/"); }
    // A file that cannot be opened gives an empty array, the same as an empty file. Comparing with
    // non-empty content therefore also proves that the file exists.
    QByteArray saved(const QString& name) const
    {
        QFile file(saveFolder() + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Goes through the address box as a user would. Both conditions are needed: just after the
    // click the old page may still be idle, and the new address may show before its page has
    // loaded. The address must be spelled as the engine reports it, or the wait runs out after 20
    // seconds.
    bool open(const QString& address)
    {
        form().URL->setEditText(address);
        form().go1Click();
        return waitUntil([&] { return view()->LocationURL() == address && !view()->Busy(); }, 20000);
    }
    // True once the first `count` rows are all in `state`. A row without a binding counts as not
    // ready, and further rows are ignored, so a test that needs an exact number of rows must check
    // it separately. State 3 is a finished download, 4 one refused in the dialog, and values below
    // 2 are still under way.
    bool waitForRows(int count, int state)
    {
        return waitUntil(
            [&] {
                if (downloads().lvDownloads->topLevelItemCount() < count)
                    return false;
                for (int row = 0; row < count; ++row) {
                    TBSCB* binding = downloads().rowBinding(row);
                    if (!binding || binding->State != state)
                        return false;
                }
                return true;
            },
            20000);
    }
    // A file answered with a Content-Disposition attachment.
    void serveAttachment(const std::string& path, const std::string& name, const QByteArray& content)
    {
        // Name and content are captured by value, because the handler runs later, on a server
        // thread, when the caller's arguments may be gone.
        server.on(path, [name, content](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
            response.set_content(Body(content), "application/octet-stream");
        });
    }
    // Clicks, from a script, a link that the page makes.
    void clickLink(const QString& href, const QString& download = QString())
    {
        // A relative address resolves against the open page, so a page must be loaded first. Both
        // texts go into single-quoted script strings without escaping and must hold no quote. They
        // are filled in by one call of arg(), so a "%20" in the address is not taken for a
        // placeholder. With no download name the attribute is left out and the server's answer
        // names the file.
        EngineDriver::runScript(view(), QStringLiteral("(() => { const a = document.createElement('a'); a.href = '%1';"
                                                       "%2 document.body.appendChild(a); a.click(); return 1; })()")
                                            .arg(href, download.isEmpty() ? QString()
                                                                          : QStringLiteral("a.download = '%1';").arg(download)));
    }

    QTemporaryDir files;
    LocalHttpServer server;
    AppPaths paths;
    std::unique_ptr<App> app;
    RequestAnswerer answerer;
    // Handlers hold back the rest of a file while this is false. The test thread sets it and
    // server threads read it, hence the atomic.
    std::atomic<bool> gateOpen{false};
};

// The file is given out only to a request with the cookie from the login page. If the service's
// request lost the session, it would get the 403 text and the comparison of bytes would fail.
TEST_F(DownloadManagerEngineTest, AttachmentBehindACookieLoginComesThroughTheUrlServiceByteForByte)
{
    server.on("/login", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "session=s3cr3t; Path=/");
        response.set_content(EngineDriver::bigLinkPage("/files/get?id=7"), "text/html");
    });
    server.on("/files/get", [](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("Cookie").find("session=s3cr3t") == std::string::npos) {
            response.status = 403;
            response.set_content("log in first", "text/plain");
            return;
        }
        response.set_header("Content-Disposition", "attachment; filename=\"report.pdf\"");
        response.set_content(Body(Content), "application/octet-stream");
    });
    ASSERT_TRUE(open(server.url(QStringLiteral("/login"))));
    // The link is followed in this page, as a page asks for it (a forced new
    // window would request it afresh, without the page as referrer).
    view()->setUserInterfaceOptions({});
    // Set before the click, since the dialog appears while the test is already waiting for the
    // row.
    answerer.answer(Button::Save);
    ASSERT_TRUE(EngineDriver::clickElement(view()));
    ASSERT_TRUE(waitForRows(1, 3));

    // The dialog showed name, type, size and host.
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].name, QStringLiteral("report.pdf"));
    // The server sends application/octet-stream, so this type name ("PDF document") can only come
    // from the one SetUp registered for the "pdf" extension.
    EXPECT_EQ(answerer.shown[0].type, QStringLiteral("Документ PDF"));
    EXPECT_EQ(answerer.shown[0].size, fake.shell.sizeText(Content.size()));
    EXPECT_EQ(answerer.shown[0].from, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(answerer.shown[0].openEnabled);
    EXPECT_EQ(saved(QStringLiteral("report.pdf")), Content);
    EXPECT_TRUE(downloads().isVisible());

    // Every request for the file is the URL service's, with the page's session.
    const auto requests = server.requestsFor("/files/get");
    ASSERT_GE(requests.size(), 2u);  // the engine's own, refused, and the service's
    // The engine's request comes first and the service's after it, so the last one recorded is the
    // one whose headers matter.
    const auto& last = requests.back();

    EXPECT_NE(last.header("Cookie").find("session=s3cr3t"), std::string::npos);
    EXPECT_EQ(last.header("Referer"), server.url(QStringLiteral("/login")).toStdString());
    EXPECT_EQ(last.header("User-Agent"), views->profile()->httpUserAgent().toStdString());
    // Asked for in Russian first, as the page was.
    const std::string russianFirst = "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7";
    EXPECT_EQ(last.header("Accept-Language"), russianFirst);
    EXPECT_EQ(server.requestsFor("/login").front().header("Accept-Language"), russianFirst);
    // The engine wrote nothing of its own.
    EXPECT_TRUE(QDir(views->profile()->downloadPath()).entryList({QStringLiteral("report*")}, QDir::Files).isEmpty());
}

TEST_F(DownloadManagerEngineTest, OpenWritesIntoThePrivateFolderAndHandsTheFileToTheShell)
{
    serveAttachment("/notes.txt", "notes.txt", "plain words\n");
    server.serve("/page", "<html><body>files</body></html>");
    ASSERT_TRUE(open(server.url(QStringLiteral("/page"))));
    answerer.answer(Button::Open);
    clickLink(QStringLiteral("/notes.txt"));
    ASSERT_TRUE(waitForRows(1, 3));
    const QString folder = downloads().GetTempDir();
    // A finished row does not yet mean that the shell has been called, so its request is awaited
    // separately.
    ASSERT_TRUE(waitUntil([&] { return !fake.shell.requests().isEmpty(); }));
    EXPECT_EQ(fake.shell.requests()[0].path, folder + QStringLiteral("notes.txt"));
    QFile file(folder + QStringLiteral("notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("plain words\n"));
    // The mask must leave nothing: neither the group nor others may list or enter the folder. Mode
    // 0700 passes, while 0755 would leave all four bits set.
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther), 0);
    // The hook in SetUp offered a path in the save folder for this dialog too; the empty folder
    // shows that Open did not use it.
    EXPECT_TRUE(QDir(saveFolder()).isEmpty());
}

TEST_F(DownloadManagerEngineTest, CloseRefusesOnlyItsOwnDownloadWhileAnotherRuns)
{
    // The service's request for the slow file (the one that carries the
    // manager's header lines) gets its first bytes, the rest once the gate opens.
    std::atomic<int> slowRequests{0};
    server.on("/slow.bin", [&](const httplib::Request& request, httplib::Response& response) {
        // No file name is given here, so the saved name, slow.bin, comes from the address.
        response.set_header("Content-Disposition", "attachment");
        // The engine's plain GET has no Content-Type, which tells it from the service's request.
        // It gets the whole answer at once and is not counted.
        if (!request.has_header("Content-Type")) {
            response.set_content(Body(Content), "application/octet-stream");
            return;
        }
        ++slowRequests;
        // The provider is called after this handler has returned, so it shares ownership of the
        // bytes.
        const auto body = std::make_shared<std::string>(Body(Content));
        response.set_content_provider(body->size(), "application/octet-stream",
                                      [this, body](size_t offset, size_t length, httplib::DataSink& sink) {
                                          // Offset 0 is not held, so the first 64 KiB leave at
                                          // once and the download really starts. From offset
                                          // 65,536 on, each call waits for the gate, but at most
                                          // 4000 times 5 ms, about 20 seconds, so that a failed
                                          // test cannot block the server for good.
                                          for (int i = 0; offset > 0 && i < 4000 && !gateOpen; ++i)
                                              std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                          // Sends one piece per call; the server calls again with
                                          // the new offset until the promised size is reached.
                                          sink.write(body->data() + offset, std::min<size_t>(length, 64 * 1024));
                                          return true;
                                      });
    });
    serveAttachment("/other.bin", "other.bin", Content.left(5000));
    server.serve("/page", "<html><body>files</body></html>");
    ASSERT_TRUE(open(server.url(QStringLiteral("/page"))));

    answerer.answer(Button::Save);
    clickLink(QStringLiteral("/slow.bin"));
    // The first dialog must have been answered and closed before the next answer is set, or Close
    // could hit the slow download instead.
    ASSERT_TRUE(waitUntil([&] { return slowRequests >= 1 && answerer.shown.size() == 1 && !answerer.open(); },
                          20000));
    answerer.answer(Button::Close);
    clickLink(QStringLiteral("/other.bin"));
    ASSERT_TRUE(waitUntil([&] {
        // The refused download keeps its row, the second one. The pointer is null until that row
        // exists.
        TBSCB* other = downloads().rowBinding(1);
        return other && other->State == 4;
    }, 20000));
    EXPECT_TRUE(downloads().isVisible());
    // Close on one dialog must not count as a wish to cancel everything, and the slow download in
    // row 0 must still be under way.
    EXPECT_FALSE(downloads().IEDownload->CancelAllRequested());
    EXPECT_LT(downloads().rowBinding(0)->State, 2);
    EXPECT_FALSE(QFile::exists(saveFolder() + QStringLiteral("other.bin")));

    gateOpen = true;
    ASSERT_TRUE(waitUntil([&] { return downloads().rowBinding(0)->State == 3; }, 20000));
    EXPECT_EQ(saved(QStringLiteral("slow.bin")), Content);
}

TEST_F(DownloadManagerEngineTest, ADownloadInterruptedByClosingTheBrowserIsContinuedAfterARestartByteForByte)
{
    const QByteArray content = Pattern(3 * 1024 * 1024 + 17, 19);
    // Inside this test `files` is this server and hides the fixture's folder of the same name;
    // saveFolder() still uses the folder.
    FaultServer files;
    std::atomic<int> serviceRequests{0};
    // Only with the session of the page; the URL service's first request
    // (the one with the manager's header lines) gets a part, then nothing.
    files.on("/files/big.bin", [&](const FaultServer::Request& r) {
        // Cookies belong to a host and not to a port, so the session set by `server` reaches this
        // second server as well.
        if (!r.header("Cookie").value_or("").contains("session=s3cr3t"))
            return FaultServer::status(403, "Forbidden", "log in first");
        FaultServer::Reply reply = FaultServer::versioned(content, 1, FaultServer::Validator::StrongETag, r);
        reply.head += "Content-Disposition: attachment; filename=\"big.bin\"\r\n";
        // The counter moves only for requests with a Content-Type, so the engine's own request
        // does not use up the first place. The service's first request sees 0 and is held after 1
        // MiB; the one that continues the download sees 1 and runs to the end.
        if (r.header("Content-Type") && serviceRequests++ == 0) {
            reply.holdAfter = 1024 * 1024;
            reply.holdUntil = &gateOpen;
        }
        return reply;
    });
    const QString link = QString::fromLatin1(files.url("/files/big.bin"));
    server.on("/login", [link](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "session=s3cr3t; Path=/");
        response.set_content(EngineDriver::bigLinkPage(link.toStdString()), "text/html");
    });
    ASSERT_TRUE(open(server.url(QStringLiteral("/login"))));
    view()->setUserInterfaceOptions({});
    answerer.answer(Button::Save);
    ASSERT_TRUE(EngineDriver::clickElement(view()));
    // 1 MiB is the point where the server stops sending. The gate stays shut, so the download is
    // certain to be unfinished when the App goes.
    ASSERT_TRUE(waitUntil([&] {
        TBSCB* binding = downloads().rowBinding(0);
        return binding && binding->BytesRead >= 1024 * 1024;
    }, 20000));

    // The browser ends with the download running: its windows go as when
    // the program leaves its loop.
    app.reset();
    const QString path = saveFolder() + QStringLiteral("big.bin");
    // Read before the new App starts, because its size is where the continued download has to
    // begin.
    const QByteArray part = saved(QStringLiteral("big.bin"));
    ASSERT_GE(part.size(), 1024 * 1024);
    EXPECT_EQ(part, content.left(part.size()));

    // The same platform and paths are used again, so the new App finds the record of the
    // unfinished download that the old one left in the fake.
    app = std::make_unique<App>(platform, paths, QStringList{QStringLiteral("veltrane")});
    app->show();
    // The windows are new, so the setting made in SetUp has to be made again.
    downloads().chkAutoClose->setChecked(false);
    form().Downloads1->trigger();
    ASSERT_TRUE(downloads().isVisible());
    ASSERT_EQ(downloads().lvDownloads->topLevelItemCount(), 1);
    QTreeWidgetItem* row = downloads().lvDownloads->topLevelItem(0);
    EXPECT_EQ(row->text(0), QStringLiteral("big.bin"));
    // The row, marked "Interrupted", is rebuilt from the record and shows the size of the part on
    // disk.
    EXPECT_EQ(row->text(1), QStringLiteral("Прервано"));
    EXPECT_EQ(row->text(2), fake.shell.sizeText(part.size()));
    bool handled = false;
    // The popup handler is called with the middle of the row, as if it had been right-clicked
    // there, and must choose the menu for unfinished items. The menu is then hidden because the
    // test calls the Continue handler directly.
    downloads().lvDownloadsContextPopup(
        downloads().lvDownloads->visualItemRect(row).center(), handled);
    ASSERT_TRUE(downloads().pmUnfinishedItem->isVisible());
    downloads().pmUnfinishedItem->hide();
    downloads().miContinueClick();
    ASSERT_TRUE(waitForRows(1, 3));
    EXPECT_EQ(downloads().lvDownloads->topLevelItem(0)->text(1), QStringLiteral("Загрузка завершена"));
    EXPECT_EQ(Sha256(saved(QStringLiteral("big.bin"))), Sha256(content));
    const FaultServer::Request last = files.requests().last();
    // The request starts at the first missing byte: a part of exactly 1,048,576 bytes asks for
    // "bytes=1048576-". If-Range carries the tag of the version the part came from, so that a
    // changed file is not joined to old bytes.
    EXPECT_EQ(last.header("Range"), "bytes=" + QByteArray::number(part.size()) + '-');
    EXPECT_EQ(last.header("If-Range"), QByteArray("\"v1\""));
    // The record goes once the file is whole, otherwise the next start would offer it again.
    EXPECT_TRUE(fake.unfinished.all().isEmpty());
    // Hidden files are listed too, so a leftover helper file would show.
    EXPECT_EQ(QDir(saveFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.bin")});
}

// One source of a download. `name` becomes the test's suffix and also selects the additional
// checks for "post"; `fileName` and `content` are what the dialog and the disk must show.
struct EngineCase {
    const char* name;
    const char* script;   // starts the download in the page
    const char* fileName;
    QByteArray content;
};

class EngineOnlyTest : public DownloadManagerEngineTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(EngineOnlyTest, WhatCannotBeRequestedAgainStaysWithTheEngineAndGoesWhereTheDialogSays)
{
    const EngineCase& c = GetParam();
    // Counts POST requests alone, so a repeated form submission would show as 2.
    std::atomic<int> posts{0};
    server.on("/made", [&](const httplib::Request& request, httplib::Response& response) {
        if (request.method == "POST")
            ++posts;
        response.set_header("Content-Disposition", "attachment; filename=\"answer.csv\"");
        response.set_content("id;name\n1;Пётр\n", "text/csv");
    });
    server.serve("/page", "<html><body><form id='f' method='post' action='/made'>"
                          "<input type='hidden' name='q' value='1'></form></body></html>");
    ASSERT_TRUE(open(server.url(QStringLiteral("/page"))));
    answerer.answer(Button::Save);
    EngineDriver::runScript(view(), QString::fromUtf8(c.script));
    ASSERT_TRUE(waitForRows(1, 3));
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].name, QString::fromUtf8(c.fileName));
    EXPECT_EQ(saved(QString::fromUtf8(c.fileName)), c.content);
    // Both checks in this block run for the form only; the other cases end with the comparison of
    // bytes above.
    if (QByteArray(c.name) == "post") {
        EXPECT_EQ(posts, 1);  // the answer to a POST is never requested a second time
    EXPECT_EQ(downloads().lvDownloads->topLevelItem(0)->text(1), QStringLiteral("Загрузка завершена"));
    }
}

// A blob exists only inside the page, a data address holds its content itself, and the answer to a
// form belongs to its POST. The blob is 17 bytes repeated 5000 times, 85,000 in all; in the data
// address "%20" must arrive as a space. The first two take their names from the link's download
// attribute, the form's answer from Content-Disposition.
INSTANTIATE_TEST_SUITE_P(
    Sources, EngineOnlyTest,
    ::testing::Values(
        EngineCase{"blob",
                   "(() => { const a = document.createElement('a');"
                   " a.href = URL.createObjectURL(new Blob(['made in the page\\n'.repeat(5000)], {type: 'text/plain'}));"
                   " a.download = 'made.txt'; document.body.appendChild(a); a.click(); return 1; })()",
                   "made.txt", QByteArray("made in the page\n").repeated(5000)},
        EngineCase{"data",
                   "(() => { const a = document.createElement('a'); a.href = 'data:text/plain,hello%20there';"
                   " a.download = 'hello.txt'; document.body.appendChild(a); a.click(); return 1; })()",
                   "hello.txt", "hello there"},
        EngineCase{"post", "(() => { document.getElementById('f').submit(); return 1; })()", "answer.csv",
                   QByteArray("id;name\n1;Пётр\n")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadManagerEngineTest, CtrlDShowsTheManager)
{
    EXPECT_FALSE(downloads().isVisible());
    // The shortcut and the action are checked apart: the action is triggered directly, so the test
    // does not depend on keyboard focus.
    EXPECT_EQ(form().Downloads1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    form().Downloads1->trigger();
    EXPECT_TRUE(downloads().isVisible());
    EXPECT_EQ(downloads().windowTitle(), QStringLiteral("Загрузки"));
}

} // namespace

// "Скачать все" on a real page of ten links: ten request dialogs at once,
// and in part10's save dialog the user picks part05.bin, which the download
// of part05 still holds: the dialog refuses it, the user takes part10.bin,
// and each of the ten files is whole, in its own name and its own row.
TEST_F(DownloadManagerEngineTest, DownloadAllOfTenLinksEndsInTenWholeFilesAlsoWhenTheWrongNameIsChosen)
{
    constexpr int Count = 10;
    QList<QByteArray> contents;
    QString links;
    for (int i = 1; i <= Count; ++i) {
        // Padded to two digits, 1 gives "part01.bin", so that order by name equals order by
        // number; the listing at the end relies on it.
        const QString name = QStringLiteral("part%1.bin").arg(i, 2, 10, QLatin1Char('0'));
        // Every file differs in length and pattern, from 315,119 bytes for part01 to 386,390 for
        // part10, so bytes that land in the wrong file are noticed.
        const QByteArray content = Pattern(300 * 1024 + i * 7919, 60 + i);
        contents.append(content);
        links += QStringLiteral("<a href=\"/files/%1\">%1</a> ").arg(name);
        server.on(("/files/" + name).toStdString(), [this, content](const httplib::Request& request,
                                                                     httplib::Response& response) {
            response.set_header("Content-Disposition", "attachment");
            const auto body = std::make_shared<std::string>(Body(content));
            // The service's requests (with the manager's header lines) wait
            // after their first bytes until all ten dialogs are answered.
            const bool service = request.has_header("Content-Type");
            response.set_content_provider(body->size(), "application/octet-stream",
                                          [this, body, service](size_t offset, size_t length, httplib::DataSink& sink) {
                                              // All the files are longer than 64 KiB, so each
                                              // service download still has bytes to come, and
                                              // holds its file, while the gate is shut.
                                              for (int i = 0; service && offset > 0 && i < 4000 && !gateOpen; ++i)
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                              sink.write(body->data() + offset, std::min<size_t>(length, 64 * 1024));
                                              return true;
                                          });
        });
    }
    server.serve("/page", QStringLiteral("<html><body>%1<button id=\"all\" onclick=\"for (const a of "
                                         "document.querySelectorAll('a')) a.click()\">Скачать все</button>"
                                         "</body></html>")
                              .arg(links)
                              .toStdString());
    ASSERT_TRUE(open(server.url(QStringLiteral("/page"))));

    // A Yes lies ready in case a question is asked; the check of the questions below expects that
    // none was.
    fake.dialogs.answers = {Dialogs::Answer::Yes};
    fake.dialogs.answerSuggestedBut(saveFolder() + QStringLiteral("part10.bin"),
                                    saveFolder() + QStringLiteral("part05.bin"));
    // No dialog is answered until ten are open, which makes them exist side by side.
    answerer.answerAllOnceOpen(Count, Button::Save);
    EngineDriver::runScript(view(), QStringLiteral("document.getElementById('all').click(), 1"));
    // The gate must stay shut until the last dialog is gone. If part05 could finish earlier, its
    // name would no longer be held by a running download and the refusal would not be tested.
    ASSERT_TRUE(waitUntil([&] { return !answerer.waitsForAll() && !answerer.open(); }, 30000));
    // Proves that the wrong name really was picked; without this the test could pass with no
    // conflict at all.
    EXPECT_TRUE(fake.dialogs.insteadChosen);
    gateOpen = true;
    ASSERT_TRUE(waitForRows(Count, TBSCB::FinishedState));

    // Exactly one refusal: "File part05.bin is used by another download. Choose another name."
    EXPECT_EQ(fake.dialogs.messages,
              QStringList{QStringLiteral("Файл «part05.bin» используется другой загрузкой.\nВыберите другое имя.")});
    EXPECT_TRUE(fake.dialogs.questions.isEmpty());
    ASSERT_EQ(downloads().lvDownloads->topLevelItemCount(), Count);
    QStringList expected;
    for (int i = 1; i <= Count; ++i) {
        const QString name = QStringLiteral("part%1.bin").arg(i, 2, 10, QLatin1Char('0'));
        SCOPED_TRACE(name.toStdString());
        expected.append(name);
        // Rows are found by name, since their order need not follow that of the links. The index
        // is checked before it is used, as a missing name must stop the test here.
        const int row = TDownloadForm::FindItemByCaption(downloads().lvDownloads, name);
        ASSERT_GE(row, 0);
        EXPECT_EQ(downloads().lvDownloads->topLevelItem(row)->text(0), name);
        EXPECT_EQ(downloads().lvDownloads->topLevelItem(row)->text(1), QStringLiteral("Загрузка завершена"));
        EXPECT_EQ(Sha256(saved(name)), Sha256(contents[i - 1]));
    }
    EXPECT_EQ(QDir(saveFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}
