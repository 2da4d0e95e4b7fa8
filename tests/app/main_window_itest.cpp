// The main window on the real engine, against a local server.
#include <memory>

#include <QAction>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QFileInfo>
#include <QProcess>

#include "app/address_box.h"
#include "app/app.h"
#include "app/main_window.h"
#include "app/status_panels.h"
#include "app/tab_page.h"
#include "platform/desktop/instance_socket.h"
#include "platform/engine/browser_view.h"
#include "platform/engine/web_engine_view_factory.h"
#include "platform/platform.h"
#include "support/engine_driver.h"
#include "support/engine_test.h"
#include "support/fake_platform.h"
#include "support/local_http_server.h"
#include "support/request_answerer.h"
#include "support/wait_until.h"

namespace {

// Runs the main window on the real Qt WebEngine against a local HTTP server, and checks both what
// the window shows and which requests reached the server. A test registers its pages, calls start,
// which seeds the settings and builds the App, and then acts through the window's commands or real
// clicks. Loads are asynchronous, so results are polled with waitUntil before they are checked.
// The last tests go further and run the built program in child processes with folders of their
// own, to check separate state folders, the hand-over to a running browser and the command-line
// answers.
class MainWindowEngineTest : public EngineTest<> {
protected:
    // Pages must be registered on the server before this call, since showing the window starts
    // loading homePage. An empty homePage still opens one page, page 0, with nothing loaded. Tests
    // that need another start action seed the files and build the App themselves.
    void start(const QString& homePage)
    {
        paths.home = folder->path();
        inis.seed(paths.settingsIni(), {{"Settings", "HomePage", homePage},
                                        {"Settings", "ActionOnStart", "Запуск с домашней страницы"}});
        app = std::make_unique<App>(platform, paths, QStringList{QStringLiteral("veltrane")});
        app->show();
    }
    // Ends the window and its views while the server, the fakes and the engine's objects they use
    // still exist.
    void TearDown() override { app.reset(); }

    TForm1& form() { return app->mainWindow(); }
    // The page must already exist, as the index is not checked here. Page 0 is there once start
    // returns; for later pages the tests wait for the page count or the caption first.
    BrowserView* view(int page) { return form().page(page)->Browser; }
    // The count is compared first, so this can be polled for a page that has not been opened yet:
    // it gives false instead of reaching past the last page.
    bool captionIs(int page, const QString& caption)
    {
        return form().pageCount() > page && form().page(page)->caption() == caption;
    }
    // Counts the new-window sounds by file name. A refused pop-up gives the cue as well, so this
    // can be larger than the number of pages opened.
    qsizetype newWindowCues() const
    {
        return fake.wave.paths().filter(QStringLiteral("/NewWindow.wav")).size();
    }

    LocalHttpServer server;
    // These references shorten access to the fake platform. It belongs to the base class, so it
    // exists before they are bound.
    FakeProfileIniFactory& inis = fake.inis;
    FakeDialogs& dialogs = fake.dialogs;
    AppPaths paths;
    std::unique_ptr<App> app;
};

// Declares UTF-8 in the markup so that the Russian titles are decoded correctly. Title and body go
// in as they are, which lets a test pass a script as the body.
std::string titled(const std::string& title, const std::string& body = "")
{
    return "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body + "</body></html>";
}

TEST_F(MainWindowEngineTest, StartPageLoadsAndTheChromeFollowsIt)
{
    server.serve("/start", titled("Старт"));
    start(server.url(QStringLiteral("/start")));
    ASSERT_TRUE(server.waitForRequest("/start"));
    ASSERT_TRUE(waitUntil([&] { return captionIs(0, QStringLiteral("Старт")); }));
    EXPECT_EQ(form().URL->currentText(), server.url(QStringLiteral("/start")));
    // Compares just the end, because the caption has two forms: the bare page name, or the
    // program's name in front of it.
    EXPECT_TRUE(form().windowTitle().endsWith(QStringLiteral("Старт")));
}

TEST_F(MainWindowEngineTest, GoNavigatesInPlaceOrInANewPage)
{
    server.serve("/start", titled("Старт"));
    server.serve("/here", titled("Здесь"));
    server.serve("/new", titled("Новая"));
    start(server.url(QStringLiteral("/start")));
    ASSERT_TRUE(waitUntil([&] { return captionIs(0, QStringLiteral("Старт")); }));

    // The box decides where Go loads: unchecked it reuses page 0, so the count stays 1; checked it
    // opens page 1 and makes it active.
    form().cbOpenNew->setChecked(false);
    form().URL->setEditText(server.url(QStringLiteral("/here")));
    form().go1Click();
    ASSERT_TRUE(waitUntil([&] { return captionIs(0, QStringLiteral("Здесь")); }));
    EXPECT_EQ(form().pageCount(), 1);

    form().cbOpenNew->setChecked(true);
    form().URL->setEditText(server.url(QStringLiteral("/new")));
    form().go1Click();
    ASSERT_TRUE(waitUntil([&] { return captionIs(1, QStringLiteral("Новая")); }));
    EXPECT_EQ(form().pageCount(), 2);
    EXPECT_EQ(form().activePage(), form().page(1));
}

TEST_F(MainWindowEngineTest, FollowedLinkOpensANewPageWithItsTarget)
{
    server.serve("/start", EngineDriver::bigLinkPage("/target"));
    server.serve("/target", titled("Цель"));
    start(server.url(QStringLiteral("/start")));
    // The click needs a page that has finished loading. The count is tested first so that view(0)
    // is not asked for a missing page.
    ASSERT_TRUE(waitUntil([&] { return form().pageCount() == 1 && !view(0)->Busy() && !view(0)->LocationURL().isEmpty(); }));
    ASSERT_TRUE(EngineDriver::clickElement(view(0)));
    ASSERT_TRUE(waitUntil([&] { return captionIs(1, QStringLiteral("Цель")); }));
    EXPECT_EQ(view(1)->LocationURL(), server.url(QStringLiteral("/target")));
    // The page with the link must stay where it was; the target belongs to the new page alone.
    EXPECT_EQ(view(0)->LocationURL(), server.url(QStringLiteral("/start")));
}

TEST_F(MainWindowEngineTest, BlockingRefusesScriptPopupsButNotClickedLinks)
{
    // The script opens a pop-up 300 ms after it runs, without a click, while the link asks for a
    // new window by its target. Both want a new page, but just the pop-up must be refused.
    server.serve("/start", EngineDriver::bigLinkPage("/clicked", "target='_blank'")
                               + "<script>setTimeout(() => window.open('/popup'), 300)</script>");
    server.serve("/clicked", titled("Нажата"));
    server.serve("/popup", titled("Всплывающее"));
    // Starts without a page to load, so that blocking is on before the script of /start can run.
    start(QString());
    form().tbBlock->setChecked(true);
    form().cbOpenNew->setChecked(false);
    form().URL->setEditText(server.url(QStringLiteral("/start")));
    form().go1Click();
    ASSERT_TRUE(waitUntil([&] { return !view(0)->Busy() && !view(0)->LocationURL().isEmpty(); }));
    // The refused pop-up still gives its cue.
    EXPECT_TRUE(waitUntil([&] { return newWindowCues() == 1; }));
    // Gives a pop-up that slipped through time to appear as a page or as a request; without the
    // wait the two checks below could pass too early.
    QTest::qWait(800);
    EXPECT_EQ(form().pageCount(), 1);
    EXPECT_TRUE(server.requestsFor("/popup").empty());
    ASSERT_TRUE(EngineDriver::clickElement(view(0)));
    ASSERT_TRUE(waitUntil([&] { return captionIs(1, QStringLiteral("Нажата")); }));
    // The requested content opens in that one new page, not in a further one.
    EXPECT_EQ(form().pageCount(), 2);
    EXPECT_TRUE(server.requestsFor("/popup").empty());
    // One cue for the refused pop-up and one for the clicked link.
    EXPECT_EQ(newWindowCues(), 2);
}

TEST_F(MainWindowEngineTest, BlockingHoldsForAPageOpenBeforeTheMarkAndUncheckingLetsPopUpsThrough)
{
    // Keeps the result of window.open as text: a refused call returns null, which reads "null"
    // here, so the test sees the refusal from inside the page.
    server.serve("/start", titled("Старт", "<script>function ask() { window.answer = String(window.open('/popup')); }"
                                           "</script>"));
    server.serve("/popup", titled("Всплывающее"));
    start(server.url(QStringLiteral("/start")));
    ASSERT_TRUE(waitUntil([&] { return captionIs(0, QStringLiteral("Старт")); }));
    // trigger() flips the mark, so this call turns blocking on and the same call further down
    // turns it off.
    form().tbBlock->trigger();
    EngineDriver::runScript(view(0), QStringLiteral("ask()"));
    EXPECT_EQ(EngineDriver::runScript(view(0), QStringLiteral("window.answer")).toString(), QStringLiteral("null"));
    EXPECT_TRUE(waitUntil([&] { return newWindowCues() == 1; }));
    EXPECT_EQ(form().pageCount(), 1);

    form().tbBlock->trigger();
    // Calls ask() again on each poll until the second page is there, so the result does not hang
    // on the first call coming after the change has taken effect in the page.
    ASSERT_TRUE(waitUntil([&] {
        EngineDriver::runScript(view(0), QStringLiteral("ask()"));
        return form().pageCount() == 2;
    }));
    EXPECT_TRUE(waitUntil([&] { return captionIs(1, QStringLiteral("Всплывающее")); }));
}

TEST_F(MainWindowEngineTest, AStartAddressTheEngineRefusesEndsAsAnEmptyPage)
{
    paths.home = folder->path();
    // The space in the host makes this an invalid address. It is seeded as the last address, and
    // the start action below makes the window continue from it, which is why start() is not used.
    inis.seed(paths.windowIni(), {{"Options", "Last", "http://bad host/"}});
    inis.seed(paths.settingsIni(), {{"Settings", "ActionOnStart", "Продолжить с места разъединения"}});
    app = std::make_unique<App>(platform, paths, QStringList{QStringLiteral("veltrane")});
    app->show();
    ASSERT_EQ(form().pageCount(), 1);
    EXPECT_EQ(form().page(0)->caption(), QStringLiteral("Новая вкладка"));
    EXPECT_FALSE(view(0)->Busy());
    // The message may come after show() has returned, so it is waited for, while the empty page
    // must be there at once.
    EXPECT_TRUE(waitUntil([&] { return dialogs.messages.size() == 1; }));
    // value(0) gives an empty string when no message came, so the test then fails with a readable
    // text instead of reading past the list.
    EXPECT_TRUE(dialogs.messages.value(0).contains(QStringLiteral("http://bad host/")))
        << dialogs.messages.value(0).toStdString();
}

// "http://" is what the box keeps when a run ends on a page never navigated:
// it is no address, and the file of the command line opens after it.
TEST_F(MainWindowEngineTest, TheEmptyStartAddressOpensAnEmptyPageAndTheCommandLineFile)
{
    paths.home = folder->path();
    const QString file = folder->filePath(QStringLiteral("empty-start.html"));
    QFile page(file);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(titled("Файл").c_str());
    // Closing writes out the buffered bytes; the engine must find the whole file when the App
    // opens it below.
    page.close();
    inis.seed(paths.windowIni(), {{"Options", "Last", "http://"}});
    inis.seed(paths.settingsIni(), {{"Settings", "ActionOnStart", "Продолжить с места разъединения"}});
    app = std::make_unique<App>(platform, paths, QStringList{QStringLiteral("veltrane"), file});
    app->show();
    // The file lands in page 1, because the empty start address has already opened page 0.
    ASSERT_TRUE(waitUntil([&] { return captionIs(1, QStringLiteral("Файл")); }));
    EXPECT_EQ(form().pageCount(), 2);
    EXPECT_EQ(form().page(0)->caption(), QStringLiteral("Новая вкладка"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(u' ').toStdString();
}

TEST_F(MainWindowEngineTest, ClosingPagesActivatesTheRightPage)
{
    // path + 1 skips the slash, so "/a" is served with the title "a".
    for (const char* path : {"/a", "/b", "/c"})
        server.serve(path, titled(path + 1));
    start(QString());
    // Closes the start page, so that the three pages made below get the indexes 0, 1 and 2.
    form().Close1Click();
    for (const char* path : {"/a", "/b", "/c"}) {
        form().CreateNewTabBrowser(server.url(QString::fromLatin1(path)));
        form().SyncActiveTab();
    }
    ASSERT_TRUE(waitUntil([&] { return captionIs(2, QStringLiteral("c")); }));
    // The views are kept by pointer because the indexes shift as pages close.
    BrowserView* c = view(2);
    BrowserView* a = view(0);
    // With a, b, c open and b active, closing b activates c, its right neighbour, now at index 1.
    // Closing c, which has none to its right, falls back to a.
    form().PageControl1->setCurrentIndex(1);
    form().Close1Click();
    EXPECT_EQ(form().activeView(), c);
    form().Close1Click();
    EXPECT_EQ(form().activeView(), a);
    EXPECT_EQ(form().pageCount(), 1);
}

TEST_F(MainWindowEngineTest, AttachmentReachesTheHandOverWithThePageCookie)
{
    server.on("/login", [](const httplib::Request&, httplib::Response& response) {
        // The cookie is set by the page that holds the link, so the hand-over can show it just if
        // the cookies of the engine's profile are passed along.
        response.set_header("Set-Cookie", "session=s3cr3t; Path=/");
        response.set_content(EngineDriver::bigLinkPage("/file.bin"), "text/html");
    });
    server.on("/file.bin", [](const httplib::Request&, httplib::Response& response) {
        // The attachment header makes the engine treat the answer as a download instead of a page
        // to show.
        response.set_header("Content-Disposition", "attachment; filename=\"file.bin\"");
        response.set_content(std::string(1000, 'x'), "application/octet-stream");
    });
    start(server.url(QStringLiteral("/login")));
    ASSERT_TRUE(waitUntil([&] { return form().pageCount() == 1 && !view(0)->Busy() && !view(0)->LocationURL().isEmpty(); }));
    form().cbOpenNew->setChecked(false);
    view(0)->setUserInterfaceOptions({});
    Moniker handed;
    // Listens beside the window's own handler, to keep a copy of what was handed over: the
    // address, the referrer and the cookies.
    QObject::connect(view(0), &BrowserView::FileDownload, &form(),
                     [&](BrowserView*, const Moniker& moniker) { handed = moniker; });
    ASSERT_TRUE(EngineDriver::clickElement(view(0)));
    ASSERT_TRUE(waitUntil([&] { return !handed.address.isEmpty(); }));
    EXPECT_EQ(handed.address.toString(), server.url(QStringLiteral("/file.bin")));
    EXPECT_EQ(handed.referrer, server.url(QStringLiteral("/login")));
    EXPECT_TRUE(handed.cookies.contains(QStringLiteral("session=s3cr3t")));
    // The download manager asks what to do with the file.
    RequestAnswerer answerer;
    answerer.answer(RequestAnswerer::Button::Close);
    ASSERT_TRUE(waitUntil([&] { return answerer.shown.size() == 1 && !answerer.open(); }));
    EXPECT_EQ(answerer.shown[0].name, QStringLiteral("file.bin"));
    // Leaves time for a file to appear in the engine's own download folder before it is searched.
    // The pattern also finds names that merely begin with "file", such as a numbered copy.
    QTest::qWait(300);
    const QStringList written = QDir(views->profile()->downloadPath()).entryList({QStringLiteral("file*")}, QDir::Files);
    EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();
}

// The address alone is not enough, since it can be in place while the page is still loading; the
// view must also be idle and report a complete document. The address has to match exactly, and
// false means the wait ran out.
bool completeAt(BrowserView* view, const QString& address)
{
    return waitUntil([&] {
        return view->LocationURL() == address && !view->Busy() && view->ReadyState() == BrowserView::ReadyStateComplete;
    });
}

// Gives an empty string while the document has no body, so it can be polled during a load without
// a script error.
QString pageText(BrowserView* view)
{
    return EngineDriver::runScript(view, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

TEST_F(MainWindowEngineTest, AHoveredLinkGivesTheStatusTextAndLeavesThePanels)
{
    server.serve("/start", EngineDriver::bigLinkPage("/target"));
    start(server.url(QStringLiteral("/start")));
    ASSERT_TRUE(completeAt(view(0), server.url(QStringLiteral("/start"))));
    // Taken before the pointer moves, so the comparison at the end shows that hovering changed the
    // status text and none of these three panels.
    const QStringList panels = {form().StatusBar1->text(0), form().StatusBar1->text(1), form().StatusBar1->text(2)};
    // A busy machine can drop the first moves; the pointer keeps moving until the page reports it.
    ASSERT_TRUE(waitUntil([&] {
        // Each try moves the pointer and then waits up to 500 ms for the address, so the 20000 ms
        // outside allow about 40 tries.
        return EngineDriver::hoverElement(view(0))
               && waitUntil([&] { return form().StatusBar1->simpleText() == server.url(QStringLiteral("/target")); },
                            500);
    }, 20000));
    EXPECT_EQ(QStringList({form().StatusBar1->text(0), form().StatusBar1->text(1), form().StatusBar1->text(2)}),
              panels);
}

TEST_F(MainWindowEngineTest, BackAndForwardWalkTheHistoryWithTheMenuStates)
{
    server.serve("/one", titled("Один"));
    server.serve("/two", titled("Два"));
    start(server.url(QStringLiteral("/one")));
    ASSERT_TRUE(completeAt(view(0), server.url(QStringLiteral("/one"))));
    // Go must stay in page 0, or the second address would open a page of its own and this one
    // would have no history to walk.
    form().cbOpenNew->setChecked(false);
    form().URL->setEditText(server.url(QStringLiteral("/two")));
    form().go1Click();
    ASSERT_TRUE(completeAt(view(0), server.url(QStringLiteral("/two"))));
    // The history is now /one, /two with the second current: back is possible, forward is not.
    // After going back it is the other way round.
    EXPECT_TRUE(form().Back1->isEnabled());
    EXPECT_FALSE(form().forward1->isEnabled());
    EXPECT_EQ(form().StatusBar1->text(0), QStringLiteral("Два"));
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Два"));

    form().Back1->trigger();
    ASSERT_TRUE(completeAt(view(0), server.url(QStringLiteral("/one"))));
    // The menu state may follow a moment after the load has ended, so it is waited for, and the
    // opposite item is checked once it has changed.
    ASSERT_TRUE(waitUntil([&] { return form().forward1->isEnabled(); }));
    EXPECT_FALSE(form().Back1->isEnabled());
    EXPECT_EQ(form().StatusBar1->text(0), QStringLiteral("Один"));
    EXPECT_EQ(form().StatusBar1->text(1), QStringLiteral("Местная интрасеть"));
    EXPECT_EQ(form().StatusBar1->text(2), QString());

    form().forward1->trigger();
    ASSERT_TRUE(completeAt(view(0), server.url(QStringLiteral("/two"))));
    ASSERT_TRUE(waitUntil([&] { return form().Back1->isEnabled() && !form().forward1->isEnabled(); }));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(MainWindowEngineTest, TextSizeChangesTheZoomWithinItsRange)
{
    server.serve("/page", titled("Размер"));
    start(server.url(QStringLiteral("/page")));
    ASSERT_TRUE(completeAt(view(0), server.url(QStringLiteral("/page"))));
    // Matched to the text size items by index: the first item is the largest at 1.5, the third is
    // normal size, the last is half. A sixth item would need a sixth factor here.
    const qreal factors[] = {1.5, 1.25, 1.0, 0.75, 0.5};
    for (int i = 0; i < form().TextSizeItems.size(); ++i) {
        form().TextSizeItems[i]->trigger();
        EXPECT_EQ(view(0)->Zoom(), form().TextSizeItems[i]->data().toInt());
        // The engine's zoom scales the page's pixel ratio (1 on this display).
        ASSERT_TRUE(waitUntil([&] {
            // The difference is allowed 0.01 because the ratio is a floating-point value worked
            // out by the engine.
            return qAbs(EngineDriver::runScript(view(0), QStringLiteral("window.devicePixelRatio")).toDouble() - factors[i]) < 0.01;
        })) << i;
    }
    // A zoom beyond the range is held to its end: 9 becomes 4.
    view(0)->setZoom(9);
    EXPECT_EQ(view(0)->Zoom(), 4);
}

TEST_F(MainWindowEngineTest, AnEncodingItemRendersAnUndeclaredPageAgain)
{
    // No charset is declared, neither in the markup nor in the content type, so the engine has to
    // choose one. The same six bytes read as Russian letters by default and as accented Latin
    // letters under iso-8859-1.
    server.serve("/ru", "<html><body>\xcf\xf0\xe8\xe2\xe5\xf2</body></html>", "text/html");
    start(server.url(QStringLiteral("/ru")));
    ASSERT_TRUE(completeAt(view(0), server.url(QStringLiteral("/ru"))));
    EXPECT_EQ(pageText(view(0)), QStringLiteral("Привет"));
    QAction* western = nullptr;
    QAction* automatic = nullptr;
    // The items are found by the encoding name in their data, not by position or caption; both
    // pointers stay null if a name is missing, and the check after the loop stops the test then.
    for (QAction* item : form().EncodingGroup->actions()) {
        if (item->data() == QStringLiteral("iso-8859-1"))
            western = item;
        if (item->data() == QStringLiteral("_autodetect_all"))
            automatic = item;
    }
    ASSERT_TRUE(western && automatic);
    western->trigger();
    ASSERT_TRUE(waitUntil([&] { return pageText(view(0)) == QString::fromLatin1("\xcf\xf0\xe8\xe2\xe5\xf2"); }));
    EXPECT_TRUE(western->isChecked());
    // Returning to automatic must undo the forced encoding, not just leave the page in the last
    // one used.
    automatic->trigger();
    ASSERT_TRUE(waitUntil([&] { return pageText(view(0)) == QStringLiteral("Привет"); }));
}

TEST_F(MainWindowEngineTest, SavedPageReopensAndTheSourceShowsTheMarkup)
{
    server.serve("/page", titled("Сохранить", "<b>жирный</b><img src='/dot.png'>"));
    // The bytes are no real picture, but the address answers, so a save that also stored the
    // page's parts would have something to put beside the file.
    server.serve("/dot.png", "not a picture", "image/png");
    start(server.url(QStringLiteral("/page")));
    ASSERT_TRUE(completeAt(view(0), server.url(QStringLiteral("/page"))));
    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("saved.html"));
    // The fake dialog answers with this name when the window asks where to save.
    dialogs.fileNames = {path};
    form().save1Click();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() > 0; }));
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // Set again for the open command, which asks for a name of its own.
    dialogs.fileNames = {path};
    form().open1Click();
    ASSERT_EQ(form().pageCount(), 2);
    ASSERT_TRUE(waitUntil([&] { return view(1)->ReadyState() == BrowserView::ReadyStateComplete; }));
    EXPECT_EQ(pageText(view(1)), QStringLiteral("жирный"));

    // Shows the source of the active page, which is the saved copy in page 1. It opens as page 2,
    // where the tags themselves are the visible text.
    form().HTML1Click();
    ASSERT_EQ(form().pageCount(), 3);
    ASSERT_TRUE(waitUntil([&] { return view(2)->ReadyState() == BrowserView::ReadyStateComplete; }));
    EXPECT_TRUE(pageText(view(2)).contains(QStringLiteral("<b>жирный</b>"))) << pageText(view(2)).toStdString();
    // The HTML document alone: no folder of the page's parts beside it.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"saved.html"});
}

TEST_F(MainWindowEngineTest, ARestrictedSiteIsShownAndItsScriptDoesNotRun)
{
    server.serve("/script", titled("до", "<script>document.title = 'после'</script>"));
    const QString address = server.url(QStringLiteral("/script"));
    // Must come before start(), which begins to load this address at once; the zone has to be
    // known by then.
    ASSERT_EQ(fake.zones.addRestrictedSite(QUrl(address)), Zones::AddResult::Added);
    start(address);
    ASSERT_TRUE(completeAt(view(0), address));
    // The markup gives the first title and the script would replace it, so the unchanged name
    // proves that the script did not run.
    EXPECT_EQ(view(0)->LocationName(), QStringLiteral("до"));
    EXPECT_EQ(form().StatusBar1->text(1), QStringLiteral("Ограниченные узлы"));
}

TEST_F(MainWindowEngineTest, OfflineModeBlocksARequestTheServerWouldOtherwiseGet)
{
    server.serve("/start", titled("Старт"));
    server.serve("/later", titled("Потом"));
    start(server.url(QStringLiteral("/start")));
    ASSERT_TRUE(completeAt(view(0), server.url(QStringLiteral("/start"))));
    form().Offlinemode1->trigger();
    EXPECT_TRUE(form().StatusBar1->text(1).contains(QStringLiteral("Автономный режим")));
    form().cbOpenNew->setChecked(false);
    // The counter keeps growing over the engine's life, so the test compares it with its value
    // before Go, not with zero.
    const int blockedBefore = views->blockedRequests();
    form().URL->setEditText(server.url(QStringLiteral("/later")));
    form().go1Click();
    // Go has shown the page's address in the box; the blocked load ends on
    // its own later.
    ASSERT_TRUE(waitUntil([&] { return views->blockedRequests() > blockedBefore; }));
    ASSERT_TRUE(waitUntil([&] { return !view(0)->Busy() && view(0)->ReadyState() != BrowserView::ReadyStateLoading; }));
    EXPECT_TRUE(server.requestsFor("/later").empty());
    // Switches offline mode off again. The same address now has to reach the server, which shows
    // that it was the mode that held it back.
    form().Offlinemode1->trigger();
    form().URL->setEditText(server.url(QStringLiteral("/later")));
    form().go1Click();
    ASSERT_TRUE(server.waitForRequest("/later"));
}

} // namespace

namespace {

// A run of the real program: its state in `home`, its socket in `runtime`,
// every other folder of its own under `xdg`.
void PrepareProgram(QProcess& program, const QString& home, const QString& runtime, const QString& xdg)
{
    // Starts from this process's environment, so the child keeps what it needs to run, such as the
    // display, and replaces the folder variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELTRANE_HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HOME"), xdg);
    // Each folder is named after its variable, so state written under XDG_CONFIG_HOME turns up as
    // xdg/XDG_CONFIG_HOME/veltrane, the path the tests look for.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(name), xdg + u'/' + QString::fromLatin1(name));
    program.setProcessEnvironment(environment);
    // Error output is joined to normal output, so a failed check can print both from one
    // readAll().
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setProgram(qEnvironmentVariable("VELTRANE_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/veltrane"));
}

// The result of a finished run. exitCode stays -1 unless the program ended normally, so a check
// for 0 also fails on a crash or a timeout.
struct Launch {
    int exitCode = -1;
    QString output;
};

// Waits for the end of a started program; -1 for one that did not end by
// itself in time (it is killed) or crashed.
Launch WaitForEnd(QProcess& program)
{
    // A browser that runs answers from its own event loop; this one's
    // serves the page server.
    waitUntil([&] { return program.state() == QProcess::NotRunning; }, 30000);
    Launch launch;
    // Both conditions are needed: a crashed program is no longer running either, and its exit code
    // means nothing.
    if (program.state() == QProcess::NotRunning && program.exitStatus() == QProcess::NormalExit)
        launch.exitCode = program.exitCode();
    else {
        program.kill();
        program.waitForFinished();
    }
    // Read after the process has ended, so the output is complete.
    launch.output = QString::fromUtf8(program.readAll());
    return launch;
}

// Runs the program from start to end and returns when it is over, after at most about 30 seconds
// of waiting. Meanwhile this process goes on serving its own sockets, which the launched program
// may depend on.
Launch LaunchProgram(const QString& home, const QString& runtime, const QString& xdg, const QStringList& arguments)
{
    QProcess program;
    PrepareProgram(program, home, runtime, xdg);
    program.setArguments(arguments);
    program.start();
    return WaitForEnd(program);
}

} // namespace

// A state folder whose browser starts on an empty page.
void WriteEmptyStart(const QString& home)
{
    QFile settings(QDir(home).filePath(QStringLiteral("Settings.ini")));
    // A failed assertion here leaves this function but not the test that called it, which would
    // then go on without the settings.
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // The file begins with the UTF-8 byte order mark and has CR LF line ends; the value is Russian
    // text, so it must be written as UTF-8.
    settings.write("\xEF\xBB\xBF[Settings]\r\nActionOnStart=" + QStringLiteral("Создать пустую вкладку").toUtf8()
                   + "\r\n");
}

// Both browsers are the real program, with the same user folders: only
// VELTRANE_HOME tells them apart.
TEST_F(MainWindowEngineTest, TwoBrowsersWithTwoStateFoldersRunAtOnceEachWithItsOwnState)
{
    // A visit sets the visitor's cookie; the page then asks for /check,
    // which carries the cookies the browser has.
    server.on("/visit", [](const httplib::Request& request, httplib::Response& response) {
        const std::string who = request.get_param_value("who");
        // Max-Age makes this a cookie that outlives the session and is stored on disk, where a
        // second browser sharing the same storage would find it.
        response.set_header("Set-Cookie", "who=" + who + "; Max-Age=3600; Path=/");
        response.set_content(titled(who, "<script>onload = () => { new Image().src = '/check?who=" + who + "'; };</script>"),
                             "text/html; charset=utf-8");
    });
    server.serve("/check", "");
    QTemporaryDir runtime;
    QTemporaryDir user;  // the user folders both share
    QTemporaryDir homes[2];
    QProcess browsers[2];
    const char* names[] = {"a", "b"};
    for (int i = 0; i < 2; ++i) {
        WriteEmptyStart(homes[i].path());
        // Both get the same runtime and user folders; the home folder is the one difference, so it
        // alone has to keep their sockets, cookies and files apart.
        PrepareProgram(browsers[i], homes[i].path(), runtime.path(), user.path());
        browsers[i].setArguments({server.url(QStringLiteral("/visit?who=%1").arg(QLatin1String(names[i])))});
        browsers[i].start();
        // The first one has its cookie before the second one starts.
        ASSERT_TRUE(waitUntil([&] { return server.requestsFor("/check").size() == size_t(i + 1); }, 30000))
            << browsers[i].readAll().toStdString();
    }
    // Both run at once, the second one not handed over to the first.
    EXPECT_EQ(browsers[0].state(), QProcess::Running);
    EXPECT_EQ(browsers[1].state(), QProcess::Running);
    const auto visits = server.requestsFor("/visit");
    const auto checks = server.requestsFor("/check");
    ASSERT_EQ(visits.size(), 2u);
    ASSERT_EQ(checks.size(), 2u);
    // The second visit must arrive without a cookie. The first browser had stored its own by then,
    // because the loop waits for its /check before it starts the next.
    EXPECT_EQ(visits[1].header("Cookie"), "") << "the second browser had the first one's cookie";
    // The expected cookie is built from the request itself: "/check?who=a" gives "a" after the
    // equals sign, so the header must be exactly "who=a", with no second cookie in it.
    for (const auto& check : checks)
        EXPECT_EQ(check.header("Cookie"), "who=" + check.target.substr(check.target.find('=') + 1));

    for (QProcess& browser : browsers) {
        // Asks the program to end, and it must do so in an orderly way: WaitForEnd gives 0 just
        // for a normal exit, and the files checked below are looked for after that.
        browser.terminate();
        EXPECT_EQ(WaitForEnd(browser).exitCode, 0);
    }
    // All of each one's state is in its own folder, nothing in the user's.
    for (QTemporaryDir& home : homes) {
        for (const char* name : {"Window.ini", "keys.db", "Engine"})
            EXPECT_TRUE(QFileInfo::exists(QDir(home.path()).filePath(QString::fromLatin1(name)))) << name;
    }
    // These are the places PrepareProgram pointed the user folders at; a folder there would be
    // state written outside VELTRANE_HOME.
    for (const char* name : {"XDG_CONFIG_HOME/veltrane", "XDG_DATA_HOME/veltrane", "XDG_CACHE_HOME/veltrane"})
        EXPECT_FALSE(QFileInfo::exists(user.filePath(QString::fromLatin1(name)))) << name;
}

// Both launches are the real program: the first one's socket is served by
// main.cpp, as on the desktop.
TEST_F(MainWindowEngineTest, ALaterLaunchHandsItsAddressToTheRunningBrowserAndEnds)
{
    server.serve("/start", titled("start"));
    // The page asks for /x-shown once it is loaded, and so shown in its tab.
    server.serve("/x.html", titled("x", "<script>onload = () => { new Image().src = '/x-shown'; };</script>"));
    server.serve("/x-shown", "");
    QTemporaryDir home;
    QTemporaryDir runtime;
    QTemporaryDir firstXdg;
    QTemporaryDir laterXdg;
    // The running browser starts on an empty page and opens the one it is given.
    WriteEmptyStart(home.path());
    QProcess first;
    PrepareProgram(first, home.path(), runtime.path(), firstXdg.path());
    first.setArguments({server.url(QStringLiteral("/start"))});
    first.start();
    ASSERT_TRUE(server.waitForRequest("/start", 30000).has_value()) << first.readAll().toStdString();
    // Worked out from the same two folders the program was given, so it names the socket that the
    // program listens on.
    const QString socket = InstanceSocket(runtime.path(), home.path()).path();
    // The request for /start can arrive before the socket exists. A launch made too early would
    // find no running browser and become one itself.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); })) << first.readAll().toStdString();
    // The running browser writes its session whenever its pages change (a
    // file of its own, put in place through a temporary one): not the later
    // launch's state.
    const auto homeEntries = [&] {
        QStringList entries = QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        entries.removeIf([](const QString& name) { return name.startsWith(QStringLiteral("session.")); });
        return entries;
    };
    // Taken after the first browser is up, so a new entry found later would come from the second
    // launch.
    const QStringList homeBefore = homeEntries();

    const QString address = server.url(QStringLiteral("/x.html"));
    // The same home and runtime folders lead this launch to the running browser, while its own XDG
    // folders show whether it wrote anything itself.
    const Launch launch = LaunchProgram(home.path(), runtime.path(), laterXdg.path(), {address});
    EXPECT_EQ(launch.exitCode, 0) << launch.output.toStdString();
    // It made no state of its own.
    EXPECT_FALSE(QFileInfo::exists(laterXdg.filePath(QStringLiteral("XDG_CONFIG_HOME/veltrane"))));
    EXPECT_FALSE(QFileInfo::exists(laterXdg.filePath(QStringLiteral("XDG_DATA_HOME/veltrane"))));
    EXPECT_FALSE(QFileInfo::exists(laterXdg.filePath(QStringLiteral("XDG_CACHE_HOME/veltrane"))));
    EXPECT_EQ(homeEntries(), homeBefore);
    // The running browser opened it, and took it for its tab's address once
    // the load ended (its session names it then): the page's own script may
    // run before the engine reports that end.
    ASSERT_TRUE(server.waitForRequest("/x-shown", 30000).has_value());
    ASSERT_TRUE(waitUntil([&] {
        QFile session(QDir(home.path()).filePath(QStringLiteral("session.json")));
        // The file is opened anew on each poll, and a failed open counts as not yet, since the
        // session file may be missing or just being replaced.
        return session.open(QIODevice::ReadOnly) && session.readAll().contains(address.toUtf8());
    }, 30000));

    // Without an argument the running browser is only brought to the front.
    const Launch bare = LaunchProgram(home.path(), runtime.path(), laterXdg.path(), {});
    EXPECT_EQ(bare.exitCode, 0) << bare.output.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // Ended as "Выход" ends it, it keeps the handed-over page as its last:
    // that page was the active one.
    first.terminate();
    const Launch ended = WaitForEnd(first);
    EXPECT_EQ(ended.exitCode, 0) << ended.output.toStdString();
    QFile window(QDir(home.path()).filePath(QStringLiteral("Window.ini")));
    ASSERT_TRUE(window.open(QIODevice::ReadOnly));
    const QByteArray saved = window.readAll();
    EXPECT_TRUE(saved.contains("Last=" + address.toUtf8())) << saved.toStdString();
    // One request in all: neither the launch without an argument nor the end of the browser loaded
    // the page again.
    EXPECT_EQ(server.requestsFor("/x.html").size(), 1u);
}

TEST_F(MainWindowEngineTest, VersionAndHelpAreAnsweredByTheLaunchItselfWhileABrowserRuns)
{
    server.serve("/start", titled("start"));
    start(server.url(QStringLiteral("/start")));
    ASSERT_TRUE(waitUntil([&] { return form().pageCount() == 1 && !view(0)->Busy(); }));
    QTemporaryDir runtime;
    QTemporaryDir xdg;
    // This process plays the running browser: it holds the socket for the same home and runtime
    // folders that the launches below are given, so a hand-over would arrive here.
    InstanceSocket instance(runtime.path(), paths.home);
    // It has to be the first on this socket; otherwise the counter below would stay at zero
    // whatever the launches did.
    ASSERT_EQ(instance.start(QString()), InstanceSocket::Start::First);
    ASSERT_TRUE(instance.listen());
    int handedOver = 0;
    QObject::connect(&instance, &InstanceSocket::pageHandedOver, [&] { ++handedOver; });
    instance.serve();

    const Launch version = LaunchProgram(paths.home, runtime.path(), xdg.path(), {QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0) << version.output.toStdString();
    // Puts the versions into the test's log, so a run shows which engine it was made with.
    std::cout << version.output.toStdString();
    // The versions of the engine this very program loads, as the engine reports them.
    for (const QString& line :
         {QStringLiteral("Veltrane " VELTRANE_VERSION "\n"),
          QStringLiteral("Qt %1, Qt WebEngine %2\n").arg(QString::fromLatin1(qVersion()), QString::fromLatin1(qWebEngineVersion())),
          QStringLiteral("Chromium %1 (security patches up to Chromium %2)\n")
              .arg(QString::fromLatin1(qWebEngineChromiumVersion()),
                   QString::fromLatin1(qWebEngineChromiumSecurityPatchVersion()))})
        EXPECT_TRUE(version.output.contains(line)) << line.toStdString();

    const Launch help = LaunchProgram(paths.home, runtime.path(), xdg.path(), {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0) << help.output.toStdString();
    EXPECT_TRUE(help.output.startsWith(QStringLiteral("Usage: veltrane"))) << help.output.toStdString();

    // Neither reached the running browser, nor made any state.
    QCoreApplication::processEvents();
    EXPECT_EQ(handedOver, 0);
    EXPECT_EQ(form().pageCount(), 1);
    EXPECT_FALSE(QFileInfo::exists(xdg.filePath(QStringLiteral("XDG_CONFIG_HOME/veltrane"))));
}
