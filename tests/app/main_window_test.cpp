/*
 * Runs the main window inside a complete App whose platform services are fakes, and judges it by
 * what it shows, what it asks of the engine views and what it writes to the ini files. A typical
 * test seeds settings, calls start(), drives the form by direct calls, keys or events raised on a
 * fake view, then compares recorded navigations, captions and messages. Seeding comes before
 * start(), and saved ini values are read after stop(), because destroying the App is what writes
 * them. The fake platform outlives the App, so one test can hold several runs over the same
 * stores. Parameterised suites repeat one scenario over a table of cases.
 */
#include <memory>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "about/about_dialog.h"
#include "app/address_box.h"
#include "app/app.h"
#include "app/main_window.h"
#include "app/progress_cyl.h"
#include "app/status_panels.h"
#include "app/tab_page.h"
#include "bookmarks/links_bar.h"
#include "downloads/binding.h"
#include "downloads/download_component.h"
#include "downloads/download_form.h"
#include "settings/options_dialog.h"
#include "support/fake_platform.h"

namespace {

using Entry = FakeProfileIni::Entry;

// The fake ini store is addressed by full path, so these have to match the names App forms from
// paths.home in start(). With another spelling a seeded file would not be the one App reads, and
// the test would see the defaults instead.
const QString Home = QStringLiteral("/fake/home");
const QString WindowIni = Home + QStringLiteral("/Window.ini");
const QString SettingsIni = Home + QStringLiteral("/Settings.ini");

// Each test gets a new fixture, so no ini content, message or view carries over from one test to
// the next. Within a test, start() and stop() may alternate to act as consecutive runs of the
// program on the same FakePlatform.
class MainWindowTest : public ::testing::Test {
protected:
    // With show false the App is built but App::show() is not called, which is enough for tests
    // that look at the state loaded from the ini files. The first element of arguments is the
    // program name; a page to open follows it.
    void start(const QStringList& arguments = {QStringLiteral("veltrane")}, bool show = true)
    {
        AppPaths paths;
        paths.home = Home;
        // A second start() needs a stop() before it: make_unique builds the new App before the
        // assignment destroys the old one, so two Apps would otherwise exist at once on the same
        // fakes, and the old one would save last.
        app = std::make_unique<App>(fake.platform, paths, arguments);
        if (show)
            app->show();
    }
    // Puts the pairs in the one section "Settings". Keys go through fromLatin1 and so have to stay
    // plain ASCII, while values are QStrings and may hold Cyrillic text.
    void seedSettings(const QList<std::pair<const char*, QString>>& keys)
    {
        QList<Entry> entries;
        for (const auto& [key, value] : keys)
            entries.append({QStringLiteral("Settings"), QString::fromLatin1(key), value});
        fake.inis.seed(SettingsIni, entries);
    }
    // HomePage is seeded too, empty unless given. An action text the window does not know, such as
    // the "none" used by many tests, opens no page and gives a window with a page count of 0.
    void seedStartAction(const QString& action, const QString& home = {})
    {
        seedSettings({{"ActionOnStart", action}, {"HomePage", home}});
    }
    // Ends the run as the message loop's end does; the files are then saved.
    void stop() { app.reset(); }
    // Valid only between start() and stop(): the window belongs to the App, so a reference kept
    // across stop() dangles, and calling this without an App dereferences null.
    TForm1& form() { return app->mainWindow(); }
    // The downcast holds because the fake platform supplies the views. The index is the page's
    // present position, so after a closing the same number can name another view; a test that
    // closes pages keeps the pointers instead. There is no range check, hence the ASSERTs on
    // pageCount() before many uses.
    FakeBrowserView* view(int page) { return static_cast<FakeBrowserView*>(form().page(page)->Browser); }
    // Returns the first entry with exactly this key, whatever its section. The marker "<missing>"
    // keeps a key that was not written apart from one written with an empty value.
    QString saved(const QString& path, const QString& key)
    {
        for (const Entry& entry : fake.inis.disk(path).saved)
            if (entry.key == key)
                return entry.value;
        return QStringLiteral("<missing>");
    }
    // Keeps the order in which the entries were written and drops their sections, so a comparison
    // with a list checks order as well as presence.
    QStringList savedKeys(const QString& path)
    {
        QStringList keys;
        for (const Entry& entry : fake.inis.disk(path).saved)
            keys << entry.key;
        return keys;
    }

    // Has to stay declared before app. Members are destroyed in reverse order, so a test that ends
    // without stop() still destroys the App while the platform it was given exists.
    FakePlatform fake;
    std::unique_ptr<App> app;
};

TEST_F(MainWindowTest, WithoutWindowIniTheDefaultsApplyAndAreSavedInOrder)
{
    seedStartAction(QStringLiteral("none"));
    start({QStringLiteral("veltrane")}, false);
    EXPECT_EQ(form().pos(), QPoint(262, 234));
    EXPECT_EQ(form().size(), QSize(870, 640));
    EXPECT_TRUE(form().cbOpenNew->isChecked());
    EXPECT_FALSE(form().Offlinemode1->isChecked());
    EXPECT_TRUE(form().N38->isChecked());
    EXPECT_TRUE(form().N44->isChecked());
    EXPECT_FALSE(form().N45->isChecked());
    // isVisibleTo() asks whether the bar would show if the window did. The window is not shown in
    // this run, so isVisible() would be false for both bars and tell nothing.
    EXPECT_FALSE(form().LinksBar1->isVisibleTo(&form()));
    EXPECT_TRUE(form().ToolBar1->isVisibleTo(&form()));
    stop();
    // QStringList equality depends on order, so this pins the whole sequence: the four position
    // keys first, then the options. A key that is added, dropped or moved fails here.
    EXPECT_EQ(savedKeys(WindowIni),
              QStringList({"Left", "Width", "Top", "Height", "NewWindow", "Offline", "Last", "PStatus",
                           "PNavigation", "PLinks"}));
    EXPECT_EQ(saved(WindowIni, "Left"), "262");
    EXPECT_EQ(saved(WindowIni, "Height"), "640");
    EXPECT_EQ(saved(WindowIni, "NewWindow"), "1");
    EXPECT_EQ(saved(WindowIni, "PLinks"), "0");
    // The address box's text, not a page's address, is what is kept.
    EXPECT_EQ(saved(WindowIni, "Last"), "http://");
}

TEST_F(MainWindowTest, TheCaptionIsTheApplicationTitleUntilAPageSetsIt)
{
    seedStartAction(QStringLiteral("none"));
    start();
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Veltrane"));
    form().New1Click();
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Veltrane"));  // New1Click does not synchronise
}

// The window's bounds as they are, also maximised; the state itself is not
// kept, so the next run opens at those bounds as a plain window.
TEST_F(MainWindowTest, AMaximisedWindowKeepsItsMaximisedBoundsAndOpensPlainAtThem)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "the offscreen platform neither places nor maximises windows as a display does";
    seedStartAction(QStringLiteral("none"));
    start();
    form().showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    // Maximised, the desktop gives the window the screen's room.
    const QRect maximised(0, 0, 1500, 1100);
    form().windowHandle()->setGeometry(maximised);
    // The new bounds are set on the platform window, as a desktop would do it, and reach the
    // widget by way of events. The wait lets them arrive before anything is concluded from
    // geometry().
    ASSERT_TRUE(QTest::qWaitFor([&] { return form().geometry() == maximised; }));
    ASSERT_TRUE(form().isMaximized());
    // Establishes the premise of the test: the normal bounds differ from the maximised ones, so
    // saving normalGeometry() by mistake would give other numbers below.
    ASSERT_NE(form().normalGeometry(), maximised);
    stop();
    EXPECT_EQ(saved(WindowIni, "Left"), "0");
    EXPECT_EQ(saved(WindowIni, "Top"), "0");
    EXPECT_EQ(saved(WindowIni, "Width"), "1500");
    EXPECT_EQ(saved(WindowIni, "Height"), "1100");

    // What the first run wrote becomes what the second run reads, so the values make a full round
    // trip through the file format rather than being typed in by the test.
    fake.inis.seed(WindowIni, fake.inis.disk(WindowIni).saved);
    start();
    EXPECT_FALSE(form().isMaximized());
    EXPECT_EQ(QRect(form().pos(), form().size()), maximised);
}

// Last keeps what the address box shows at the end, navigated or not.
TEST_F(MainWindowTest, TextTypedButNeverNavigatedIsSavedAsLast)
{
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    form().URL->setEditText(QStringLiteral("http://typed.test/not-yet"));
    stop();
    EXPECT_EQ(saved(WindowIni, "Last"), "http://typed.test/not-yet");
    // This is asked after stop(), when the fake may have no view left to give, hence the null
    // check. If there is one, it must not have been asked to load the typed text.
    EXPECT_TRUE(fake.views.last() == nullptr || fake.views.last()->navigations().isEmpty());
}

// Sections and keys match without regard to case ("position", "LEFT"). Numbers may be hexadecimal
// in two notations: "0x20" gives 32 and "$300" gives 768. "abc" is no number, so Top falls back to
// its default 234.
TEST_F(MainWindowTest, WindowIniValuesAreReadByTheirRules)
{
    fake.inis.seed(WindowIni, {{"position", "LEFT", "0x20"},
                               {"Position", "Top", "abc"},
                               {"Position", "Width", "$300"},
                               {"OPTIONS", "pnavigation", "0"},
                               {"Options", "PLinks", "1"},
                               {"Options", "NewWindow", "0"},
                               {"Options", "Last", ""}});
    seedStartAction(QStringLiteral("none"));
    start({QStringLiteral("veltrane")}, false);
    EXPECT_EQ(form().pos(), QPoint(32, 234));
    EXPECT_EQ(form().width(), 0x300);
    EXPECT_FALSE(form().N44->isChecked());
    EXPECT_FALSE(form().ToolBar1->isVisibleTo(&form()));
    EXPECT_TRUE(form().N45->isChecked());
    EXPECT_TRUE(form().LinksBar1->isVisibleTo(&form()));
    EXPECT_FALSE(form().cbOpenNew->isChecked());
    // A key that is present but empty counts as a value: LastUrl stays empty and is not replaced
    // by the default start address, which is for a missing Window.ini.
    EXPECT_EQ(form().LastUrl, QString());
    // The mark and the bar have to move together. The bar was hidden by the file, so one trigger
    // must both set the mark and bring the bar back.
    form().N44->trigger();
    EXPECT_TRUE(form().N44->isChecked());
    EXPECT_TRUE(form().ToolBar1->isVisibleTo(&form()));
}

// One row of the start action table. The name becomes part of the test's name, so gtest needs it
// unique and made of letters, digits or underscores. Rows with expectedPages 0 end early, and
// their expected navigations and caption are not looked at.
struct StartCase {
    const char* name;
    QString action;
    QString home;
    QString last;
    QStringList expectedNavigations;  // of the first page; empty list: no navigation
    // An empty caption means the page was synchronised with a view that has no location name;
    // "Новая вкладка" means it was opened empty and not synchronised yet.
    QString expectedCaption;
    int expectedPages;
};

// WithParamInterface adds just the parameter access; the gtest base already comes through
// MainWindowTest, and TestWithParam would bring in a second one.
class StartActionTest : public MainWindowTest, public ::testing::WithParamInterface<StartCase> {};

// Home page and last address are both seeded in each case, so the action text decides which of
// them is used. The page count is asserted first because view(0) and page(0) need a page to exist.
TEST_P(StartActionTest, OpensTheFirstPageByTheStartAction)
{
    const StartCase& c = GetParam();
    seedStartAction(c.action, c.home);
    fake.inis.seed(WindowIni, {{"Options", "Last", c.last}});
    start();
    ASSERT_EQ(form().pageCount(), c.expectedPages);
    if (c.expectedPages == 0)
        return;
    EXPECT_EQ(view(0)->navigations(), c.expectedNavigations);
    EXPECT_EQ(form().page(0)->caption(), c.expectedCaption);
    EXPECT_EQ(view(0)->initialiseCount(), 1);
    EXPECT_TRUE(view(0)->userInterfaceOptions().testFlag(BrowserView::ForceOpenNewWindow));
}

// Action texts are matched exactly: "CaseMatters" differs from "Empty" in the case of its first
// letter alone, and opens no page, just like an arbitrary text.
INSTANTIATE_TEST_SUITE_P(
    Actions, StartActionTest,
    ::testing::Values(
        StartCase{"Home", "Запуск с домашней страницы", "http://home.test/", "", {"http://home.test/"}, "", 1},
        // An empty home page opens one page that loads nothing; SyncActiveTab
        // then shows its (empty) location name.
        StartCase{"EmptyHome", "Запуск с домашней страницы", "", "", {}, "", 1},
        StartCase{"Last", "Продолжить с места разъединения", "", "http://last.test/", {"http://last.test/"}, "", 1},
        StartCase{"Empty", "Создать пустую вкладку", "", "", {}, "Новая вкладка", 1},
        StartCase{"CaseMatters", "создать пустую вкладку", "", "", {}, "", 0},
        StartCase{"Unknown", "something typed", "", "", {}, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, TheFirstDrawingWaitsForTheStartPagesRequestOrAShortWhile)
{
    // Makes the fake views keep back the notice of their first request, so the test decides with
    // sendFirstRequest() when the window may begin to draw. It has to come before start(), which
    // opens the start page.
    fake.views.holdRequests();
    seedStartAction(QStringLiteral("Запуск с домашней страницы"), QStringLiteral("http://home.test/"));
    start();
    EXPECT_FALSE(form().updatesEnabled());
    fake.views.sendFirstRequest();
    EXPECT_TRUE(form().updatesEnabled());
    stop();

    // No request comes: the window is drawn after the wait all the same.
    fake.views.holdRequests();
    start();
    EXPECT_FALSE(form().updatesEnabled());
    // qWaitFor runs the event loop, which the window's own time limit needs in order to end the
    // hold. The 2000 ms are the test's upper bound, not the length of the hold.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form().updatesEnabled(); }, 2000));
    stop();

    // A start page that sends nothing to the network holds nothing.
    for (const QString& home : {QString(), QStringLiteral("about:blank"), QStringLiteral("file:///tmp/start.html")}) {
        // There is no wait between start() and the check, so updates must already be enabled. A
        // blank page and a local file count as sending nothing, just like an empty home page.
        seedStartAction(QStringLiteral("Запуск с домашней страницы"), home);
        start();
        EXPECT_TRUE(form().updatesEnabled()) << home.toStdString();
        stop();
    }
}

TEST_F(MainWindowTest, ARefusedStartAddressEndsAsAnEmptyPageAndTheLinksBarMarkStays)
{
    seedStartAction(QStringLiteral("Продолжить с места разъединения"));
    fake.inis.seed(WindowIni, {{"Options", "Last", "http://bad host/"}, {"Options", "PLinks", "1"}});
    // Set before start() because the view that has to refuse is created during it; a test has no
    // view to configure at this point.
    fake.views.setNavigateErrorOfNewViews(QStringLiteral("Недопустимый адрес: http://bad host/"));
    start();
    ASSERT_EQ(form().pageCount(), 1);
    EXPECT_EQ(form().page(0)->caption(), QStringLiteral("Новая вкладка"));
    EXPECT_EQ(form().URL->currentText(), QStringLiteral("http://bad host/"));
    EXPECT_TRUE(form().updatesEnabled());
    EXPECT_FALSE(form().TBStop->isEnabled());
    // The error comes once the window is on screen, not from inside its showing.
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.dialogs.messages.isEmpty(); }, 1000));
    EXPECT_EQ(fake.dialogs.messages, QStringList{"Недопустимый адрес: http://bad host/"});

    // Go then navigates the empty page in place.
    fake.views.last()->setNavigateError(QString());
    form().URL->setEditText(QStringLiteral("http://fixed.test/"));
    form().go1Click();
    EXPECT_EQ(form().pageCount(), 1);
    // The fake records an attempt even when it refuses it, so the refused address stays first in
    // the list. One page with two entries shows that Go reused the page, which is still captioned
    // "Новая вкладка".
    EXPECT_EQ(view(0)->navigations(), QStringList({"http://bad host/", "http://fixed.test/"}));

    // Neither the refused start nor closing the last page may clear the links bar mark; the run
    // then saves it as "1", the value it was read with.
    form().Close1Click();
    EXPECT_TRUE(form().N45->isChecked());
    stop();
    EXPECT_EQ(saved(WindowIni, "PLinks"), "1");
}

// "http://" alone is what the box holds when a run ends on a page never
// navigated: the next start opens an empty page, asks nothing of the engine,
// shows no error and still opens the file of the command line.
TEST_F(MainWindowTest, TheEmptyStartAddressOpensAnEmptyPageAndTheCommandLineFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page.html"));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement. An empty file is enough, as the window needs it to exist and the fake view does
    // not load it. The other tests with a page.html do the same.
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    seedStartAction(QStringLiteral("Продолжить с места разъединения"));
    // The second spelling has blanks around it and upper case letters: the empty address has to be
    // recognised after trimming and without regard to case.
    for (const char* last : {"http://", " HTTP:// "}) {
        SCOPED_TRACE(last);
        fake.inis.seed(WindowIni, {{"Options", "Last", last}});
        start({QStringLiteral("veltrane"), file});
        ASSERT_EQ(form().pageCount(), 2);
        EXPECT_EQ(form().page(0)->caption(), QStringLiteral("Новая вкладка"));
        EXPECT_TRUE(view(0)->navigations().isEmpty()) << view(0)->navigations().join(u' ').toStdString();
        EXPECT_EQ(view(1)->navigations(), QStringList{file});
        EXPECT_EQ(form().activePage(), form().page(1));
        // A start-up error is shown only after the window is on screen. Without this turn of the
        // event loop the check below would pass even if a message were still on its way.
        QTest::qWait(10);
        EXPECT_TRUE(fake.dialogs.messages.isEmpty()) << fake.dialogs.messages.join(u' ').toStdString();
        stop();
    }
}

// With no Window.ini, the action that continues from the last address loads the default one,
// unlike an empty Last entry, which loads nothing. Comparing with the function rather than a
// literal lets the address change without touching this test.
TEST_F(MainWindowTest, DefaultStartAddressIsUsedWithoutWindowIni)
{
    seedStartAction(QStringLiteral("Продолжить с места разъединения"));
    start();
    ASSERT_EQ(form().pageCount(), 1);
    EXPECT_EQ(view(0)->navigations(), QStringList{TForm1::defaultStartAddress()});
}

// The start action runs first and the file second, so the file's page has index 1 and ends up
// active. The further argument adds no page: there are 2, not 3.
TEST_F(MainWindowTest, CommandLineFileOpensInAFurtherActivePage)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page.html"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start({QStringLiteral("veltrane"), file, QStringLiteral("ignored")});
    ASSERT_EQ(form().pageCount(), 2);
    EXPECT_EQ(form().activePage(), form().page(1));
    EXPECT_EQ(view(1)->navigations(), QStringList{file});
}

TEST_F(MainWindowTest, AHandedOverPageOpensInAFurtherActivePageOfTheRestoredWindow)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page.html"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    // The page counts are cumulative because all cases run in one window: 1 page from the start
    // action, 2 after the address, 3 after the file, and still 3 after the empty request.
    const struct {
        QString page;
        int pages;
    } cases[] = {
        {QStringLiteral("http://later.test/x.html"), 2},
        {file, 3},
        {QString(), 3},  // a launch without a page only brings the window back
    };
    for (const auto& c : cases) {
        // Minimised anew in each pass, so each request, including the empty one, has to restore
        // the window by itself.
        form().showMinimized();
        form().OpenHandedOverPage(c.page);
        ASSERT_EQ(form().pageCount(), c.pages) << c.page.toStdString();
        EXPECT_EQ(form().activePage(), form().page(c.pages - 1));
        EXPECT_FALSE(form().isMinimized());
        EXPECT_TRUE(form().isVisible());
    }
    EXPECT_EQ(view(1)->navigations(), QStringList{"http://later.test/x.html"});
    EXPECT_EQ(view(2)->navigations(), QStringList{file});
}

// Builds an App for each case instead of using the fixture, whose start() does not set
// paths.downloads. An empty folder leads to "Downloads/" under home; a given one is used
// unchanged. Both expected values end with a slash.
TEST(AppFolders, DownloadsGoToTheFolderThePathsName)
{
    const struct {
        QString downloads;  // AppPaths::downloads
        QString expected;
    } cases[] = {
        {QString(), Home + QStringLiteral("/Downloads/")},  // a copy in its build folder
        {QStringLiteral("/home/user/Загрузки/"), QStringLiteral("/home/user/Загрузки/")},  // installed
    };
    for (const auto& c : cases) {
        FakePlatform fake;
        AppPaths paths;
        paths.home = Home;
        paths.downloads = c.downloads;
        App app(fake.platform, paths, {QStringLiteral("veltrane")});
        EXPECT_EQ(app.downloadForm().IEDownload->DownloadDir, c.expected);
    }
}

// The start action and the file are each their own step: an action that
// opens nothing leaves the file's page alone.
TEST_F(MainWindowTest, WithAnUnknownStartActionOnlyTheFilesPageOpens)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page.html"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    // The action differs from the known home page action in the case of its first letter, so it
    // matches nothing and the seeded home page is not opened.
    seedStartAction(QStringLiteral("запуск с домашней страницы"), QStringLiteral("http://home.test/"));
    start({QStringLiteral("veltrane"), file});
    ASSERT_EQ(form().pageCount(), 1);
    EXPECT_EQ(view(0)->navigations(), QStringList{file});
    EXPECT_EQ(form().activePage(), form().page(0));
}

// Two ways of not being a file: a directory, which does exist, and a path where nothing exists.
// With the start action "none", a page count of 0 shows that the argument opened nothing.
TEST_F(MainWindowTest, CommandLineArgumentThatIsNoFileIsIgnored)
{
    QTemporaryDir dir;
    for (const QString& argument : {dir.path(), dir.filePath(QStringLiteral("missing.html"))}) {
        seedStartAction(QStringLiteral("none"));
        start({QStringLiteral("veltrane"), argument});
        EXPECT_EQ(form().pageCount(), 0) << argument.toStdString();
        stop();
    }
}

// commandLinePage is static, so its rule is tested without an App. An existing file is accepted as
// a path or a file: address and comes back as a path; http and https addresses come back with the
// scheme in lower case; the rest gives an empty string. The Cyrillic file name also checks the way
// through a URL and back.
TEST(CommandLinePage, FilesAndWebAddressesOpenNothingElseDoes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("страница.html"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    struct Case {
        QString argument;
        QString expected;
    };
    const Case cases[] = {
        {file, file},
        {QUrl::fromLocalFile(file).toString(), file},
        {QStringLiteral("https://example.test/a?b=1"), QStringLiteral("https://example.test/a?b=1")},
        {QStringLiteral("HTTP://example.test/"), QStringLiteral("http://example.test/")},
        {dir.path(), QString()},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing"))).toString(), QString()},
        {QStringLiteral("javascript:alert(1)"), QString()},
        {QStringLiteral("ftp://example.test/"), QString()},
        {QStringLiteral("--some-option"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TForm1::commandLinePage(c.argument), c.expected) << c.argument.toStdString();
}

// Three pages a, b, c. Closing b at index 1 activates c, which takes over that index; closing c,
// now the last, goes back to the first page, a; closing a leaves no active view.
TEST_F(MainWindowTest, ClosingPagesActivatesTheFollowingOrTheFirstPage)
{
    seedStartAction(QStringLiteral("none"));
    start();
    for (const char* address : {"http://a.test/", "http://b.test/", "http://c.test/"})
        form().CreateNewTabBrowser(QString::fromLatin1(address));
    // Kept as pointers because the indexes shift with each closing: c starts at index 2 and is at
    // 1 once b is gone.
    FakeBrowserView* a = view(0);
    FakeBrowserView* c = view(2);
    form().PageControl1->setCurrentIndex(1);
    form().Close1Click();
    EXPECT_EQ(form().activeView(), c);
    form().Close1Click();  // the last page: the first follows
    EXPECT_EQ(form().activeView(), a);
    // Gives the address box a known text while a page still exists, so the check after the closing
    // can tell a kept text from a cleared one.
    a->setLocationURL(QStringLiteral("http://a.test/"));
    form().SyncActiveTab();
    form().Close1Click();
    EXPECT_EQ(form().pageCount(), 0);
    EXPECT_EQ(form().activeView(), nullptr);
    // The chrome keeps showing the closed page until the next sync.
    EXPECT_EQ(form().URL->currentText(), QStringLiteral("http://a.test/"));
    // With no page left both commands have to do nothing. That includes Go, although opening in a
    // new page is checked by default and the address box still holds an address.
    form().Close1Click();
    form().go1Click();
    EXPECT_EQ(form().pageCount(), 0);
}

// After a closing, address, title, caption and the Back state must all come from the page that
// took over. Page Б differs from the others in its Back state, so a value left over from it shows
// up after the first closing.
TEST_F(MainWindowTest, AfterAClosingTheWindowShowsThePageNowActive)
{
    seedStartAction(QStringLiteral("none"));
    start();
    struct Page {
        const char* address;
        const char* title;
        bool back;
    };
    const Page pages[] = {{"http://a.test/", "А", true}, {"http://b.test/", "Б", false}, {"http://c.test/", "В", true}};
    for (const Page& p : pages) {
        form().CreateNewTabBrowser(QString::fromLatin1(p.address));
        fake.views.last()->setLocationURL(QString::fromLatin1(p.address));
        fake.views.last()->setLocationName(QString::fromUtf8(p.title));
        // Command 2 is the one behind Back1 and TBBack. The event is kept with its page and
        // reaches the chrome when that page is synchronised, which here happens on a switch or a
        // closing.
        fake.views.last()->raiseCommandStateChange(2, p.back);
    }
    const auto shows = [&](const Page& p) {
        EXPECT_EQ(form().URL->currentText(), QString::fromLatin1(p.address));
        EXPECT_EQ(form().windowTitle(), QString::fromUtf8(p.title));
        EXPECT_EQ(form().activePage()->caption(), QString::fromUtf8(p.title));
        EXPECT_EQ(form().Back1->isEnabled(), p.back);
        EXPECT_EQ(form().TBBack->isEnabled(), p.back);
    };
    // From here the expected order is Б by the switch, then В, which follows it when Б is closed,
    // then А, the first page, when the last one is closed.
    form().PageControl1->setCurrentIndex(1);  // the user's switch: Б is shown
    shows(pages[1]);
    form().Close1Click();
    shows(pages[2]);
    form().Close1Click();
    shows(pages[0]);
}

TEST_F(MainWindowTest, SyncActiveTabCopiesThePageIntoTheChrome)
{
    seedStartAction(QStringLiteral("none"));
    start();
    form().CreateNewTabBrowser(QStringLiteral("http://a.test/"));
    FakeBrowserView* v = view(0);
    v->setLocationURL(QStringLiteral("http://a.test/"));
    v->setLocationName(QStringLiteral("A & B"));
    v->raiseCommandStateChange(2, true);
    EXPECT_FALSE(form().TBBack->isEnabled());  // only at the next sync
    form().SyncActiveTab();
    EXPECT_EQ(form().URL->currentText(), QStringLiteral("http://a.test/"));
    EXPECT_EQ(form().page(0)->caption(), QStringLiteral("A & B"));
    // A tab text treats a single "&" as the mark of a shortcut key, so it is doubled there. The
    // page's caption and the window title keep the name as the engine gave it.
    EXPECT_EQ(form().PageControl1->tabText(0), QStringLiteral("A && B"));
    EXPECT_EQ(form().windowTitle(), QStringLiteral("A & B"));
    EXPECT_TRUE(form().TBBack->isEnabled());
    EXPECT_TRUE(form().Back1->isEnabled());
    EXPECT_FALSE(form().TBForward->isEnabled());
}

// A new page reads "Открытие..." until it is first synchronised, whether it
// loads an address or nothing.
TEST_F(MainWindowTest, ANewPageIsCaptionedOpeningUntilItsFirstSync)
{
    seedStartAction(QStringLiteral("none"));
    start();
    for (const QString& address : {QString(), QStringLiteral("http://a.test/")}) {
        SCOPED_TRACE(address.toStdString());
        // Stops the test if no page was opened; otherwise the checks below would judge the page of
        // the previous pass, which last() and activePage() would still return.
        ASSERT_TRUE(form().CreateNewTabBrowser(address));
        FakeBrowserView* page = fake.views.last();
        EXPECT_EQ(form().activePage()->caption(), QStringLiteral("Открытие..."));
        EXPECT_EQ(form().PageControl1->tabText(form().PageControl1->currentIndex()), QStringLiteral("Открытие..."));
        EXPECT_EQ(page->navigations(), address.isEmpty() ? QStringList() : QStringList{address});
        page->setLocationName(QStringLiteral("Имя"));
        form().SyncActiveTab();
        EXPECT_EQ(form().activePage()->caption(), QStringLiteral("Имя"));
    }
}

// Switching away from an empty page and back synchronises it: its caption
// becomes its (empty) location name, so Go no longer takes it for new.
TEST_F(MainWindowTest, AnEmptyPageSwitchedAwayAndBackIsNoLongerNewForGo)
{
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    form().New1Click();
    ASSERT_EQ(form().pageCount(), 2);
    EXPECT_EQ(form().page(1)->caption(), QStringLiteral("Новая вкладка"));
    form().PageControl1->setCurrentIndex(0);
    form().PageControl1->setCurrentIndex(1);
    EXPECT_EQ(form().page(1)->caption(), QString());
    form().URL->setEditText(QStringLiteral("http://go.test/"));
    // Opening in a new page is checked by default, and page 1 now has an empty caption instead of
    // "Новая вкладка". Go therefore opens a third page and leaves page 1 without a navigation.
    form().go1Click();
    ASSERT_EQ(form().pageCount(), 3);
    EXPECT_EQ(form().activePage(), form().page(2));
    EXPECT_EQ(view(2)->navigations(), QStringList{"http://go.test/"});
    EXPECT_TRUE(view(1)->navigations().isEmpty());
}

// Go looks at two things: the active page's caption and the cbOpenNew box. It navigates in place
// if the caption is still "Новая вкладка" or the box is unchecked, and opens a page otherwise. The
// three steps take these in turn, giving 1, 2 and 2 pages.
TEST_F(MainWindowTest, GoOpensANewPageOrNavigatesInPlace)
{
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    // A page still captioned "Новая вкладка" is navigated in place.
    form().URL->setEditText(QStringLiteral("http://one.test/"));
    form().go1Click();
    ASSERT_EQ(form().pageCount(), 1);
    EXPECT_EQ(view(0)->navigations(), QStringList{"http://one.test/"});
    // Now captioned by its location name: Go opens a new page.
    form().URL->setEditText(QStringLiteral("http://two.test/"));
    form().go1Click();
    ASSERT_EQ(form().pageCount(), 2);
    EXPECT_EQ(view(1)->navigations(), QStringList{"http://two.test/"});
    EXPECT_EQ(form().activePage(), form().page(1));
    // Unchecked: in place.
    form().cbOpenNew->setChecked(false);
    form().URL->setEditText(QStringLiteral("http://three.test/"));
    form().go1Click();
    EXPECT_EQ(form().pageCount(), 2);
    EXPECT_EQ(view(1)->navigations(), QStringList({"http://two.test/", "http://three.test/"}));
}

struct GoErrorCase {
    const char* name;
    bool loaded;     // the page shows a document, so it is no longer "Новая вкладка"
    bool openNew;    // "Открывать в новом окне"
    // The page opened for a navigation stays when that navigation is refused, so the case that
    // opens a new page ends with 2.
    int pagesAfter;
    const char* captionAfter;  // of the first page
};

class GoErrorTest : public MainWindowTest, public ::testing::WithParamInterface<GoErrorCase> {};

// A navigation the engine refuses is shown, and the rest of Go does not run:
// the address box keeps the typed text, so it can be put right.
TEST_P(GoErrorTest, ARefusedNavigationIsShownAndEndsGo)
{
    const GoErrorCase& c = GetParam();
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    if (c.loaded) {
        // The load changes the view alone. The page gets the new caption from the synchronisation,
        // and it is the caption that decides whether Go treats the page as new.
        view(0)->simulateLoad(QStringLiteral("http://loaded.test/"), QStringLiteral("Загружено"));
        form().SyncActiveTab();
    }
    form().cbOpenNew->setChecked(c.openNew);
    // The error is set twice because Go may use either kind of view: the existing one when it
    // navigates in place, or one created during go1Click(), which takes its error from the
    // factory.
    view(0)->setNavigateError(QStringLiteral("Недопустимый адрес"));
    fake.views.setNavigateErrorOfNewViews(QStringLiteral("Недопустимый адрес"));
    form().URL->setEditText(QStringLiteral("http://bad test/"));
    form().go1Click();
    EXPECT_EQ(fake.dialogs.messages, QStringList{"Недопустимый адрес"});
    EXPECT_EQ(form().URL->currentText(), QStringLiteral("http://bad test/"));
    EXPECT_EQ(form().pageCount(), c.pagesAfter);
    EXPECT_EQ(form().page(0)->caption(), QString::fromUtf8(c.captionAfter));
}

// Covers the three ways through Go: in place because the page is new, although openNew is set; in
// place because openNew is off; and in a new page. The caption is that of the first page, which
// the refusal must leave alone.
INSTANTIATE_TEST_SUITE_P(Pages, GoErrorTest,
                         ::testing::Values(GoErrorCase{"NewTabPage", false, true, 1, "Новая вкладка"},
                                           GoErrorCase{"InPlace", true, false, 1, "Загружено"},
                                           GoErrorCase{"InANewPage", true, true, 2, "Загружено"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One way of starting a navigation that the engine refuses. A null command means that the start-up
// itself is tested, which decides when the test switches the refusal on.
struct RefusalCase {
    const char* name;
    const char* action;      // the start action
    bool fileArgument;       // a file named on the command line
    // The command after start-up, with every new view refusing; none for
    // the start-up sequence itself.
    std::function<void(TForm1&, FakePlatform&, FakeBrowserView* first)> command;
    int pagesAfter;
    const char* captionAfter;  // of the page the refused navigation was for
};

class RefusalTest : public MainWindowTest, public ::testing::WithParamInterface<RefusalCase> {};

// A navigation the engine refuses is shown, and the rest of its command does
// not run: the new page is not synchronised (it keeps "Открытие..."), a
// start-up sequence opens nothing more (its page is left empty, the text
// shown once the window is on screen), a new-window request hands back no
// view and plays no cue.
TEST_P(RefusalTest, ARefusedNavigationIsShownAndEndsItsCommand)
{
    const RefusalCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page.html"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    seedStartAction(QString::fromUtf8(c.action), QStringLiteral("http://home.test/"));
    fake.inis.seed(WindowIni, {{"Options", "Last", "http://last.test/"}});
    // For a start-up case the views must refuse from the beginning. For a command case the start
    // must succeed first, so the refusal is set further down, just before the command.
    if (!c.command)
        fake.views.setNavigateErrorOfNewViews(QStringLiteral("Недопустимый адрес"));
    start(c.fileArgument ? QStringList{QStringLiteral("veltrane"), file} : QStringList{QStringLiteral("veltrane")});
    const QString title = form().windowTitle();
    if (c.command) {
        // Taken before the command runs, while index 0 is sure to be the page of the start action.
        // The load gives it a document, as a page would have when the user issues a command.
        FakeBrowserView* first = form().pageCount() > 0 ? view(0) : nullptr;
        if (first)
            first->simulateLoad(QStringLiteral("http://loaded.test/"), QStringLiteral("Загружено"));
        fake.views.setNavigateErrorOfNewViews(QStringLiteral("Недопустимый адрес"));
        c.command(form(), fake, first);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.dialogs.messages.isEmpty(); }, 1000));
    // Exactly one message is expected. Where a file was named as well, its page would be refused
    // too, so a second message would show that the start-up sequence went on after the first
    // refusal.
    EXPECT_EQ(fake.dialogs.messages, QStringList{"Недопустимый адрес"});
    ASSERT_EQ(form().pageCount(), c.pagesAfter);
    EXPECT_EQ(form().activePage(), form().page(c.pagesAfter - 1));
    EXPECT_EQ(form().activePage()->caption(), QString::fromUtf8(c.captionAfter));
    if (!c.command) {
        // The title was noted after start(), so this checks that it does not change while the
        // delayed message is shown.
        EXPECT_EQ(form().windowTitle(), title);
    }
    EXPECT_TRUE(form().updatesEnabled());
    EXPECT_FALSE(fake.wave.paths().contains(Home + QStringLiteral("/Data/Sounds/NewWindow.wav")));
}

// The first two rows name a file and still expect 1 page: the refused start page ends the sequence
// before the file is reached. In the third row the action opens nothing, so the one page is the
// file's, and it keeps "Открытие...".
INSTANTIATE_TEST_SUITE_P(
    Commands, RefusalTest,
    ::testing::Values(
        RefusalCase{"HomeStartPage", "Запуск с домашней страницы", true, nullptr, 1, "Новая вкладка"},
        RefusalCase{"LastStartPage", "Продолжить с места разъединения", true, nullptr, 1, "Новая вкладка"},
        RefusalCase{"CommandLineFile", "none", true, nullptr, 1, "Открытие..."},
        RefusalCase{"NewWindowRequest", "Создать пустую вкладку", false,
                    [](TForm1&, FakePlatform&, FakeBrowserView* first) {
                        bool cancel = false;
                        // The request gets no view, yet it is not cancelled. Cancelling is kept
                        // for popups that are blocked, so the two results have to be told apart.
                        EXPECT_EQ(first->raiseNewWindow(true, &cancel), nullptr);
                        EXPECT_FALSE(cancel);
                    },
                    2, "Открытие..."},
        RefusalCase{"OpenPage", "Создать пустую вкладку", false,
                    [](TForm1& form, FakePlatform& fake, FakeBrowserView*) {
                        // The fake dialog returns these names as the user's choice; the file need
                        // not exist, because the navigation is refused anyway.
                        fake.dialogs.fileNames = {QStringLiteral("/tmp/page.html")};
                        form.open1Click();
                    },
                    2, "Открытие..."},
        RefusalCase{"SourceView", "Создать пустую вкладку", false,
                    [](TForm1& form, FakePlatform&, FakeBrowserView*) { form.HTML1Click(); }, 2,
                    "Открытие..."}),
    [](const auto& info) { return std::string(info.param.name); });

struct AddressKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool navigates;
};

class AddressKeyTest : public MainWindowTest, public ::testing::WithParamInterface<AddressKeyCase> {};

// The keys go to the box, as the desktop sends them: the box is the focus
// proxy of its line edit.
TEST_P(AddressKeyTest, EnterInTheBoxNavigatesTheActiveViewInPlace)
{
    const AddressKeyCase& c = GetParam();
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    form().URL->setEditText(QStringLiteral("http://typed.test/"));
    QTest::keyClick(form().URL, c.key, c.modifiers);
    EXPECT_EQ(form().pageCount(), 1);
    EXPECT_EQ(view(0)->navigations(), c.navigates ? QStringList{"http://typed.test/"} : QStringList());
    // findText gives the position in the list: 0 means the address was put at the top, -1 that it
    // is not listed. An address enters the list by being navigated to, not by being typed.
    EXPECT_EQ(form().URL->findText(QStringLiteral("http://typed.test/")), c.navigates ? 0 : -1);
    EXPECT_EQ(form().URL->currentText(), QStringLiteral("http://typed.test/"));
}

INSTANTIATE_TEST_SUITE_P(Keys, AddressKeyTest,
                         ::testing::Values(AddressKeyCase{"Return", Qt::Key_Return, Qt::NoModifier, true},
                                           AddressKeyCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, true},
                                           AddressKeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, AddressPickedFromTheListNavigatesInPlace)
{
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    form().URL->addItem(QStringLiteral("http://picked.test/"));
    // QComboBox sends this signal when the user picks an entry. Emitting it directly stands for
    // the pick and needs no open popup.
    emit form().URL->textActivated(QStringLiteral("http://picked.test/"));
    EXPECT_EQ(form().pageCount(), 1);
    EXPECT_EQ(view(0)->navigations(), QStringList{"http://picked.test/"});
}

TEST_F(MainWindowTest, TypedAddressesListNewestFirstOnceEachAtMost25)
{
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    // Unchecked so that Go navigates in place like the Return key, and the whole test stays on one
    // page.
    form().cbOpenNew->setChecked(false);
    const auto typeAndEnter = [&](const QString& address) {
        form().URL->setEditText(address);
        QTest::keyClick(form().URL, Qt::Key_Return);
    };
    typeAndEnter(QStringLiteral("http://a.test/"));
    typeAndEnter(QStringLiteral("http://b.test/"));
    form().URL->setEditText(QStringLiteral("http://c.test/"));
    form().go1Click();
    // Entering a second time moves the address to the front instead of listing it twice: after a,
    // b, c and a again the order is a, c, b. The blank text that follows leaves the list
    // unchanged.
    typeAndEnter(QStringLiteral("http://a.test/"));
    typeAndEnter(QStringLiteral("   "));
    EXPECT_EQ(form().URL->typedAddresses(), QStringList({"http://a.test/", "http://c.test/", "http://b.test/"}));

    for (int i = 1; i <= 30; ++i)
        typeAndEnter(QStringLiteral("http://n%1.test/").arg(i));
    const QStringList list = form().URL->typedAddresses();
    // 30 further addresses go in at the front and the list keeps 25, so n30 is first and n6 last
    // (30 - 25 + 1 = 6). The three earlier ones and n1 to n5 have dropped out.
    ASSERT_EQ(list.size(), 25);
    EXPECT_EQ(list.first(), QStringLiteral("http://n30.test/"));
    EXPECT_EQ(list.last(), QStringLiteral("http://n6.test/"));
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
}

TEST_F(MainWindowTest, TypedAddressesAreKeptAcrossRunsAndPickingOneNavigatesInPlace)
{
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    form().cbOpenNew->setChecked(false);
    for (const char* address : {"http://one.test/", "http://two.test/", "http://three.test/"}) {
        form().URL->setEditText(QString::fromLatin1(address));
        QTest::keyClick(form().URL, Qt::Key_Return);
    }
    stop();

    start();
    EXPECT_EQ(form().URL->typedAddresses(), QStringList({"http://three.test/", "http://two.test/", "http://one.test/"}));
    // The list does not change what the box shows.
    EXPECT_EQ(form().URL->currentText(), QStringLiteral("http://"));
    // With the box checked and the page no longer new, Go would open a second page here. Picking
    // from the list must still navigate in place, which the page count of 1 confirms.
    form().cbOpenNew->setChecked(true);
    view(0)->simulateLoad(QStringLiteral("http://shown.test/"), QStringLiteral("Показана"));
    form().SyncActiveTab();
    form().URL->setCurrentIndex(2);
    emit form().URL->textActivated(form().URL->itemText(2));
    EXPECT_EQ(form().pageCount(), 1);
    EXPECT_EQ(view(0)->navigations(), QStringList{"http://one.test/"});
    EXPECT_EQ(form().URL->typedAddresses(), QStringList({"http://one.test/", "http://three.test/", "http://two.test/"}));
    stop();
    // The third run checks that the new order made by the pick was stored, and not just the
    // addresses that were typed.
    start();
    EXPECT_EQ(form().URL->typedAddresses().first(), QStringLiteral("http://one.test/"));
}

TEST_F(MainWindowTest, ARefusedAddressIsShownAsGoShowsItAndNotListed)
{
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    view(0)->setNavigateError(QStringLiteral("Недопустимый адрес: hello world"));
    form().URL->setEditText(QStringLiteral("hello world"));
    QTest::keyClick(form().URL, Qt::Key_Return);
    // The page is still captioned "Новая вкладка", so Go uses the same refusing view as the Return
    // key before it. Each of the two attempts shows its own message, which makes two equal
    // entries.
    form().go1Click();
    EXPECT_EQ(fake.dialogs.messages,
              QStringList({"Недопустимый адрес: hello world", "Недопустимый адрес: hello world"}));
    EXPECT_EQ(form().URL->currentText(), QStringLiteral("hello world"));
    EXPECT_TRUE(form().URL->typedAddresses().isEmpty());
}

TEST_F(MainWindowTest, AnUnwritableStoreIsShownWhenAnAddressIsListed)
{
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    // Switched on after the start, so the failing write is the one made when the address is
    // listed. The failure costs the stored list alone: the page must still be navigated.
    fake.keys.setFailWrites(true);
    form().URL->setEditText(QStringLiteral("http://a.test/"));
    QTest::keyClick(form().URL, Qt::Key_Return);
    ASSERT_EQ(fake.dialogs.messages.size(), 1);
    EXPECT_TRUE(fake.dialogs.messages[0].startsWith(QStringLiteral("Не удалось сохранить набранные адреса: ")));
    EXPECT_EQ(view(0)->navigations(), QStringList{"http://a.test/"});
}

// The four rows are all the combinations of the two flags. A cancel is expected in just one of
// them: blocking is on and the user did not ask for the window.
struct PopupCase {
    const char* name;
    bool blocking;
    bool userInitiated;
    bool expectCancel;
};

class NewWindowTest : public MainWindowTest, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(NewWindowTest, RefusesOnlyUnrequestedPopupsWhileBlocking)
{
    const PopupCase& c = GetParam();
    seedStartAction(QStringLiteral("Запуск с домашней страницы"), QStringLiteral("http://home.test/"));
    start();
    // The fake's location is set by hand because it is what the new page is expected to load
    // first.
    view(0)->setLocationURL(QStringLiteral("http://home.test/"));
    form().tbBlock->setChecked(c.blocking);
    bool cancel = false;
    BrowserView* handedBack = view(0)->raiseNewWindow(c.userInitiated, &cancel);
    EXPECT_EQ(cancel, c.expectCancel);
    if (c.expectCancel) {
        EXPECT_EQ(form().pageCount(), 1);
        EXPECT_EQ(handedBack, nullptr);
    } else {
        ASSERT_EQ(form().pageCount(), 2);
        // The requester gets the view of the page just opened, so the new window's content lands
        // in that page. The page is already active by then.
        EXPECT_EQ(handedBack, view(1));
        EXPECT_EQ(form().activeView(), view(1));
        // The new page first starts loading the active page's address.
        EXPECT_EQ(view(1)->navigations(), QStringList{"http://home.test/"});
    }
    // Blocking never vetoes a navigation the user makes.
    EXPECT_FALSE(view(0)->raiseBeforeNavigate(QStringLiteral("http://other.test/")));
}

INSTANTIATE_TEST_SUITE_P(Cases, NewWindowTest,
                         ::testing::Values(PopupCase{"ScriptWhileBlocking", true, false, true},
                                           PopupCase{"ClickWhileBlocking", true, true, false},
                                           PopupCase{"ScriptNotBlocking", false, false, false},
                                           PopupCase{"ClickNotBlocking", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, TheBlockingMarkHoldsForEveryViewAtOnce)
{
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    form().tbBlock->trigger();
    EXPECT_TRUE(fake.views.popUpsBlocked());
    form().New1Click();
    form().tbBlock->trigger();
    EXPECT_FALSE(fake.views.popUpsBlocked());
    // The setting belongs to the views as a whole. Two calls in total show that neither the start
    // nor the page opened in between sends it again.
    EXPECT_EQ(fake.views.calls().filter(QStringLiteral("setPopUpsBlocked")),
              QStringList({"setPopUpsBlocked 1", "setPopUpsBlocked 0"}));
}

TEST_F(MainWindowTest, ProgressPanelAndBarFollowTheProgressEvents)
{
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    struct Case {
        int progress, max, bar;
        const char* panel;
    };
    // Panel and bar use different scales. The panel figures equal progress / 100 whatever the
    // maximum, the bar is scaled by max: 300 of 1000 reads 3 % in the panel and 30 on the bar.
    // 20000 of 10000 reads 200 % while the bar stops at 100. The rows share one view, so the empty
    // ones also check that the earlier text is cleared.
    const Case cases[] = {{5230, 10000, 52, "Загрузка: 52 %"}, {300, 1000, 30, "Загрузка: 3 %"},
                          {-1, 10000, 0, ""}, {0, 10000, 0, ""}, {5, 1, 0, ""}, {20000, 10000, 100, "Загрузка: 200 %"}};
    for (const Case& c : cases) {
        view(0)->raiseProgressChange(c.progress, c.max);
        EXPECT_EQ(form().ProgressBar1->value(), c.bar) << c.progress << "/" << c.max;
        EXPECT_EQ(form().StatusBar1->text(3), QString::fromUtf8(c.panel));
    }
    view(0)->raiseDownloadComplete();
    EXPECT_EQ(form().ProgressBar1->text(), QStringLiteral("Завершено"));
}

TEST_F(MainWindowTest, FileDownloadIsHandedToTheDownloadWindow)
{
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    Moniker moniker;
    moniker.address = QUrl(QStringLiteral("http://127.0.0.1:9/a.zip"));
    view(0)->raiseFileDownload(moniker);
    // The manager shows itself and starts the download on its component.
    TDownloadForm& downloads = app->downloadForm();
    EXPECT_TRUE(downloads.isVisible());
    // Asserted because the next line indexes the list. The test runs no event loop of its own
    // between the event and this check, so it does not depend on an answer from the address.
    ASSERT_EQ(downloads.IEDownload->RunningBindings().size(), 1);
    EXPECT_EQ(downloads.IEDownload->RunningBindings()[0]->Address, QStringLiteral("http://127.0.0.1:9/a.zip"));
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
}

// A page that was opened by a new-window request and turned out to carry nothing but a file is
// closed again, while the download it started goes on in the manager. Whether a navigation was
// completed in the page decides if it stays.
TEST_F(MainWindowTest, APageOpenedOnlyForADownloadGoesAgainAndTheDownloadKeepsItsOrigin)
{
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    form().New1Click();
    view(0)->setLocationURL(QStringLiteral("http://site.test/list"));
    // The location was set while page 1 was active, so the address box does not show it yet;
    // switching back synchronises it. The page is also the active one when it asks for the new
    // window.
    form().PageControl1->setCurrentIndex(0);
    bool cancel = false;
    auto* opened = static_cast<FakeBrowserView*>(view(0)->raiseNewWindow(true, &cancel));
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(form().pageCount(), 3);
    Moniker moniker;
    moniker.address = QUrl(QStringLiteral("http://127.0.0.1:9/file.zip"));
    opened->raiseFileDownload(moniker);
    TDownloadForm& downloads = app->downloadForm();
    EXPECT_EQ(downloads.IEDownload->RunningBindings().size(), 1);
    // The page is not expected to be gone when the event returns; its closing may wait for the
    // event loop, so the loop is run before the pages are counted.
    QTest::qWait(10);
    EXPECT_EQ(form().pageCount(), 2);
    EXPECT_EQ(form().activeView(), view(0));
    EXPECT_EQ(form().URL->currentText(), QStringLiteral("http://site.test/list"));

    // A page that has shown a document stays when it starts a download.
    BrowserView* second = view(0)->raiseNewWindow(true, &cancel);
    // Reports a document as shown in the new page. The same download event then leaves it open,
    // and the count stays at 3 after the same wait.
    static_cast<FakeBrowserView*>(second)->raiseNavigateComplete(QStringLiteral("http://site.test/page"));
    static_cast<FakeBrowserView*>(second)->raiseFileDownload(moniker);
    QTest::qWait(10);
    EXPECT_EQ(form().pageCount(), 3);
}

TEST_F(MainWindowTest, PageEventsPlayTheirCuesWhileSoundsAreOn)
{
    seedStartAction(QStringLiteral("Создать пустую вкладку"));
    start();
    const QString sounds = Home + QStringLiteral("/Data/Sounds/");
    form().tbBlock->setChecked(true);
    bool cancel = false;
    view(0)->raiseNewWindow(false, &cancel);  // refused, and still a cue
    view(0)->raiseDownloadComplete();
    // The first call closes the one open page and plays a cue; the second finds no page and must
    // stay silent. The list below therefore holds one Close.wav.
    form().Close1Click();
    form().Close1Click();  // no page: no cue
    EXPECT_EQ(fake.wave.paths(), QStringList({sounds + "NewWindow.wav", sounds + "Complete.wav", sounds + "Close.wav"}));

    // The switch is read when a cue is due: clearing it in the open options object is enough,
    // without a restart. A new page, a completed load and a closing then leave the count at 3.
    app->options().CheckBox15->setChecked(false);
    form().New1Click();
    view(0)->raiseDownloadComplete();
    form().Close1Click();
    EXPECT_EQ(fake.wave.paths().size(), 3);
}

// Where the desktop puts a window whose place the program gives.
bool centredOnTheScreen(const QWidget& window)
{
    const QPoint offset = window.frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    // One pixel of play allows for integer halving. A frame 665 wide on a screen 1000 wide may
    // start at 167 or 168, which puts its centre at 499 or 500, while the screen's own centre is
    // 499.
    return std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1;
}

TEST_F(MainWindowTest, TheSettingsDialogAndTheDownloadManagerOpenCentredEveryTime)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "the offscreen platform neither places nor maximises windows as a display does";
    seedStartAction(QStringLiteral("none"));
    start();
    for (QWidget* window : {static_cast<QWidget*>(&app->options()), static_cast<QWidget*>(&app->downloadForm()),
                            static_cast<QWidget*>(&app->about())}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(centredOnTheScreen(*window)) << window->frameGeometry().x() << "," << window->frameGeometry().y();
        // Moves the window well off the centre before it is shown again, so the next check passes
        // only if it is placed anew on each showing and not just on the first.
        window->move(window->pos() + QPoint(120, 80));
        window->hide();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The about dialog is held to the centre on its first showing only; its place after being
        // moved and shown again is left open.
        if (window != &app->about()) {
            EXPECT_TRUE(centredOnTheScreen(*window));
        }
        window->hide();
    }
}

// The initial size is also the minimum, so the window can grow but not shrink below 666 by 258.
// Maximum sizes above those values are what make the maximise button useful.
TEST_F(MainWindowTest, TheDownloadManagerHasItsThreeButtonsAndGrowsWithItsList)
{
    seedStartAction(QStringLiteral("none"));
    start();
    TDownloadForm& downloads = app->downloadForm();
    for (Qt::WindowType button : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
        EXPECT_TRUE(downloads.windowFlags().testFlag(button)) << int(button);
    EXPECT_EQ(downloads.size(), QSize(666, 258));
    EXPECT_EQ(downloads.minimumSize(), QSize(666, 258));
    EXPECT_GT(downloads.maximumWidth(), 666);
    EXPECT_GT(downloads.maximumHeight(), 258);
    downloads.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&downloads));
    // The panel keeps its height of 57 at the bottom and the list takes the rest: 258 - 57 = 201
    // here, 600 - 57 = 543 after the resize, both over the full width.
    EXPECT_EQ(downloads.lvDownloads->geometry(), QRect(0, 0, 666, 258 - 57));
    EXPECT_EQ(downloads.Panel1->geometry(), QRect(0, 258 - 57, 666, 57));
    downloads.resize(1000, 600);
    // The children may be laid out only when the resize event is handled, so the test waits for
    // the list's new width before comparing the exact geometry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloads.lvDownloads->width() == 1000; }));
    EXPECT_EQ(downloads.lvDownloads->geometry(), QRect(0, 0, 1000, 600 - 57));
    EXPECT_EQ(downloads.Panel1->geometry(), QRect(0, 600 - 57, 1000, 57));
    downloads.hide();
}

TEST_F(MainWindowTest, FailedSavesAreReportedWithThePath)
{
    seedStartAction(QStringLiteral("none"));
    start();
    // Set after the start and before stop(), because the files are written while the App is being
    // destroyed.
    fake.inis.disk(WindowIni).failSave = true;
    fake.inis.disk(SettingsIni).failSave = true;
    stop();
    // Two messages show that the first failure does not keep the second file from being tried; the
    // settings are written before the window state. They can still be read here because the fake
    // dialogs outlive the App.
    EXPECT_EQ(fake.dialogs.messages, QStringList({"Unable to write to " + SettingsIni,
                                                  "Unable to write to " + WindowIni}));
}

} // namespace
