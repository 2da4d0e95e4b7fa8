// The main window's view-event handlers and status display, on scripted views.
#include <memory>

#include <QAction>
#include <QCoreApplication>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app/address_box.h"
#include "app/app.h"
#include "app/main_window.h"
#include "app/progress_cyl.h"
#include "app/status_panels.h"
#include "app/tab_page.h"
#include "support/fake_platform.h"

namespace {

// Drives the main window's handlers by raising view events on scripted views and then reads the
// window's widgets. The fixture seeds the settings, builds an App on the fake platform and shows
// it. openPage adds a page through the window's own command and hands back its view, so a test can
// set that view's state, raise an event and check the progress bar, status panels, captions,
// buttons, dialogs or sounds. State goes into the view before the event is raised, because the
// handlers under test take their answers from it. The parameterised suites reuse the fixture, one
// fresh window per row.
class EventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppPaths paths;
        paths.home = QStringLiteral("/fake/home");
        // The start action must be seeded before App is built. With "none" no page is open at
        // first, so the first openPage gives page 0 and the second gives page 1, which the tests
        // rely on.
        fake.inis.seed(paths.settingsIni(), {{"Settings", "ActionOnStart", "none"}});
        app = std::make_unique<App>(fake.platform, paths, QStringList{QStringLiteral("veltrane")});
        app->show();
    }
    TForm1& form() { return app->mainWindow(); }
    // New1Click makes the window ask the platform for a view, and that newest view is the last in
    // the fake's list. The pointer is good while its page is open; the tests that close pages go
    // on with a view of their own.
    FakeBrowserView* openPage()
    {
        form().New1Click();
        return fake.views.last();
    }

    // Declared before app, so it is destroyed after it: App is built on fake.platform and must go
    // first.
    FakePlatform fake;
    std::unique_ptr<App> app;
};

// One progress event with the bar value and the panel 3 text expected after it. The two are
// separate fields because they are scaled differently: the bar follows progressMax, the panel does
// not.
struct ProgressCase {
    const char* name;
    int progress;
    int progressMax;
    int bar;
    const char* panel;
};

class ProgressTest : public EventsTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressTest, BarAndPanelFollowTheProgress)
{
    const ProgressCase& c = GetParam();
    FakeBrowserView* view = openPage();
    // Puts the bar at 70 first. Rows that expect 0 and an empty panel then prove a reset, not just
    // the state of a new window.
    view->raiseProgressChange(7000, 10000);
    view->raiseProgressChange(c.progress, c.progressMax);
    EXPECT_EQ(form().ProgressBar1->value(), c.bar);
    EXPECT_EQ(form().StatusBar1->text(3), QString::fromUtf8(c.panel));
}

// The bar is the percentage of the maximum, held to 100; the panel is progress divided by 100. So
// 300 of 1000 gives a bar of 30 and "3 %", 1 of 2 gives 50 and "0 %", and 20000 of 10000 gives 100
// and "200 %". A progress of -1 or 0, or a maximum of 1, clears both.
INSTANTIATE_TEST_SUITE_P(
    Values, ProgressTest,
    ::testing::Values(ProgressCase{"Half", 5230, 10000, 52, "Загрузка: 52 %"},
                      ProgressCase{"OtherMax", 300, 1000, 30, "Загрузка: 3 %"},
                      ProgressCase{"End", -1, 10000, 0, ""},
                      ProgressCase{"Zero", 0, 10000, 0, ""},
                      ProgressCase{"MaxOne", 500, 1, 0, ""},
                      ProgressCase{"OverMax", 20000, 10000, 100, "Загрузка: 200 %"},
                      ProgressCase{"One", 1, 2, 50, "Загрузка: 0 %"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventsTest, DownloadCompleteShowsTheEndUntilTheNextProgress)
{
    FakeBrowserView* view = openPage();
    view->raiseDownloadComplete();
    EXPECT_EQ(form().ProgressBar1->value(), 100);
    EXPECT_EQ(form().ProgressBar1->text(), QStringLiteral("Завершено"));
    // last() needs a non-empty list, so this check has to stop the test first.
    ASSERT_FALSE(fake.wave.paths().isEmpty());
    EXPECT_TRUE(fake.wave.paths().last().endsWith("/Complete.wav"));
    // The next progress must bring the percentage back in place of the end text; 25% for 2500
    // corresponds to a maximum of 10000.
    view->raiseProgressChange(2500);
    EXPECT_EQ(form().ProgressBar1->text(), QStringLiteral("25%"));
}

// The end of any page's load gives the active view the focus, when its page
// has a document; a page without one is left alone.
TEST_F(EventsTest, DownloadCompleteFocusesTheActiveViewWhenItHasADocument)
{
    // A widget reports focus only in the active window, so without this wait the focus checks
    // below could not succeed.
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    FakeBrowserView* background = openPage();
    FakeBrowserView* active = openPage();
    const struct {
        const char* name;
        bool hasDocument;
        FakeBrowserView* sender;
        bool focused;
    } cases[] = {
        {"no document", false, active, false},
        {"a document, the active page's own load", true, active, true},
        {"a document, a background page's load", true, background, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the focus away from the view before each row, so a row cannot pass on the focus
        // the previous row left behind.
        form().URL->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !active->hasFocus(); }));
        // The document is set on the active view even when the background view is the sender: the
        // active page decides about the focus, not the page that finished loading.
        active->setHasDocument(c.hasDocument);
        c.sender->raiseDownloadComplete();
        EXPECT_EQ(active->hasFocus(), c.focused);
        EXPECT_FALSE(background->hasFocus());
    }
    // With no page open there is no view to focus; the rest still runs.
    form().Close1Click();
    form().Close1Click();
    form().URL->setFocus();
    // A view that belongs to no page, connected to the handler by hand. It has a document, so it
    // stays without focus because no page is active, not because it is empty.
    FakeBrowserView orphan;
    QObject::connect(&orphan, &BrowserView::DownloadComplete, &form(), &TForm1::WBDownloadComplete);
    orphan.setHasDocument(true);
    orphan.raiseDownloadComplete();
    EXPECT_FALSE(orphan.hasFocus());
    EXPECT_EQ(form().ProgressBar1->text(), QStringLiteral("Завершено"));
}

// The title event writes the caption with the program's name in front, while SyncActiveTab writes
// the bare page name. Both take the name from the active view's LocationName.
TEST_F(EventsTest, CaptionsTakeTheActivePageNameInTwoForms)
{
    FakeBrowserView* first = openPage();
    first->setLocationName("Первая");
    FakeBrowserView* second = openPage();
    second->setLocationName("Вторая");
    // A title change in the background page: its text in panel 0, the
    // active page's name in the caption.
    first->raiseTitleChange("Фон");
    EXPECT_EQ(form().StatusBar1->text(0), QStringLiteral("Фон"));
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Veltrane - Вторая"));
    form().SyncActiveTab();
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Вторая"));
}

TEST_F(EventsTest, WithoutAPageATitleChangeSetsOnlyThePanel)
{
    openPage();
    // Set before the page is closed, so the last check also shows that closing the last page
    // leaves the caption as it was.
    form().setWindowTitle("before");
    form().Close1Click();
    FakeBrowserView orphan;
    QObject::connect(&orphan, &BrowserView::TitleChange, &form(), &TForm1::WBTitleChange);
    orphan.raiseTitleChange("t");
    EXPECT_EQ(form().StatusBar1->text(0), "t");
    EXPECT_EQ(form().windowTitle(), "before");
}

TEST_F(EventsTest, ABackgroundPageKeepsItsOwnBackStateUntilSynchronised)
{
    FakeBrowserView* first = openPage();
    openPage();
    // Command 2 sets CanGoBack on the sender's page. The -1 that follows, also with true, must
    // leave CanGoForward unset.
    first->raiseCommandStateChange(2, true);
    first->raiseCommandStateChange(-1, true);
    EXPECT_TRUE(form().page(0)->CanGoBack);
    EXPECT_FALSE(form().page(0)->CanGoForward);
    EXPECT_FALSE(form().page(1)->CanGoBack);
    // The buttons show the active page's state, and that is the second page, which has no history
    // to go back to.
    EXPECT_FALSE(form().TBBack->isEnabled());
    form().PageControl1->setCurrentIndex(0);  // the user's switch synchronises
    EXPECT_TRUE(form().TBBack->isEnabled());
    EXPECT_TRUE(form().Back1->isEnabled());
    EXPECT_FALSE(form().TBForward->isEnabled());
}

// Busy is changed before each event, and each of the three events must make the window read it
// again: the begin of a download, a property change and a progress report.
TEST_F(EventsTest, StopFollowsBusyOnProgressBeginAndPropertyChanges)
{
    FakeBrowserView* view = openPage();
    view->setBusy(true);
    view->raiseDownloadBegin();
    EXPECT_TRUE(form().TBStop->isEnabled());
    EXPECT_TRUE(form().stop1->isEnabled());
    view->setBusy(false);
    view->raisePropertyChange("Busy");
    EXPECT_FALSE(form().TBStop->isEnabled());
    view->setBusy(true);
    view->raiseProgressChange(100);
    EXPECT_TRUE(form().stop1->isEnabled());
}

// The state of a view after a navigation, with the zone name expected in panel 1 and whether panel
// 2 and the tool tip report SSL.
struct SecurityCase {
    const char* name;
    const char* address;
    const char* protocol;
    bool secureConnection;
    const char* zone;
    bool ssl;
};

class SecurityTest : public EventsTest, public ::testing::WithParamInterface<SecurityCase> {};

TEST_P(SecurityTest, PanelsAfterACompletedNavigation)
{
    const SecurityCase& c = GetParam();
    FakeBrowserView* view = openPage();
    view->setLocationURL(c.address);
    view->setDocumentProtocol(c.protocol);
    view->setSecureConnection(c.secureConnection);
    view->raiseNavigateComplete(c.address);
    EXPECT_EQ(form().StatusBar1->text(1), QString::fromUtf8(c.zone));
    EXPECT_EQ(form().StatusBar1->text(2), c.ssl ? "SSL" : "");
    EXPECT_EQ(form().StatusBar1->toolTip(), c.ssl ? "It is a secure web page." : "");
    // The window must have an icon in every row, not just for secure pages.
    EXPECT_FALSE(form().windowIcon().isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SecurityTest,
    ::testing::Values(SecurityCase{"Secure", "https://bank.example/", "https:", true, "Интернет", true},
                      SecurityCase{"OtherDocumentProtocol", "https://bank.example/", "http:", true, "Интернет", false},
                      SecurityCase{"CertificateError", "https://bank.example/", "https:", false, "Интернет", false},
                      SecurityCase{"HttpsOnlyInTheQuery", "http://host.example/?https://x", "http:", false,
                                   "Интернет", false},
                      SecurityCase{"Local", "file:///tmp/a.html", "file:", false, "Мой компьютер", false},
                      SecurityCase{"Intranet", "http://127.0.0.1:8080/", "http:", false, "Местная интрасеть", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventsTest, ARestrictedSiteIsShownAndItsNavigationRunsWithoutScripts)
{
    FakeBrowserView* view = openPage();
    // The site is added after the page was opened, so its zone has to be looked up at navigation
    // time.
    ASSERT_EQ(fake.zones.addRestrictedSite(QUrl("http://bad.example/")), Zones::AddResult::Added);
    EXPECT_FALSE(view->raiseBeforeNavigate("http://bad.example/page"));
    EXPECT_FALSE(view->JavaScriptEnabled());
    view->simulateLoad("http://bad.example/page", "bad");
    EXPECT_EQ(form().StatusBar1->text(1), QStringLiteral("Ограниченные узлы"));
    // The script setting belongs to the navigation, not to the view: the same view gets scripts
    // back as soon as it goes to an address outside the restricted site.
    view->raiseBeforeNavigate("http://good.example/");
    EXPECT_TRUE(view->JavaScriptEnabled());
}

TEST_F(EventsTest, ScriptErrorsAreShownOnlyWhenTheViewAsks)
{
    FakeBrowserView* view = openPage();
    view->raiseScriptError("Uncaught ReferenceError: x is not defined", 3, "http://h.example/");
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
    // The same error is raised twice, and the view's action is the one thing changed between, so
    // the single message comes from the second.
    view->setScriptErrorAction(BrowserView::ScriptErrorAction::AskUser);
    view->raiseScriptError("Uncaught ReferenceError: x is not defined", 3, "http://h.example/");
    ASSERT_EQ(fake.dialogs.messages.size(), 1);
    EXPECT_TRUE(fake.dialogs.messages[0].contains("Строка: 3"));
    EXPECT_TRUE(fake.dialogs.messages[0].contains("x is not defined"));
}

TEST_F(EventsTest, AFailedSaveIsReportedWithThePath)
{
    FakeBrowserView* view = openPage();
    // An empty error text means the save succeeded, and success is silent.
    view->raiseSaveFinished("/tmp/a.html", "");
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
    view->raiseSaveFinished("/tmp/b.html", "Нет места");
    ASSERT_EQ(fake.dialogs.messages.size(), 1);
    EXPECT_TRUE(fake.dialogs.messages[0].contains("/tmp/b.html"));
    EXPECT_TRUE(fake.dialogs.messages[0].contains("Нет места"));
}

TEST_F(EventsTest, StatusTextGoesToTheHiddenSingleText)
{
    FakeBrowserView* view = openPage();
    view->raiseStatusTextChange("http://link.example/");
    EXPECT_EQ(form().StatusBar1->simpleText(), "http://link.example/");
    // The tool tip belongs to the SSL notice, so a link's address must not appear there.
    EXPECT_EQ(form().StatusBar1->toolTip(), "");
}

TEST_F(EventsTest, StatusPanelsHaveTheirWidths)
{
    const int widths[] = {450, 200, 300};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(form().StatusBar1->panelWidth(i), widths[i]) << i;
    EXPECT_GE(form().StatusBar1->panelWidth(3), 50);
}

} // namespace

namespace {

TEST_F(EventsTest, APageWhoseRendererEndedShowsSoInItsTabAndWhileActiveInTheWindow)
{
    FakeBrowserView* crashing = openPage();
    // Puts the end text in the bar first, so that its absence after the crash means it was
    // removed.
    crashing->raiseDownloadComplete();
    ASSERT_EQ(form().ProgressBar1->text(), QStringLiteral("Завершено"));
    // Opening this page makes it the active one and moves the crashing page to the background.
    FakeBrowserView* other = openPage();

    // Not the active page: only its tab says so.
    crashing->setLocationName(QStringLiteral("Сбой страницы"));
    crashing->raiseRendererEnded();
    EXPECT_EQ(form().page(0)->caption(), QStringLiteral("Сбой страницы"));
    EXPECT_NE(form().windowTitle(), QStringLiteral("Сбой страницы"));

    form().PageControl1->setCurrentIndex(0);
    // The event is raised again, now from the active page: the caption and panel 0 must take its
    // name and the end text must go.
    crashing->raiseRendererEnded();
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Сбой страницы"));
    EXPECT_EQ(form().StatusBar1->text(0), QStringLiteral("Сбой страницы"));
    EXPECT_NE(form().ProgressBar1->text(), QStringLiteral("Завершено"));
    // A load that ends on such a page is not complete either.
    crashing->raiseDownloadComplete();
    EXPECT_NE(form().ProgressBar1->text(), QStringLiteral("Завершено"));
    EXPECT_FALSE(other->PageCrashed());
}

} // namespace
