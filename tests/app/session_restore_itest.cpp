// The session brought back on the real engine: pages with their back and
// forward history, after a clean end and after a killed run.
#include <csignal>
#include <memory>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/address_box.h"
#include "app/app.h"
#include "app/main_window.h"
#include "app/tab_page.h"
#include "platform/engine/browser_view.h"
#include "support/engine_test.h"
#include "support/local_http_server.h"
#include "support/wait_until.h"

namespace {

// The saved tabs come first and the mark of a run that is on second. The order matters: the wait
// in the killed-run test takes element 0 for the tabs.
const QStringList SessionFiles{QStringLiteral("session.json"), QStringLiteral("session.running")};

// The folders and the server belong to the fixture, not to a run, so a second start() in the same
// test finds the first run's files and the same addresses.
class SessionRestoreEngineTest : public EngineTest<> {
protected:
    void SetUp() override
    {
        for (const char* name : {"one", "two", "three", "four"})
            server.serve(std::string("/") + name,
                         std::string("<html><head><title>") + name + "</title></head><body>" + name + "</body></html>");
    }
    void TearDown() override { app.reset(); }

    // Called once per run. A test resets app before it calls this again: make_unique builds the
    // new App before the old one is destroyed, so the two runs would otherwise overlap on the same
    // files.
    void start(const QString& action)
    {
        paths.home = home.path();
        paths.config = config.path();
        fake.inis.seed(paths.settingsIni(), {{"Settings", "HomePage", address("one")},
                                             {"Settings", "ActionOnStart", action}});
        app = std::make_unique<App>(platform, paths, QStringList{QStringLiteral("veltrane")});
        app->show();
    }
    TForm1& form() { return app->mainWindow(); }
    BrowserView* view(int page) { return form().page(page)->Browser; }
    QString address(const char* name) const { return server.url(QStringLiteral("/") + QString::fromLatin1(name)); }
    bool completeAt(BrowserView* view, const QString& at)
    {
        return waitUntil([&] {
            return view->LocationURL() == at && !view->Busy() && view->ReadyState() == BrowserView::ReadyStateComplete;
        });
    }
    // Loads in whichever tab is active. A failed assertion leaves only this helper, not the test
    // that called it.
    void go(const char* name)
    {
        form().URL->setEditText(address(name));
        form().go1Click();
        ASSERT_TRUE(completeAt(form().activeView(), address(name)));
    }
    // Page 0: one, then two; page 1: three, then four; page 0 active.
    void openTwoPagesWithHistory()
    {
        start(QStringLiteral("Запуск с домашней страницы"));
        ASSERT_TRUE(completeAt(view(0), address("one")));
        // Unchecked, so that the next address loads in the same tab and adds to its history
        // instead of opening a tab of its own.
        form().cbOpenNew->setChecked(false);
        go("two");
        form().New1Click();
        go("three");
        go("four");
        form().PageControl1->setCurrentIndex(0);
    }
    // Checks the addresses first and then goes one step back in each page. The step is what proves
    // the history came back, since an address alone could have been loaded afresh.
    void expectTwoPagesWithHistory()
    {
        ASSERT_EQ(form().pageCount(), 2);
        // Page 0 was made active last, although page 1 was opened later.
        EXPECT_EQ(form().activePage(), form().page(0));
        ASSERT_TRUE(completeAt(view(0), address("two")));
        ASSERT_TRUE(completeAt(view(1), address("four")));
        EXPECT_EQ(form().page(1)->caption(), QStringLiteral("four"));
        // The action is enabled some time after the page is complete, and triggering a disabled
        // action does nothing.
        ASSERT_TRUE(waitUntil([&] { return form().Back1->isEnabled(); }));
        form().Back1->trigger();
        EXPECT_TRUE(completeAt(view(0), address("one")));
        // Back1 acts on the active page, so page 1 is sent back through its view. An empty string
        // is the result when the step could be taken.
        EXPECT_TRUE(view(1)->GoBack().isEmpty());
        EXPECT_TRUE(completeAt(view(1), address("three")));
        EXPECT_TRUE(fake.dialogs.messages.isEmpty()) << fake.dialogs.messages.join(u'\n').toStdString();
    }

    LocalHttpServer server;
    QTemporaryDir home;
    QTemporaryDir config;
    AppPaths paths;
    std::unique_ptr<App> app;
};

TEST_F(SessionRestoreEngineTest, AfterACleanEndThePagesComeBackWithTheirHistory)
{
    openTwoPagesWithHistory();
    // Destroying the App is the clean end; the next start reads what it left in the config folder.
    app.reset();

    start(QStringLiteral("Продолжить с места разъединения"));
    expectTwoPagesWithHistory();
}

// The process running the tests cannot be killed, so the kill is imitated with files: they are
// copied while the browser runs, and put back after its orderly end has changed them.
TEST_F(SessionRestoreEngineTest, AfterAKilledRunThePagesComeBackWhateverTheStartAction)
{
    openTwoPagesWithHistory();
    // What a kill leaves: the files as the running browser last wrote them.
    QTemporaryDir left;
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(config.filePath(SessionFiles[0])); }));
    // Saves come about a second after a change, so this lets one that is still due reach the disk
    // before the copy.
    QTest::qWait(1500);
    for (const QString& name : SessionFiles)
        ASSERT_TRUE(QFile::copy(config.filePath(name), left.filePath(name)));
    app.reset();
    // The orderly end has rewritten the tabs and removed the mark. What is there goes first,
    // because QFile::copy() does not overwrite.
    for (const QString& name : SessionFiles) {
        QFile::remove(config.filePath(name));
        ASSERT_TRUE(QFile::copy(left.filePath(name), config.filePath(name)));
    }

    // The home page action is chosen on purpose: exactly two pages afterwards means the restore
    // took its place instead of adding to it.
    start(QStringLiteral("Запуск с домашней страницы"));
    expectTwoPagesWithHistory();
}

// The real program, with folders of its own, killed and started again.
class SessionRestoreProgramEngineTest : public ::testing::Test {
protected:
    // Both launches get the same folders, so the second finds the session of the first. They are
    // temporary, so the user's own settings and session stay out of it.
    SessionRestoreProgramEngineTest()
    {
        environment.insert(QStringLiteral("VELTRANE_HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(QString::fromLatin1(name), xdg.path() + u'/' + QString::fromLatin1(name));
        // Asked for again, not taken from the cache, when they come back.
        for (const char* name : {"one", "two", "three"})
            server.serve(std::string("/") + name, std::string("<title>") + name + "</title>" + name,
                         "text/html; charset=utf-8", {{"Cache-Control", "no-store"}});
    }
    // Matters when an assertion ended the test early. The wait lets a killed program finish before
    // its folders are removed with the other members.
    ~SessionRestoreProgramEngineTest() override
    {
        for (QProcess* program : {&first, &second})
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished();
            }
    }
    // A failed start is not reported here; it shows in the callers' waits for a request. The
    // program's error output goes straight to the test's own.
    void launch(QProcess& program, const QStringList& arguments)
    {
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(qEnvironmentVariable("VELTRANE_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/veltrane"),
                      arguments);
    }
    // A later launch that hands the page over to the running browser.
    void handOver(const char* name)
    {
        // The end of this process only shows that the later launch is over. The request after it
        // shows that the page was really opened.
        QProcess later;
        launch(later, {server.url(QStringLiteral("/") + QString::fromLatin1(name))});
        ASSERT_TRUE(waitUntil([&] { return later.state() == QProcess::NotRunning; }, 30000));
        ASSERT_TRUE(server.waitForRequest(std::string("/") + name, 30000).has_value());
    }

    QTemporaryDir home;
    QTemporaryDir xdg;
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    LocalHttpServer server;
    QProcess first;
    QProcess second;
};

// The only check here with a real SIGKILL. The programs are seen from outside, so a page counts as
// restored when the server is asked for it again.
TEST_F(SessionRestoreProgramEngineTest, AfterKillNineThePagesOfTheKilledRunAreAskedForAgain)
{
    launch(first, {server.url(QStringLiteral("/one"))});
    ASSERT_TRUE(server.waitForRequest("/one", 30000).has_value());
    handOver("two");
    handOver("three");
    // The session is written within a second of the last change.
    QTest::qWait(2000);
    ::kill(pid_t(first.processId()), SIGKILL);
    // The first run must be over before the log is cleared and the folders are used again.
    ASSERT_TRUE(waitUntil([&] { return first.state() == QProcess::NotRunning; }, 30000));
    // Without this the requests of the first run would satisfy the waits below.
    server.clearRequests();
    // No address is given, so the three requests can only come from the session.
    launch(second, {});
    for (const char* name : {"/one", "/two", "/three"})
        EXPECT_TRUE(server.waitForRequest(name, 30000).has_value()) << name;
    // Asks the program to end in order, unlike the kill above; the state of the files afterwards
    // depends on that.
    second.terminate();
    EXPECT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    // A clean end removes the mark of a run that is on.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("session.running"))));
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("session.json"))));
}

} // namespace
