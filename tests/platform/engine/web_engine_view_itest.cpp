// The engine adapter on the real engine, against a local HTTP server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSet>
#include <QRegularExpression>
#include <QPageLayout>
#include <QtEndian>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cstdlib>
#include <memory>

#include "platform/desktop/qt_translations.h"
#include "platform/engine/web_engine_view.h"
#include "platform/net/engine_download.h"
#include "platform/engine/web_engine_view_factory.h"
#include "support/local_http_server.h"
#include "support/wait_until.h"

namespace {

// Every event of one view as a line of text, in the order raised.
class EventLog : public QObject {
public:
    // The log only listens: it leaves the veto flags and the view pointer as they are, so other
    // handlers decide. Being the context of its connections, it may be destroyed before the view,
    // and one view can be given several logs in turn.
    explicit EventLog(BrowserView* view)
    {
        connect(view, &BrowserView::BeforeNavigate2, this, [this](BrowserView*, const QString& a, bool u, bool*) {
            add(QString("BeforeNavigate2 %1 %2").arg(a, u ? "user" : "script"));
        });
        connect(view, &BrowserView::StatusTextChange, this,
                [this](BrowserView*, const QString& t) { add("StatusTextChange " + t); });
        connect(view, &BrowserView::NewWindow2, this, [this](BrowserView*, bool u, BrowserView**, bool*) {
            add(QString("NewWindow2 %1").arg(u ? "user" : "script"));
        });
        connect(view, &BrowserView::DownloadComplete, this, [this](BrowserView*) { add("DownloadComplete"); });
        connect(view, &BrowserView::CommandStateChange, this, [this](BrowserView*, int c, bool e) {
            add(QString("CommandStateChange %1 %2").arg(c).arg(e));
        });
        // Busy is read while the signal is being raised, so the line holds what a handler would
        // see at that moment, not the state after the event.
        connect(view, &BrowserView::DownloadBegin, this,
                [this](BrowserView* v) { add(QString("DownloadBegin busy=%1").arg(v->Busy())); });
        connect(view, &BrowserView::NavigateComplete2, this,
                [this](BrowserView*, const QString& a) { add("NavigateComplete2 " + a); });
        connect(view, &BrowserView::ProgressChange, this, [this](BrowserView*, int p, int m) {
            add(QString("ProgressChange %1 %2").arg(p).arg(m));
        });
        connect(view, &BrowserView::PropertyChange, this, [this](BrowserView* v, const QString& p) {
            add(QString("PropertyChange %1 busy=%2").arg(p).arg(v->Busy()));
        });
        connect(view, &BrowserView::TitleChange, this,
                [this](BrowserView*, const QString& t) { add("TitleChange " + t); });
        // The moniker is kept beside its line, as the text holds only the address while tests
        // check its other fields. Clearing the lines leaves the monikers.
        connect(view, &BrowserView::FileDownload, this, [this](BrowserView*, const Moniker& m) {
            add("FileDownload " + m.address.toString());
            monikers.push_back(m);
        });
    }

    int count(const QString& prefix) const
    {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const QString& l) { return l.startsWith(prefix); }));
    }
    // Gives the first match at or after the given position, or -1 when no line matches.
    int indexOf(const QString& prefix, int from = 0) const
    {
        for (int i = from; i < lines.size(); ++i) {
            if (lines[i].startsWith(prefix))
                return i;
        }
        return -1;
    }
    QStringList starting(const QString& prefix) const
    {
        QStringList found;
        for (const QString& l : lines) {
            if (l.startsWith(prefix))
                found << l;
        }
        return found;
    }
    std::string text() const { return lines.join('\n').toStdString(); }

    QStringList lines;
    std::vector<Moniker> monikers;

private:
    void add(const QString& line) { lines << line; }
};

// The profile folder of this program run. The engine may write there until
// the application object is gone, so the folder is removed at exit.
std::string& profileFolder()
{
    static std::string folder;
    return folder;
}

void removeProfileFolder()
{
    QDir(QString::fromStdString(profileFolder())).removeRecursively();
}

// One profile for the whole program, in a folder of its own.
class WebEngineViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The suite may be set up more than once in a run, for example when tests are repeated.
        // The folder and its removal at exit are arranged the first time only, while the factory
        // below is new each time.
        if (profileFolder().empty()) {
            QTemporaryDir folder;
            // The object is local to this block and would otherwise delete the folder at its end,
            // before the engine has used it.
            folder.setAutoRemove(false);
            profileFolder() = folder.path().toStdString();
            // The folder string was constructed by the calls above, before this registration. The
            // handler therefore runs before the string is destroyed at exit, and can still read
            // it.
            std::atexit(removeProfileFolder);
        }
        m_factory = new WebEngineViewFactory(inProfileFolder("data"), inProfileFolder("cache"));
        QDir().mkpath(downloadFolder());
        m_factory->profile()->setDownloadPath(downloadFolder());
    }
    static void TearDownTestSuite()
    {
        // The views were destroyed after each test, so no page is left that uses the profile when
        // it goes with its factory.
        delete m_factory;
        m_factory = nullptr;
    }
    static QString inProfileFolder(const QString& name)
    {
        return QString::fromStdString(profileFolder()) + "/" + name;
    }
    static QString downloadFolder() { return inProfileFolder("downloads"); }

    // Pages must be gone before their profile. Clearing here does that after every test, while the
    // factory and the test's server are still there.
    void TearDown() override { m_views.clear(); }

    // A shown, initialised view of the shared profile.
    WebEngineView* newView()
    {
        // The view gets no parent, so the list of the fixture is its only owner; tests use the
        // bare pointer until TearDown. The cast relies on the factory making views of this class.
        auto* view = static_cast<WebEngineView*>(m_factory->createView(nullptr));
        m_views.emplace_back(view);
        view->initialise();
        view->resize(800, 600);
        view->show();
        return view;
    }

    // Navigates and waits for the end of the load.
    static bool load(WebEngineView* view, const QString& address)
    {
        // True means that the load ended, not that it succeeded: a refused connection also ends in
        // DownloadComplete. False comes from an address that Navigate rejects or from a wait that
        // runs out. The local context ends the connection on return, so the counter it refers to
        // is not touched later.
        int finished = 0;
        QObject context;
        QObject::connect(view, &BrowserView::DownloadComplete, &context, [&] { ++finished; });
        if (!view->Navigate(address).isEmpty())
            return false;
        return waitUntil([&] { return finished > 0; });
    }

    // Runs a script in the page and waits for its result.
    static QVariant runScript(WebEngineView* view, const QString& script)
    {
        // The engine answers through a callback from the event loop, so the wait turns this into a
        // plain call. Without an answer the result stays an invalid QVariant, which reads as
        // false, 0 or an empty string.
        QVariant result;
        bool done = false;
        view->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        waitUntil([&] { return done; });
        return result;
    }

    // A real mouse click on the page's element "it", once the page has drawn
    // a frame with it (input before the first frame is dropped).
    static void click(WebEngineView* view)
    {
        // The inner callback runs one frame after the outer one, so the mark is set only after a
        // frame has passed. The wait then also checks that the element really lies under the point
        // to be clicked.
        runScript(view, "requestAnimationFrame(() => requestAnimationFrame(() => { window.drawn = true; }))");
        ASSERT_TRUE(waitUntil([&] {
            return runScript(view, "window.drawn === true && document.elementFromPoint(100, 100) "
                                   "=== document.getElementById('it')")
                .toBool();
        }));
        // QWebEngineView passes its focus to an inner widget that takes the input for the page, so
        // the click has to go there and not to the view itself.
        QWidget* target = view->findChild<QWebEngineView*>()->focusProxy();
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(100, 100));
    }

    // A page whose only content is one big link, or `element`, under (100, 100).
    static std::string bigElementPage(const std::string& element)
    {
        // Without a body margin and with the element at the top left corner, 400 by 300 pixels,
        // the point (100, 100) that click uses is well inside it.
        return "<html><head><style>body{margin:0} #it{display:block;position:absolute;left:0;top:0;"
               "width:400px;height:300px;border:0;padding:0}</style></head><body>"
               + element + "</body></html>";
    }
    static std::string bigLinkPage(const std::string& href, const std::string& attributes = "")
    {
        // Both strings are pasted in as they are, with the address between single quotes, so
        // neither may break that quoting.
        return bigElementPage("<a id='it' href='" + href + "' " + attributes + ">link</a>");
    }

    LocalHttpServer m_server;
    static WebEngineViewFactory* m_factory;
    // Every view made by newView, including those made inside event handlers, in order of
    // creation. They live until TearDown even when a loop has gone on to its next case.
    std::vector<std::unique_ptr<WebEngineView>> m_views;
};

WebEngineViewFactory* WebEngineViewTest::m_factory = nullptr;

TEST_F(WebEngineViewTest, NeverNavigatedViewHasNoAddressAndIsIdle)
{
    WebEngineView* view = newView();
    view->initialise(); // a second run changes nothing
    EXPECT_EQ(view->LocationURL(), "");
    EXPECT_EQ(view->LocationName(), "");
    EXPECT_FALSE(view->Busy());
    EXPECT_NE(view->page(), nullptr);
    // A second initialise must not build a second inner view.
    EXPECT_EQ(view->findChildren<QWebEngineView*>().size(), 1);
}

TEST_F(WebEngineViewTest, LoadRaisesEventsInOrderAndSetsTheLocation)
{
    struct Case {
        const char* head;
        const char* expectedName; // null: the address
    };
    const Case cases[] = {
        {"<title>Тест</title>", "Тест"},
        {"", nullptr},
        {"<title></title>", nullptr},
    };
    // The same view loads the same address for each case, so back and forward stay disabled in
    // every round: both CommandStateChange lines of the expected end carry a 0.
    WebEngineView* view = newView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        m_server.serve("/page", std::string("<html><head>") + c.head + "</head><body>x</body></html>");
        const QString address = m_server.url("/page");
        EventLog log(view);
        ASSERT_TRUE(load(view, address)) << log.text();

        EXPECT_EQ(view->LocationURL(), address);
        // A missing title and an empty one both make the name fall back to the address.
        EXPECT_EQ(view->LocationName(), c.expectedName ? QString(c.expectedName) : address);
        EXPECT_FALSE(view->Busy());

        // The veto comes first, the end of the load last.
        EXPECT_EQ(log.lines.value(0), "BeforeNavigate2 " + address + " user") << log.text();
        EXPECT_EQ(log.lines.value(1), "DownloadBegin busy=1") << log.text();
        EXPECT_EQ(log.lines.value(2), "PropertyChange Busy busy=1") << log.text();
        // Progress and title lines in the middle vary with the engine's timing, so only the first
        // three and the last six lines are pinned down.
        const QStringList tail = log.lines.mid(log.lines.size() - 6);
        EXPECT_EQ(tail, QStringList({"PropertyChange Busy busy=0", "NavigateComplete2 " + address,
                                     "CommandStateChange 2 0", "CommandStateChange 1 0",
                                     "ProgressChange -1 10000", "DownloadComplete"}))
            << log.text();
        EXPECT_EQ(log.count("NavigateComplete2"), 1);
        EXPECT_EQ(log.count("DownloadComplete"), 1);
        // The last ProgressChange is the closing "-1 10000", already checked with the end of the
        // load. It is left out here, where progress must lie between 0 and 10000.
        for (const QString& line : log.starting("ProgressChange").mid(0, log.count("ProgressChange") - 1)) {
            const int progress = line.section(' ', 1, 1).toInt();
            EXPECT_TRUE(progress >= 0 && progress <= 10000) << line.toStdString();
            EXPECT_TRUE(line.endsWith(" 10000")) << line.toStdString();
        }
        if (c.expectedName) {
            EXPECT_GE(log.indexOf(QString("TitleChange ") + c.expectedName), 0) << log.text();
        }
    }
}

TEST_F(WebEngineViewTest, SecondLoadEnablesBack)
{
    m_server.serve("/one", "<title>1</title>");
    m_server.serve("/two", "<title>2</title>");
    WebEngineView* view = newView();
    ASSERT_TRUE(load(view, m_server.url("/one")));
    // The log starts after the first load, so the line that enables back belongs to the second
    // one. Command 2 is back and command 1 is forward, which must stay disabled.
    EventLog log(view);
    ASSERT_TRUE(load(view, m_server.url("/two")));
    EXPECT_GE(log.indexOf("CommandStateChange 2 1"), 0) << log.text();
    EXPECT_EQ(log.count("CommandStateChange 1 1"), 0) << log.text();
}

TEST_F(WebEngineViewTest, FollowedLinkHonoursForceOpenNewWindow)
{
    m_server.serve("/links", bigLinkPage("/target"));
    m_server.serve("/target", "<title>Цель</title>");
    for (const bool force : {true, false}) {
        SCOPED_TRACE(force ? "forced" : "in place");
        m_server.clearRequests();
        WebEngineView* view = newView();
        view->setUserInterfaceOptions(force ? BrowserView::ForceOpenNewWindow : BrowserView::UserInterfaceOptions());
        ASSERT_TRUE(load(view, m_server.url("/links")));
        WebEngineView* opened = nullptr;
        std::unique_ptr<EventLog> openedLog;
        QObject context;
        // The handler answers during the signal by writing the new view into the pointer it was
        // given; the followed link then loads in that view.
        QObject::connect(view, &BrowserView::NewWindow2, &context,
                         [&](BrowserView*, bool, BrowserView** ppDisp, bool*) { *ppDisp = opened = newView(); });
        EventLog log(view);

        click(view);
        ASSERT_TRUE(m_server.waitForRequest("/target")) << log.text();
        if (force) {
            // With the option set, the click becomes a request for a new window and the first view
            // does not navigate: it raises no BeforeNavigate2 and keeps its address. Without it,
            // the same click is an ordinary navigation in place, marked as the user's.
            EXPECT_EQ(log.starting("NewWindow2"), QStringList({"NewWindow2 user"})) << log.text();
            EXPECT_EQ(log.count("BeforeNavigate2"), 0) << log.text();
            ASSERT_NE(opened, nullptr);
            EXPECT_TRUE(waitUntil([&] { return opened->LocationName() == "Цель"; })) << log.text();
            EXPECT_EQ(opened->LocationURL(), m_server.url("/target"));
            EXPECT_EQ(view->LocationURL(), m_server.url("/links"));
        } else {
            EXPECT_EQ(log.count("NewWindow2"), 0) << log.text();
            EXPECT_EQ(log.lines.value(0), "BeforeNavigate2 " + m_server.url("/target") + " user") << log.text();
            EXPECT_TRUE(waitUntil([&] { return view->LocationName() == "Цель"; })) << log.text();
        }
    }
}

TEST_F(WebEngineViewTest, LinkWithinThePageStaysInPlaceUnderForceOpenNewWindow)
{
    // The tall block puts the target far below the link, so the jump is a real one within the
    // document.
    m_server.serve("/long", bigLinkPage("#end") + "<div style='height:3000px'></div><p id='end'>end</p>");
    WebEngineView* view = newView();
    view->setUserInterfaceOptions(BrowserView::ForceOpenNewWindow);
    ASSERT_TRUE(load(view, m_server.url("/long")));
    EventLog log(view);
    click(view);
    // Only the fragment changes, so the forced new window does not apply and the view takes the
    // new address itself.
    EXPECT_TRUE(waitUntil([&] { return view->LocationURL() == m_server.url("/long#end"); })) << log.text();
    EXPECT_EQ(log.count("NewWindow2"), 0) << log.text();
}

TEST_F(WebEngineViewTest, AJumpInsideThePageCompletesWithItsHistory)
{
    m_server.serve("/a", bigLinkPage("#b") + "<div style='height:3000px'></div><p id='b'>b</p>");
    WebEngineView* view = newView();
    ASSERT_TRUE(load(view, m_server.url("/a")));
    // The end of the load is not enough here: events of the first document that come later would
    // mix with those of the jump in the log.
    ASSERT_TRUE(waitUntil([&] { return view->ReadyState() == BrowserView::ReadyStateComplete; }));
    EventLog log(view);
    click(view);
    ASSERT_TRUE(waitUntil([&] { return log.count("NavigateComplete2") == 1; })) << log.text();
    EXPECT_EQ(log.starting("NavigateComplete2"), QStringList{"NavigateComplete2 " + m_server.url("/a#b")});
    // A handler of NavigateComplete2 must already find the back command enabled, so its change is
    // raised first.
    EXPECT_LT(log.indexOf("CommandStateChange 2 1"), log.indexOf("NavigateComplete2")) << log.text();
    // A jump loads nothing, so it finishes without the DownloadBegin that a load raises.
    EXPECT_EQ(log.count("DownloadBegin"), 0) << log.text();
    // Lines of the jump are dropped, so the count of one below is that of going back, which must
    // complete in the same way with forward enabled first.
    log.lines.clear();
    ASSERT_EQ(view->GoBack(), "");
    ASSERT_TRUE(waitUntil([&] { return log.count("NavigateComplete2") == 1; })) << log.text();
    EXPECT_EQ(view->LocationURL(), m_server.url("/a"));
    EXPECT_LT(log.indexOf("CommandStateChange 1 1"), log.indexOf("NavigateComplete2")) << log.text();
}

TEST_F(WebEngineViewTest, NewWindowRequestsOpenInTheHandedBackViewOrAreRefused)
{
    // Each case says which page asks for the window and whether a click is needed, then how the
    // handler answers. The expected event tells a user's click from a script's own request.
    struct Case {
        const char* name;
        std::string page;
        bool click;
        bool handBack;
        // The handed-back view opens followed links in new windows, as every
        // view of the main window does; the window's own first load is no
        // followed link and stays in it.
        bool forceNewWindow;
        const char* expectedEvent;
    };
    // The timer opens the window without any click, so the request counts as a script's.
    const std::string timerPopUp = "<script>setTimeout(() => window.open('/popup'), 0)</script>";
    const Case cases[] = {
        {"timer pop-up refused", timerPopUp, false, false, false, "NewWindow2 script"},
        {"timer pop-up accepted", timerPopUp, false, true, false, "NewWindow2 script"},
        {"clicked target blank", bigLinkPage("/popup", "target='_blank'"), true, true, false, "NewWindow2 user"},
        {"timer pop-up into a forcing view", timerPopUp, false, true, true, "NewWindow2 script"},
        {"opener-less pop-up into a forcing view",
         "<script>setTimeout(() => window.open('/popup', '_blank', 'noopener'), 0)</script>", false, true, true,
         "NewWindow2 script"},
        {"clicked target blank into a forcing view", bigLinkPage("/popup", "target='_blank'"), true, true, true,
         "NewWindow2 user"},
    };
    m_server.serve("/popup", "<title>Окно</title>");
    m_server.serve("/marker", "<title>marker</title>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.clearRequests();
        m_server.serve("/opener", c.page);
        WebEngineView* view = newView();
        WebEngineView* opened = nullptr;
        std::unique_ptr<EventLog> openedLog;
        QObject context;
        QObject::connect(view, &BrowserView::NewWindow2, &context,
                         [&](BrowserView*, bool, BrowserView** ppDisp, bool* cancel) {
                             if (!c.handBack) {
                                 *cancel = true;
                                 return;
                             }
                             // The new view is first sent to an address of its own. The pop-up
                             // must still win, which the check for the address of the pop-up shows
                             // below.
                             opened = newView();
                             // The log is attached before the option and the first navigation, so
                             // a wrong NewWindow2 of the new view would be in it.
                             openedLog = std::make_unique<EventLog>(opened);
                             if (c.forceNewWindow)
                                 opened->setUserInterfaceOptions(BrowserView::ForceOpenNewWindow);
                             // The handler may start the new view on an address of its own.
                             EXPECT_EQ(opened->Navigate(m_server.url("/marker")), "");
                             *ppDisp = opened;
                         });
        EventLog log(view);
        ASSERT_TRUE(load(view, m_server.url("/opener")));
        if (c.click)
            click(view);
        ASSERT_TRUE(waitUntil([&] { return log.count("NewWindow2") > 0; })) << log.text();
        EXPECT_EQ(log.starting("NewWindow2"), QStringList({c.expectedEvent})) << log.text();

        if (c.handBack) {
            ASSERT_NE(opened, nullptr);
            EXPECT_TRUE(waitUntil([&] { return opened->LocationName() == "Окно"; })) << opened->LocationName().toStdString();
            EXPECT_EQ(opened->LocationURL(), m_server.url("/popup"));
            EXPECT_EQ(view->LocationURL(), m_server.url("/opener"));
            // The first load of a new window is not a followed link. If the option applied to it,
            // the view would ask for yet another window.
            EXPECT_EQ(openedLog->count("NewWindow2"), 0) << openedLog->text();
        } else {
            // The pop-up would have asked for its address before this load ends.
            ASSERT_TRUE(load(view, m_server.url("/marker")));
            EXPECT_TRUE(m_server.requestsFor("/popup").empty());
            // The views are cleared only after the test, so this count holds because the refused
            // case comes first in the table. A case that hands a view back, placed before it,
            // would raise the count.
            EXPECT_EQ(m_views.size(), 1u);
        }
    }
}

// The blocking holds for the profile: a view open before it and a view made
// after both get null from window.open, and each refusal reaches NewWindow2
// once, as a script's request, even from a page that replaced its console;
// the view handed back for it stays unused.
TEST_F(WebEngineViewTest, BlockedPopUpsGetNothingInViewsOpenBeforeAndAfter)
{
    // The answer of window.open is kept as text, so a refusal reads "null" and can be told from a
    // script that never ran. Replacing console.info shows that the report does not depend on the
    // page leaving its console alone.
    m_server.serve("/opener", "<script>function ask() { console.info = () => {};"
                              " window.answer = String(window.open('/popup')); }</script>");
    m_server.serve("/popup", "<title>Окно</title>");
    WebEngineView* before = newView();
    // This page is loaded before the blocking starts, so the setting has to reach a document that
    // is already open.
    ASSERT_TRUE(load(before, m_server.url("/opener")));
    m_factory->setPopUpsBlocked(true);
    WebEngineView* after = newView();
    ASSERT_TRUE(load(after, m_server.url("/opener")));
    for (WebEngineView* view : {before, after}) {
        EventLog log(view);
        QObject context;
        // A view is handed back although the window is refused. It must stay unused, which the
        // missing requests for the pop-up's address show after the loop.
        QObject::connect(view, &BrowserView::NewWindow2, &context,
                         [&](BrowserView*, bool, BrowserView** ppDisp, bool*) { *ppDisp = newView(); });
        runScript(view, "ask()");
        EXPECT_EQ(runScript(view, "window.answer").toString(), "null");
        EXPECT_TRUE(waitUntil([&] { return log.count("NewWindow2") > 0; })) << log.text();
        // Loading the page again gives a second, late report the time to arrive before the lines
        // are counted, and makes a fresh page for the next step.
        ASSERT_TRUE(load(view, m_server.url("/opener")));
        EXPECT_EQ(log.starting("NewWindow2"), QStringList({"NewWindow2 script"})) << log.text();
    }
    EXPECT_TRUE(m_server.requestsFor("/popup").empty());

    // The factory is shared by the whole suite, so the setting has to be taken back for the tests
    // that follow as well.
    m_factory->setPopUpsBlocked(false);
    for (WebEngineView* view : {before, after}) {
        EventLog log(view);
        // The profile's setting reaches the pages from the event loop.
        EXPECT_TRUE(waitUntil([&] {
            // The script asks again on each round until the new setting has arrived. Several
            // windows may be asked for on the way, so only the first event is compared.
            runScript(view, "ask()");
            return log.count("NewWindow2") > 0;
        })) << log.text();
        EXPECT_EQ(log.starting("NewWindow2").first(), "NewWindow2 script");
    }
}

TEST_F(WebEngineViewTest, VetoedNavigationNeverReachesTheServer)
{
    m_server.serve("/start", bigLinkPage("/blocked-link"));
    m_server.serve("/after", "<title>after</title>");
    WebEngineView* view = newView();
    QObject context;
    // The prefix covers both vetoed addresses, the typed one and the link, and lets the pages at
    // /start and /after through.
    QObject::connect(view, &BrowserView::BeforeNavigate2, &context,
                     [](BrowserView*, const QString& address, bool, bool* cancel) {
                         *cancel = address.contains("/blocked");
                     });
    ASSERT_TRUE(load(view, m_server.url("/start")));
    EventLog log(view);
    // A veto is no error: Navigate returns an empty text as for a normal start, and the end is
    // still raised as DownloadComplete.
    EXPECT_EQ(view->Navigate(m_server.url("/blocked-typed")), "");
    ASSERT_TRUE(waitUntil([&] { return log.count("DownloadComplete") == 1; })) << log.text();
    click(view);
    ASSERT_TRUE(waitUntil([&] { return log.count("BeforeNavigate2") == 2; })) << log.text();
    // The vetoed link's load may still end after this navigation has begun,
    // so the end of this one is its own NavigateComplete2.
    EXPECT_EQ(view->Navigate(m_server.url("/after")), "");
    ASSERT_TRUE(waitUntil([&] { return log.count("NavigateComplete2") == 1; })) << log.text();

    // All three attempts asked first, each as the user's, while just the last one completed. The
    // server's record then confirms that the vetoed ones were stopped before any request was sent.
    EXPECT_EQ(log.starting("BeforeNavigate2"),
              QStringList({"BeforeNavigate2 " + m_server.url("/blocked-typed") + " user",
                           "BeforeNavigate2 " + m_server.url("/blocked-link") + " user",
                           "BeforeNavigate2 " + m_server.url("/after") + " user"}));
    EXPECT_EQ(log.starting("NavigateComplete2"), QStringList({"NavigateComplete2 " + m_server.url("/after")}));
    EXPECT_TRUE(m_server.requestsFor("/blocked-typed").empty());
    EXPECT_TRUE(m_server.requestsFor("/blocked-link").empty());
    EXPECT_EQ(view->LocationURL(), m_server.url("/after"));
}

TEST_F(WebEngineViewTest, FileDownloadsAreHandedOverAndOnlyUnrepeatableOnesRunInTheEngine)
{
    struct Case {
        const char* name;
        std::string page;
        const char* address; // null: the file on the server
        bool repeatable;
        const char* suggestedName;
        const char* mimeType;
    };
    // An attachment reached by a link can be fetched again by its address. The result of a posted
    // form cannot, as the form data would be lost, and a data address has no server to ask, so
    // these two stay with the engine.
    const Case cases[] = {
        {"attachment link", bigLinkPage("/file"), nullptr, true, "report.bin", "application/octet-stream"},
        {"posted form", bigElementPage("<form method='post' action='/file'><input type='hidden' name='q' "
                                       "value='1'><input id='it' type='submit' value='go'></form>"),
         nullptr, false, "report.bin", "application/octet-stream"},
        {"data link", bigLinkPage("data:text/plain,hello", "download='note.txt'"), "data:text/plain,hello", false,
         "note.txt", "text/plain"},
    };
    m_server.on("/file", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"report.bin\"");
        response.set_content(std::string(4096, 'x'), "application/octet-stream");
    });
    QObject context;
    int accepted = 0;
    int requested = 0;
    // Connected after the factory: sees each request as the factory left it.
    QObject::connect(m_factory->profile(), &QWebEngineProfile::downloadRequested, &context,
                     [&](QWebEngineDownloadRequest* download) {
                         // The state tells what the factory did: a cancelled request was handed
                         // over for a download outside the engine, any other one is being
                         // downloaded by the engine.
                         ++requested;
                         if (download->state() != QWebEngineDownloadRequest::DownloadCancelled)
                             ++accepted;
                     });
    WebEngineView* view = newView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pageAddress = m_server.url("/dl");
        m_server.on("/dl", [&](const httplib::Request&, httplib::Response& response) {
            // One cookie comes from the header and one from a script, so both ways of setting them
            // must reach the mirror.
            response.set_header("Set-Cookie", "session=abc; Path=/");
            response.set_content("<script>document.cookie = 'js=1; path=/';</script>" + c.page,
                                 "text/html; charset=utf-8");
        });
        const QString fileAddress = c.address ? QString(c.address) : m_server.url("/file");
        ASSERT_TRUE(load(view, pageAddress));
        // Cookies reach the mirror from the event loop, after the page itself. Clicking before
        // that could give a moniker without them. The data address takes no cookies, so nothing is
        // waited for there.
        ASSERT_TRUE(waitUntil([&] {
            const QString cookies = m_factory->cookies().cookieHeader(QUrl(fileAddress), QDateTime::currentDateTimeUtc());
            return !c.address ? cookies.contains("session=abc") && cookies.contains("js=1") : true;
        }));
        EventLog log(view);
        click(view);
        ASSERT_TRUE(waitUntil([&] { return !log.monikers.empty(); })) << log.text();

        const Moniker& moniker = log.monikers.front();
        EXPECT_EQ(moniker.address, QUrl(fileAddress));
        EXPECT_EQ(moniker.referrer, pageAddress);
        if (!c.address) {
            EXPECT_TRUE(moniker.cookies.contains("session=abc")) << moniker.cookies.toStdString();
            EXPECT_TRUE(moniker.cookies.contains("js=1")) << moniker.cookies.toStdString();
            // The file must be asked for with the same user agent as the page, or a server could
            // answer differently. The request recorded for the page gives the value to compare
            // with.
            EXPECT_EQ(moniker.userAgent.toStdString(), m_server.waitForRequest("/dl")->header("User-Agent"));
        }
        EXPECT_EQ(moniker.userAgent, m_factory->profile()->httpUserAgent());
        EXPECT_FALSE(moniker.userAgent.isEmpty());
        EXPECT_EQ(moniker.suggestedFileName, c.suggestedName);
        EXPECT_EQ(moniker.mimeType, c.mimeType);
        EXPECT_EQ(moniker.repeatable, c.repeatable);
        // Only what cannot be requested again is the engine's to download.
        EXPECT_EQ(moniker.engineDownload != nullptr, !c.repeatable);
        EXPECT_EQ(view->LocationURL(), pageAddress); // the page stays
        EXPECT_EQ(log.count("NavigateComplete2"), 0) << log.text();
        EXPECT_EQ(log.monikers.size(), 1u);
    }
    // Each of the three clicks raised one request, and two were left to the engine: the posted
    // form and the data link.
    EXPECT_EQ(requested, 3);
    EXPECT_EQ(accepted, 2);
    // Those go to a private folder, never to the profile's download folder.
    EXPECT_TRUE(QDir(downloadFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(WebEngineViewTest, ALinksDownloadAttributeNamesTheHandedOverDownload)
{
    // The name is the link's attribute where it has a value, even if the answer carries another
    // name. An attribute without a value gives an empty name. Without an attribute, the name from
    // the answer's header is seen, as in the last case.
    const struct {
        const char* attributes;
        const char* query;
        const char* downloadName;
    } cases[] = {
        {"download='отчёт.pdf'", "?id=7", "отчёт.pdf"},
        {"download='отчёт.pdf'", "?id=7&cd=1", "отчёт.pdf"},  // the answer's own name wins later
        {"", "?id=7", ""},
        {"download", "?id=7", ""},
        {"", "?id=7&cd=1", "server.bin"},  // the same name the answer gives
    };
    // The same address serves both kinds of answer: the parameter cd adds a file name of the
    // server's own.
    m_server.on("/x", [](const httplib::Request& request, httplib::Response& response) {
        if (request.has_param("cd"))
            response.set_header("Content-Disposition", "attachment; filename=\"server.bin\"");
        response.set_content(std::string(100, 'x'), "application/octet-stream");
    });
    WebEngineView* view = newView();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + c.query);
        m_server.serve("/dl", bigLinkPage(std::string("/x") + c.query, c.attributes));
        ASSERT_TRUE(load(view, m_server.url("/dl")));
        EventLog log(view);
        click(view);
        ASSERT_TRUE(waitUntil([&] { return !log.monikers.empty(); })) << log.text();
        EXPECT_EQ(log.monikers.front().downloadName, QString::fromUtf8(c.downloadName));
        EXPECT_TRUE(log.monikers.front().repeatable);
    }
}

TEST_F(WebEngineViewTest, ALocalPdfOpensInItsTabWhileANetworkPdfIsHandedOver)
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath("doc.pdf");
    {
        // The PDF is complete only when painting has ended. The block destroys the painter, then
        // the writer, so the file is finished before it is read and served.
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(100, 100, "PDF");
    }
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    m_server.serve("/doc.pdf", file.readAll().toStdString(), "application/pdf");
    const QString local = QUrl::fromLocalFile(pdf).toString();
    const struct {
        QString address;
        // The network address comes before and after the local one, on the same view: showing a
        // local PDF must not leave the view showing those of the network too.
        bool shown;
    } cases[] = {{m_server.url("/doc.pdf"), false}, {local, true}, {m_server.url("/doc.pdf"), false}};
    WebEngineView* view = newView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EventLog log(view);
        ASSERT_EQ(view->Navigate(c.address), "");
        if (c.shown) {
            ASSERT_TRUE(waitUntil([&] { return log.count("DownloadComplete") > 0; })) << log.text();
            QTest::qWait(500);  // a hand-over would have come by now
            EXPECT_EQ(view->LocationURL(), local);
            EXPECT_TRUE(log.monikers.empty()) << log.text();
            EXPECT_EQ(log.count("NavigateComplete2 " + local), 1) << log.text();
        } else {
            ASSERT_TRUE(waitUntil([&] { return !log.monikers.empty(); })) << log.text();
            EXPECT_EQ(log.monikers.front().address, QUrl(c.address));
            EXPECT_TRUE(log.monikers.front().repeatable);
        }
    }
}

TEST_F(WebEngineViewTest, ALocalFileToSaveIsReadByTheEngineForTheCopy)
{
    QTemporaryDir folder;
    // The Russian word adds 10 bytes in UTF-8, which makes 307210 in all. The comparison at the
    // end thus covers a file of some size with bytes outside ASCII.
    const QByteArray bytes = QByteArray(300 * 1024, 'q') + "конец";
    QFile data(folder.filePath("data.bin"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write(bytes);
    // Closing writes out what is still buffered, so the engine reads the complete file.
    data.close();
    QFile page(folder.filePath("page.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The link is relative and therefore leads to the data file in the same folder. Its attribute
    // gives another name, so the name of the copy can be told from that of the source.
    page.write(bigLinkPage("data.bin", "download='копия.bin'").c_str());
    page.close();
    WebEngineView* view = newView();
    ASSERT_TRUE(load(view, QUrl::fromLocalFile(page.fileName()).toString()));
    EventLog log(view);
    click(view);
    ASSERT_TRUE(waitUntil([&] { return !log.monikers.empty(); })) << log.text();
    const Moniker& moniker = log.monikers.front();
    EXPECT_EQ(moniker.address, QUrl::fromLocalFile(data.fileName()));
    // A local file counts as not repeatable, so the engine makes the copy and the moniker carries
    // that download.
    EXPECT_FALSE(moniker.repeatable);
    EXPECT_EQ(moniker.downloadName, QString::fromUtf8("копия.bin"));
    ASSERT_NE(moniker.engineDownload, nullptr);
    // The copy is still being written when the moniker arrives. Any state but Running ends the
    // wait, and the next check tells a finished copy from a failed one.
    ASSERT_TRUE(waitUntil([&] { return moniker.engineDownload->state() != EngineDownload::State::Running; }));
    ASSERT_EQ(moniker.engineDownload->state(), EngineDownload::State::Finished) << moniker.engineDownload->errorText().toStdString();
    QFile copy(moniker.engineDownload->path());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    EXPECT_EQ(data.size(), bytes.size()) << "the original stays";
}

TEST_F(WebEngineViewTest, SavingThePageStaysWithTheEngine)
{
    m_server.serve("/page", "<title>saved</title><p>content</p>");
    WebEngineView* view = newView();
    EventLog log(view);
    ASSERT_TRUE(load(view, m_server.url("/page")));
    const QString target = inProfileFolder("saved.html");
    // The engine runs a save as a download of its own. The view must not take it for a file to
    // hand over, so no moniker may appear.
    view->page()->save(target, QWebEngineDownloadRequest::SingleHtmlSaveFormat);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(target).size() > 0; }));
    QTest::qWait(0);
    EXPECT_TRUE(log.monikers.empty());
}

TEST_F(WebEngineViewTest, ThemesGiveThePageTheDesktopBaseColour)
{
    WebEngineView* view = newView();
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, QColor(10, 20, 30));
    view->setPalette(palette);
    // The palette alone changes nothing: without the themes option the page stays white.
    EXPECT_EQ(view->page()->backgroundColor(), QColor(Qt::white));
    view->setUserInterfaceOptions(BrowserView::EnableThemes | BrowserView::EnableWindowedControls);
    EXPECT_EQ(view->userInterfaceOptions(), BrowserView::EnableThemes | BrowserView::EnableWindowedControls);
    EXPECT_EQ(view->page()->backgroundColor(), QColor(10, 20, 30));
    palette.setColor(QPalette::Base, QColor(40, 50, 60));
    view->setPalette(palette);
    // While the option is set, a later palette change is followed as well. Taking the option back
    // restores white.
    EXPECT_EQ(view->page()->backgroundColor(), QColor(40, 50, 60));
    view->setUserInterfaceOptions({});
    EXPECT_EQ(view->page()->backgroundColor(), QColor(Qt::white));
}

TEST_F(WebEngineViewTest, ViewsOfOneFactoryShareCookies)
{
    m_server.serve("/set", "set", "text/plain", {{"Set-Cookie", "shared=42; Path=/"}});
    m_server.serve("/echo", "echo", "text/plain");
    WebEngineView* first = newView();
    // Both views exist before the cookie is set, so the second has to get it from the shared
    // profile and not at its creation.
    WebEngineView* second = newView();
    ASSERT_TRUE(load(first, m_server.url("/set")));
    ASSERT_TRUE(load(second, m_server.url("/echo")));
    auto echo = m_server.waitForRequest("/echo");
    ASSERT_TRUE(echo);
    EXPECT_NE(echo->header("Cookie").find("shared=42"), std::string::npos) << echo->header("Cookie");
}

TEST_F(WebEngineViewTest, TypedAddressesTakeASensibleForm)
{
    m_server.serve("/with space.html", "<title>space</title>");
    WebEngineView* view = newView();
    // The address has no scheme and an unescaped blank. The view has to add the one and escape the
    // other, besides dropping the blanks around the whole.
    const QString typed = QString("127.0.0.1:%1/with space.html").arg(m_server.port());
    ASSERT_TRUE(load(view, "  " + typed + "  "));
    auto request = m_server.waitForRequest("/with space.html");
    ASSERT_TRUE(request);
    // The server finds the request by its decoded path, while target keeps it as sent, with the
    // blank as %20.
    EXPECT_EQ(request->target, "/with%20space.html");
    EXPECT_EQ(view->LocationName(), "space");

    // An international host name that resolves nowhere: the engine shows its error page.
    EventLog log(view);
    // The load succeeds for this helper because the engine's error page ends it too; the check is
    // that the address was accepted and asked about once.
    ASSERT_TRUE(load(view, "http://пример.рф/путь"));
    EXPECT_EQ(log.count("BeforeNavigate2"), 1) << log.text();
    EXPECT_FALSE(view->Busy());
}

TEST_F(WebEngineViewTest, FailedLoadEndsOnTheErrorPageAtItsAddress)
{
    WebEngineView* view = newView();
    EventLog log(view);
    const QString refused = "http://127.0.0.1:1/nothing"; // nobody listens on port 1
    ASSERT_TRUE(load(view, refused));
    // A failed load completes once, under the address that was asked for, so the address does not
    // change to one of the error page.
    EXPECT_EQ(log.starting("NavigateComplete2"), QStringList({"NavigateComplete2 " + refused})) << log.text();
    EXPECT_EQ(view->LocationURL(), refused);
    EXPECT_EQ(log.lines.last(), "DownloadComplete");
}

TEST_F(WebEngineViewTest, BlankOrUnusableAddressesStartNothing)
{
    struct Case {
        const char* text;
        bool error;
    };
    // Blank input is ignored and gives no error, while text that cannot become an address gives
    // one. In both cases no event is raised and the view keeps its empty address.
    const Case cases[] = {{"", false}, {"   ", false}, {"http://", true}, {"hello world", true}, {"http://[::1", true}};
    WebEngineView* view = newView();
    EventLog log(view);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(!view->Navigate(c.text).isEmpty(), c.error);
    }
    // One turn of the event loop lets any event that was only queued reach the log before it is
    // found empty.
    QTest::qWait(0);
    EXPECT_TRUE(log.lines.isEmpty()) << log.text();
    EXPECT_EQ(view->LocationURL(), "");
}

TEST_F(WebEngineViewTest, ReleasedViewStaysEmpty)
{
    WebEngineView* view = newView();
    m_server.serve("/page", "<title>p</title>");
    ASSERT_TRUE(load(view, m_server.url("/page")));
    view->releaseEngine();
    // After the release, callers get a null page and an empty address, and Navigate answers with
    // an error text instead of starting a load.
    EXPECT_EQ(view->page(), nullptr);
    EXPECT_EQ(view->LocationURL(), "");
    EXPECT_FALSE(view->Navigate(m_server.url("/page")).isEmpty());
}

// Loads and waits until the document has been examined as well.
bool loadComplete(WebEngineView* view, const QString& address)
{
    // Both conditions are needed. The ready state may still be complete from the document before,
    // and the counter rules that out. As in load, false means a rejected address or a wait that
    // ran out.
    int complete = 0;
    QObject context;
    QObject::connect(view, &BrowserView::DocumentComplete, &context, [&] { ++complete; });
    if (!view->Navigate(address).isEmpty())
        return false;
    return waitUntil([&] { return complete > 0 && view->ReadyState() == BrowserView::ReadyStateComplete; });
}

QString bodyText(WebEngineView* view)
{
    QVariant result;
    bool done = false;
    // The script runs in the application's world, apart from the scripts of the page, so names the
    // page has redefined there do not matter. A document without a body gives an empty string.
    view->page()->runJavaScript("document.body ? document.body.innerText : ''", QWebEngineScript::ApplicationWorld,
                                [&](const QVariant& value) {
                                    result = value;
                                    done = true;
                                });
    waitUntil([&] { return done; });
    return result.toString();
}

TEST_F(WebEngineViewTest, TheDocumentIsKnownOnceComplete)
{
    struct Case {
        const char* path;
        const char* contentType;
        bool html;
    };
    // The markup is the same for all three, so the content type alone decides whether the document
    // counts as HTML. Plain text is a document as well, just not an HTML one.
    const Case cases[] = {{"/html", "text/html", true},
                          {"/text", "text/plain", false},
                          {"/xhtml", "application/xhtml+xml", true}};
    WebEngineView* view = newView();
    EXPECT_EQ(view->ReadyState(), BrowserView::ReadyStateUninitialized);
    EXPECT_FALSE(view->HasDocument());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        m_server.serve(c.path, "<html xmlns='http://www.w3.org/1999/xhtml'><head><title>t</title></head><body>b</body></html>",
                      c.contentType);
        ASSERT_TRUE(loadComplete(view, m_server.url(c.path)));
        EXPECT_TRUE(view->HasDocument());
        EXPECT_EQ(view->IsHtmlDocument(), c.html);
        EXPECT_EQ(view->DocumentProtocol(), "http:");
        EXPECT_FALSE(view->SecureConnection());
        EXPECT_EQ(view->pageProperties().MimeType, c.contentType);
    }
}

// The main window reads the document's protocol when the navigation
// completes (the secure panel), so it must be this document's, not the one
// before it.
TEST_F(WebEngineViewTest, TheDocumentProtocolAtNavigateCompleteIsTheNewDocuments)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("page.html");
    QFile page(file);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<title>file</title>");
    page.close();
    m_server.serve("/page", "<title>page</title>");
    // The protocol changes with every step, so a value left over from the document before would
    // show at once.
    const struct {
        QString address;
        const char* protocol;
    } cases[] = {{m_server.url("/page"), "http:"},
                 {QUrl::fromLocalFile(file).toString(), "file:"},
                 {m_server.url("/page"), "http:"}};
    WebEngineView* view = newView();
    QStringList atComplete;
    QObject context;
    QObject::connect(view, &BrowserView::NavigateComplete2, &context,
                     [&](BrowserView* sender) { atComplete << sender->DocumentProtocol(); });
    QStringList expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        ASSERT_TRUE(loadComplete(view, c.address));
        expected << QString::fromLatin1(c.protocol);
        // The whole lists are compared, so this also requires exactly one NavigateComplete2 for
        // each load.
        EXPECT_EQ(atComplete, expected);
        EXPECT_EQ(view->DocumentProtocol(), QString::fromLatin1(c.protocol));
    }
}

TEST_F(WebEngineViewTest, BackAndForwardFollowTheHistoryAndFailAtItsEnds)
{
    m_server.serve("/one", "<title>one</title>");
    m_server.serve("/two", "<title>two</title>");
    WebEngineView* view = newView();
    // A view without history reports an error text for going back, as it does later at either end
    // of the list.
    EXPECT_FALSE(view->GoBack().isEmpty());
    ASSERT_TRUE(loadComplete(view, m_server.url("/one")));
    ASSERT_TRUE(loadComplete(view, m_server.url("/two")));
    EXPECT_FALSE(view->GoForward().isEmpty());
    ASSERT_EQ(view->GoBack(), "");
    // The return of GoBack only means that the move has started. The address and the idle state
    // together show that it has ended, so the next step does not cut it off.
    ASSERT_TRUE(waitUntil([&] { return view->LocationURL() == m_server.url("/one") && !view->Busy(); }));
    EXPECT_FALSE(view->GoBack().isEmpty());
    ASSERT_EQ(view->GoForward(), "");
    ASSERT_TRUE(waitUntil([&] { return view->LocationURL() == m_server.url("/two") && !view->Busy(); }));
    EXPECT_EQ(view->Stop(), "");
    EXPECT_EQ(view->Refresh(), "");
}

TEST_F(WebEngineViewTest, ACharacterSetRendersAnUndeclaredPageAgain)
{
    // "Привет, мир" in Windows-1251, sent without a charset.
    const std::string cp1251 = "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0";
    m_server.serve("/ru", "<html><body>" + cp1251 + "</body></html>", "text/html");
    WebEngineView* view = newView();
    ASSERT_TRUE(loadComplete(view, m_server.url("/ru")));
    // Nothing declares the character set, so this first text is the engine's own detection.
    EXPECT_EQ(bodyText(view), QString::fromUtf8("Привет, мир"));

    ASSERT_TRUE(view->SetCharacterSet("iso-8859-1"));
    // ISO-8859-1 gives each byte the letter of the same number: 0xcf becomes U+00CF. The page is
    // rendered again from the event loop, hence the wait for the text.
    ASSERT_TRUE(waitUntil([&] { return bodyText(view) == QString::fromLatin1(cp1251.c_str()); })) << bodyText(view).toStdString();
    EXPECT_EQ(view->CharacterSet(), "iso-8859-1");

    // This name stands for no fixed set and gives the choice back to the detection.
    ASSERT_TRUE(view->SetCharacterSet("_autodetect_all"));
    ASSERT_TRUE(waitUntil([&] { return bodyText(view) == QString::fromUtf8("Привет, мир"); }));

    // An unsupported set, an unknown one, a text with quotes and script code, and an empty name
    // are all turned down by the return value.
    for (const char* refused : {"iso-2022-kr", "no-such-set", "x'); alert(1); ('", ""})
        EXPECT_FALSE(view->SetCharacterSet(refused)) << refused;
}

TEST_F(WebEngineViewTest, UndeclaredPagesReadAsUtf8OrAsTheSetTheEngineDetects)
{
    const QString text = QString::fromUtf8("Съешь же ещё этих мягких французских булок, да выпей чаю");
    const struct {
        const char* name;
        const char* set;
    } cases[] = {{"utf-8", "UTF-8"}, {"windows-1251", "windows-1251"}, {"koi8-r", "KOI8-R"}};
    WebEngineView* view = newView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringEncoder encode(c.name);
        // The text is in the title and in the body, so the two are checked for the same decoding.
        // The page is encoded as a whole, and the server gets these bytes unchanged.
        const QByteArray bytes = encode(QStringLiteral("<html><head><title>%1</title></head><body>%1</body></html>").arg(text));
        m_server.serve("/page", bytes.toStdString(), "text/html");  // no charset anywhere
        ASSERT_TRUE(loadComplete(view, m_server.url("/page")));
        EXPECT_EQ(bodyText(view), text);
        EXPECT_EQ(view->LocationName(), text);
        EXPECT_EQ(view->CharacterSet(), c.set);
    }
}

TEST_F(WebEngineViewTest, AChosenSetEndsLikeAReloadWithTheTitleInThatSet)
{
    // Windows-1251 bytes read as KOI8-R: another text, title and all.
    const QString text = QString::fromUtf8("Привет, мир");
    QStringEncoder encode("windows-1251");
    const QByteArray bytes = encode(text);
    m_server.serve("/ru", "<html><head><title>" + bytes.toStdString() + "</title></head><body>" + bytes.toStdString()
                              + "</body></html>",
                   "text/html");
    QStringDecoder decode("koi8-r");
    // The expected text is the same bytes decoded in the other set: 0xcf is a capital П in
    // Windows-1251 and a small о in KOI8-R.
    const QString inKoi8 = decode(bytes);
    WebEngineView* view = newView();
    ASSERT_TRUE(loadComplete(view, m_server.url("/ru")));
    ASSERT_EQ(view->LocationName(), text);
    EventLog log(view);
    ASSERT_TRUE(view->SetCharacterSet("koi8-r"));
    // The view is busy as soon as the call returns, before the event loop has run, just as after a
    // navigation.
    EXPECT_TRUE(view->Busy());
    ASSERT_TRUE(waitUntil([&] { return log.count("DownloadComplete") == 1; })) << log.text();
    EXPECT_FALSE(view->Busy());
    EXPECT_EQ(bodyText(view), inKoi8);
    EXPECT_EQ(view->LocationName(), inKoi8);
    EXPECT_EQ(log.lines.value(0), "DownloadBegin busy=1") << log.text();
    // The end differs from that of a navigation: no NavigateComplete2 follows the idle state, as
    // the address is the same. The title in the new set comes before DownloadComplete.
    const QStringList tail = log.lines.mid(log.lines.size() - 4);
    EXPECT_EQ(tail, QStringList({"PropertyChange Busy busy=0", "TitleChange " + inKoi8, "ProgressChange -1 10000",
                                 "DownloadComplete"}))
        << log.text();
}

TEST_F(WebEngineViewTest, ZoomLevelsAreClampedIntoTheRange)
{
    struct Case {
        int level;
        int expected;
        qreal factor;
    };
    // Levels outside the range move to its nearest end: 7 becomes 4 and -3 becomes 0. Zoom returns
    // the clamped level, and the five levels have the factors 0.5, 0.75, 1.0, 1.25 and 1.5, of
    // which all but the second are checked.
    const Case cases[] = {{4, 4, 1.5}, {7, 4, 1.5}, {0, 0, 0.5}, {-3, 0, 0.5}, {2, 2, 1.0}, {3, 3, 1.25}};
    m_server.serve("/page", "<title>p</title>");
    WebEngineView* view = newView();
    ASSERT_TRUE(loadComplete(view, m_server.url("/page")));
    EXPECT_EQ(view->zoomRange().low, 0);
    EXPECT_EQ(view->zoomRange().high, 4);
    for (const Case& c : cases) {
        view->setZoom(c.level);
        EXPECT_EQ(view->Zoom(), c.expected) << c.level;
        EXPECT_DOUBLE_EQ(view->page()->zoomFactor(), c.factor) << c.level;
    }
}

TEST_F(WebEngineViewTest, ThePagesOwnZoomMultipliesTheTextSizeWithinTheEnginesRange)
{
    const struct {
        int level;
        qreal pageZoom;
        qreal factor;
    } cases[] = {{2, 1.25, 1.25}, {3, 2.0, 2.5}, {0, 0.5, 0.25}, {0, 0.25, 0.25}, {4, 5.0, 5.0}, {2, 1.0, 1.0}};
    m_server.serve("/page", "<title>p</title>");
    WebEngineView* view = newView();
    ASSERT_TRUE(loadComplete(view, m_server.url("/page")));
    for (const auto& c : cases) {
        view->setZoom(c.level);
        view->setPageZoom(c.pageZoom);
        // Both settings read back as they were set even where their product was limited, so
        // changing one later starts from the true value of the other.
        EXPECT_EQ(view->Zoom(), c.level);
        EXPECT_DOUBLE_EQ(view->PageZoom(), c.pageZoom);
        EXPECT_NEAR(view->page()->zoomFactor(), c.factor, 1e-9) << c.level << " " << c.pageZoom;
    }
}

TEST_F(WebEngineViewTest, SavedPagesReopenWithTheirText)
{
    struct Case {
        const char* name;
        BrowserView::SaveFormat format;
    };
    const Case cases[] = {{"single.html", BrowserView::SaveFormat::SingleFile},
                          {"archive.mht", BrowserView::SaveFormat::Mhtml}};
    // The stylesheet gives the page a part of its own, which a save in several files would put
    // into a folder beside it.
    m_server.serve("/page", "<html><head><title>Сохраняемая</title><link rel='stylesheet' href='/page.css'></head>"
                            "<body>Текст страницы</body></html>");
    m_server.serve("/page.css", "body { color: black }", "text/css");
    WebEngineView* view = newView();
    ASSERT_TRUE(loadComplete(view, m_server.url("/page")));
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(c.name);
        QString finishedPath;
        // An empty text means success, so the start value has to be something else for the wait to
        // notice the signal.
        QString error = "<none>";
        // A context for each case ends the connection of the previous one, whose handler refers to
        // that round's variables.
        QObject context;
        QObject::connect(view, &BrowserView::SaveFinished, &context, [&](BrowserView*, const QString& p, const QString& e) {
            finishedPath = p;
            error = e;
        });
        ASSERT_EQ(view->SavePage(path, c.format), "");
        ASSERT_TRUE(waitUntil([&] { return error != "<none>"; }));
        EXPECT_EQ(error, "");
        EXPECT_EQ(QFileInfo(finishedPath).absoluteFilePath(), QFileInfo(path).absoluteFilePath());
        // One file, and no folder of the page's parts beside it.
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QFileInfo(path).completeBaseName() + "_files")));

        WebEngineView* reopened = newView();
        // The path is given as a plain file path, not as a file address, so Navigate has to accept
        // that form too.
        ASSERT_TRUE(loadComplete(reopened, path));
        EXPECT_TRUE(bodyText(reopened).contains(QString::fromUtf8("Текст страницы"))) << bodyText(reopened).toStdString();
    }
    // A folder that does not exist is reported by the return value, without waiting for
    // SaveFinished.
    EXPECT_FALSE(view->SavePage(folder.filePath("missing/x.html"), BrowserView::SaveFormat::SingleFile).isEmpty());
}

TEST_F(WebEngineViewTest, SourceAddressShowsTheMarkup)
{
    m_server.serve("/page", "<html><head><title>src</title></head><body><b>bold</b></body></html>");
    WebEngineView* view = newView();
    ASSERT_TRUE(loadComplete(view, m_server.url("/page")));
    EXPECT_EQ(view->SourceAddress(), "view-source:" + m_server.url("/page"));
    WebEngineView* source = newView();
    ASSERT_TRUE(loadComplete(source, view->SourceAddress()));
    // The text of the second view holds the tags themselves, so the markup is shown and not
    // rendered.
    EXPECT_TRUE(bodyText(source).contains("<b>bold</b>")) << bodyText(source).toStdString();
}

TEST_F(WebEngineViewTest, WithoutJavaScriptThePageScriptDoesNotRunButTheViewStillKnowsIt)
{
    m_server.serve("/script", "<html><head><title>before</title></head><body>"
                             "<script>document.title = 'ran'</script></body></html>");
    WebEngineView* view = newView();
    view->setJavaScriptEnabled(false);
    ASSERT_TRUE(loadComplete(view, m_server.url("/script")));
    EXPECT_EQ(view->LocationName(), "before");
    // With the page's scripts off, the view must still find out what kind of document it has.
    // Waiting in loadComplete depends on that too, as it needs the document to have been examined.
    EXPECT_TRUE(view->IsHtmlDocument());
    // The setting applies to the next load, so the same address is loaded again and the script
    // changes the title this time.
    view->setJavaScriptEnabled(true);
    ASSERT_TRUE(loadComplete(view, m_server.url("/script")));
    EXPECT_EQ(view->LocationName(), "ran");
}

TEST_F(WebEngineViewTest, OfflineModeKeepsEveryRequestFromTheServer)
{
    m_server.serve("/page", "<title>p</title><img src='/picture.png'>");
    WebEngineView* view = newView();
    m_factory->setOffline(true);
    EXPECT_TRUE(m_factory->isOffline());
    // The result is ignored, as only the effect on the server counts here. Online again right
    // after it, the shared factory is as other tests expect, even if a check below fails.
    load(view, m_server.url("/page"));
    m_factory->setOffline(false);
    EXPECT_TRUE(m_server.requests().empty());
    // The blocked request is counted by the factory, which shows that it was stopped there and not
    // simply never made.
    EXPECT_GE(m_factory->blockedRequests(), 1);
    ASSERT_TRUE(load(view, m_server.url("/page")));
    EXPECT_EQ(m_server.requestsFor("/page").size(), 1u);
}

TEST_F(WebEngineViewTest, CallsAfterTheFirstRequestRunOnceARequestWentOut)
{
    m_server.serve("/first", "<title>f</title>");
    WebEngineView* view = newView();
    int before = 0;
    // Earlier tests may have sent requests through this shared factory, and then the call runs at
    // once. The count is read only after the load, so it is one either way.
    m_factory->afterFirstRequest([&] { ++before; });
    ASSERT_TRUE(load(view, m_server.url("/first")));
    EXPECT_EQ(m_server.requestsFor("/first").size(), 1u);
    EXPECT_EQ(before, 1);
    int after = 0;
    m_factory->afterFirstRequest([&] { ++after; });
    // A request has gone out by now, so the function runs inside the call, without waiting for
    // another one. The second load shows that neither function runs twice.
    EXPECT_EQ(after, 1);
    ASSERT_TRUE(load(view, m_server.url("/first")));
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
}

TEST_F(WebEngineViewTest, PrintingWritesThePagesToThePrinter)
{
    m_server.serve("/page", "<html><body><h1>Печать</h1></body></html>");
    WebEngineView* view = newView();
    ASSERT_TRUE(loadComplete(view, m_server.url("/page")));
    QTemporaryDir folder;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath("page.pdf"));
    EXPECT_EQ(view->Print(&printer), "");
    QFile file(folder.filePath("page.pdf"));
    // The file is read without any further wait, so Print must have finished writing it by the
    // time it returns.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
}

// The streams of a PDF file, inflated where they are compressed.
QList<QByteArray> pdfStreams(const QByteArray& pdf)
{
    QList<QByteArray> streams;
    qsizetype at = 0;
    // Finds each "stream" keyword followed by a line end and takes the bytes up to "endstream".
    // The word without a line end after it is passed over, and a stream that is never closed ends
    // the search.
    while ((at = pdf.indexOf("stream", at)) >= 0) {
        qsizetype begin = at + 6;
        if (pdf.mid(begin, 2) == "\r\n")
            begin += 2;
        else if (pdf.mid(begin, 1) == "\n")
            begin += 1;
        else {
            at = begin;
            continue;
        }
        const qsizetype end = pdf.indexOf("endstream", begin);
        if (end < 0)
            break;
        const QByteArray raw = pdf.mid(begin, end - begin);
        // qUncompress wants the expected size as four big-endian bytes before the zlib data. The
        // true size is not known here, so 16 MiB is given as an estimate. Data that does not
        // inflate comes back empty, and the raw bytes are kept instead.
        QByteArray sized(4, '\0');
        qToBigEndian(quint32(16 * 1024 * 1024), sized.data());
        const QByteArray inflated = qUncompress(sized + raw);
        streams << (inflated.isEmpty() ? raw : inflated);
        // Nine is the length of "endstream". Skipping it keeps the search from finding the
        // "stream" inside that word.
        at = end + 9;
    }
    return streams;
}

// The letters a font's ToUnicode map names: "<glyph> <letter>" pairs of its
// bfchar parts, "<first> <last> <letter>" runs of its bfrange parts.
QSet<uint> mappedLetters(const QByteArray& map)
{
    QSet<uint> letters;
    const QString text = QString::fromLatin1(map);
    // The shortest match keeps several parts of one map apart, and the option lets the dot cross
    // line ends, as a part spans many lines.
    static const QRegularExpression chars(QStringLiteral("beginbfchar(.*?)endbfchar"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression ranges(QStringLiteral("beginbfrange(.*?)endbfrange"),
                                           QRegularExpression::DotMatchesEverythingOption);
    // The letter must have exactly four hex digits, a single UTF-16 unit. Entries that map a glyph
    // to several letters do not match and add nothing.
    static const QRegularExpression pair(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]{4})>"));
    static const QRegularExpression run(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]{4})>"));
    for (auto part = chars.globalMatch(text); part.hasNext();) {
        const QString body = part.next().captured(1);
        for (auto entry = pair.globalMatch(body); entry.hasNext();)
            letters.insert(entry.next().captured(2).toUInt(nullptr, 16));
    }
    for (auto part = ranges.globalMatch(text); part.hasNext();) {
        const QString body = part.next().captured(1);
        for (auto entry = run.globalMatch(body); entry.hasNext();) {
            const QRegularExpressionMatch match = entry.next();
            const uint first = match.captured(1).toUInt(nullptr, 16);
            const uint last = match.captured(2).toUInt(nullptr, 16);
            const uint letter = match.captured(3).toUInt(nullptr, 16);
            // A run counts glyphs and letters up together: <0003> <0005> <0410> gives U+0410,
            // U+0411 and U+0412. The limit of 256 letters keeps a wrongly read range from filling
            // the set, and a last glyph below the first gives none.
            for (uint glyph = first; glyph <= last && glyph - first < 256; ++glyph)
                letters.insert(letter + (glyph - first));
        }
    }
    return letters;
}

TEST_F(WebEngineViewTest, APdfFileOfThePageKeepsItsTextAsText)
{
    const QString text = QString::fromUtf8("Руководство пользователя");
    m_server.serve("/page", "<html><head><title>man</title></head><body><h1>" + text.toStdString()
                                + "</h1><p>" + std::string(40, 'x') + "</p></body></html>");
    WebEngineView* view = newView();
    ASSERT_TRUE(loadComplete(view, m_server.url("/page")));
    QTemporaryDir folder;
    const QString path = folder.filePath("page.pdf");
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));
    EXPECT_EQ(view->PrintToPdf(path, layout, {}), "");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    // The size limit and the two checks after it tell text with fonts from a page drawn as a
    // picture.
    EXPECT_LT(pdf.size(), 200 * 1024);
    EXPECT_TRUE(pdf.contains("/Font"));
    EXPECT_FALSE(pdf.contains("/Subtype /Image")) << "the page is no picture";
    // The fonts map their glyphs back to the letters, so the text can be
    // selected and found: each letter of the heading is in a map.
    QSet<uint> letters;
    // The maps are not looked up by name: every stream is searched, and one that is no map adds no
    // letters. A heading split over several fonts is covered as well, since all maps go into one
    // set.
    for (const QByteArray& stream : pdfStreams(pdf))
        letters.unite(mappedLetters(stream));
    for (const QChar letter : text) {
        if (letter.isLetter()) {
            EXPECT_TRUE(letters.contains(letter.unicode())) << QString(letter).toStdString();
        }
    }
}

TEST_F(WebEngineViewTest, ScriptErrorsAreReportedOncePerDocumentWhenAsked)
{
    // Two different errors come one after the other, and a message that a script writes to the
    // console itself must not count as an error.
    m_server.serve("/error", "<html><body><script>setTimeout(() => missing1(), 0); setTimeout(() => missing2(), 10);"
                            "console.error('not a script error')</script></body></html>");
    WebEngineView* view = newView();
    QStringList errors;
    QObject context;
    QObject::connect(view, &BrowserView::ScriptError, &context,
                     [&](BrowserView*, const QString& message, int, const QString&) { errors << message; });
    ASSERT_TRUE(loadComplete(view, m_server.url("/error")));
    // The document can be complete before the timers have run. This wait gives both errors time to
    // appear, so the empty list means they were not reported.
    QTest::qWait(300);
    EXPECT_TRUE(errors.isEmpty());

    view->setScriptErrorAction(BrowserView::ScriptErrorAction::AskUser);
    ASSERT_TRUE(loadComplete(view, m_server.url("/error")));
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    // The second error would arrive during this wait. One entry afterwards, naming the first
    // function, shows that later errors of the same document are dropped.
    QTest::qWait(300);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("missing1")) << errors[0].toStdString();
}

TEST_F(WebEngineViewTest, FindScrollAndEditCommandsReachThePage)
{
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += "<p>line " + std::to_string(i) + "</p>";
    m_server.serve("/long", "<html><body>" + lines + "<p>needle</p><p>needle</p></body></html>");
    WebEngineView* view = newView();
    ASSERT_TRUE(loadComplete(view, m_server.url("/long")));
    int matches = -1;
    QObject context;
    QObject::connect(view, &BrowserView::FindTextResult, &context, [&](BrowserView*, int, int n) { matches = n; });
    view->FindText("needle", false, false);
    ASSERT_TRUE(waitUntil([&] { return matches == 2; }));
    view->FindText("", false, false);

    // The largest int is far below the end of the page, and the page stops at its own end. Only a
    // distance is checked, as the exact height depends on the fonts.
    view->ScrollTo(0, 2147483647);
    ASSERT_TRUE(waitUntil([&] { return runScript(view, "window.scrollY").toInt() > 1000; }));
    view->ScrollTo(0, 0);
    ASSERT_TRUE(waitUntil([&] { return runScript(view, "window.scrollY").toInt() == 0; }));

    view->ExecEdit(BrowserView::EditCommand::SelectAll);
    // The selected text is read back from the page, since the command gives no result here.
    ASSERT_TRUE(waitUntil([&] { return runScript(view, "window.getSelection().toString().length").toInt() > 1000; }));
}

} // namespace

TEST_F(WebEngineViewTest, PagesAreAskedForInRussianAndTheEngineSpeaksRussian)
{
    // The translators are installed before the view is made and stay until the test ends, as the
    // action texts below are Qt's own.
    const QtTranslations translations(QtTranslations::installedFolder());
    m_server.serve("/ru.html", "<html><body>ru</body></html>");
    WebEngineView* view = newView();
    ASSERT_TRUE(load(view, m_server.url("/ru.html")));
    const auto requests = m_server.requestsFor("/ru.html");
    ASSERT_FALSE(requests.empty());
    // The header lists the languages by falling weight, Russian first, and a script in the page
    // must see the same first language.
    EXPECT_EQ(requests.front().header("Accept-Language"), "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7");
    EXPECT_EQ(runScript(view, "navigator.language").toString(), "ru-RU");

    // The page's context menu.
    EXPECT_EQ(view->page()->action(QWebEnginePage::Back)->text(), "Назад");
    EXPECT_EQ(view->page()->action(QWebEnginePage::Reload)->text(), "Перезагрузить");

    // The error page of a port where nobody listens.
    ASSERT_TRUE(load(view, "http://127.0.0.1:1/nothing"));
    const QString text = runScript(view, "document.body.innerText").toString();
    EXPECT_TRUE(text.contains("Не удается получить доступ к сайту")) << text.toStdString();
}
