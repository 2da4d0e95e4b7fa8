// The open tabs kept in the session file and brought back at the next start.
#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/address_box.h"
#include "app/app.h"
#include "app/main_window.h"
#include "app/session.h"
#include "app/tab_page.h"
#include "support/fake_platform.h"

namespace {

using Entry = FakeProfileIni::Entry;

// Not a real folder: the settings live in the fake ini store under this path. Only the session
// files are on disk, in the fixture's config folder.
const QString Home = QStringLiteral("/fake/home");
const QString SettingsIni = Home + QStringLiteral("/Settings.ini");
const QString HomeAction = QStringLiteral("Запуск с домашней страницы");
const QString LastAction = QStringLiteral("Продолжить с места разъединения");

// A test plays several runs in a row: start(), some pages, then stop() or killAfterASave(), then
// start() again. The config folder and the fakes last through all of them, while each run has an
// App and views of its own.
class SessionRestoreTest : public ::testing::Test {
protected:
    // Seeds the settings for each run, so the start action can change between two runs. The
    // earlier run has to be stopped first.
    void start(const QString& action, const QStringList& arguments = {QStringLiteral("veltrane")})
    {
        fake.inis.seed(SettingsIni, {{"Settings", "ActionOnStart", action}, {"Settings", "HomePage", "http://home.test/"}});
        AppPaths paths;
        paths.home = Home;
        paths.config = config.path();
        app = std::make_unique<App>(fake.platform, paths, arguments);
        app->show();
    }
    void stop() { app.reset(); }
    TForm1& form() { return app->mainWindow(); }
    FakeBrowserView* view(int page) { return static_cast<FakeBrowserView*>(form().page(page)->Browser); }
    // A page navigated to `address`, titled `title`, with the engine's history `history`.
    void openPage(const QString& address, const QString& title, const QByteArray& history)
    {
        form().New1Click();
        // The new page is the last one, whichever was active before.
        FakeBrowserView* made = view(form().pageCount() - 1);
        // The values are set before the events are raised, so that a handler reading the view
        // finds the new ones.
        made->setLocationURL(address);
        made->setLocationName(title);
        made->setHistory(history);
        made->raiseNavigateComplete(address);
        made->raiseTitleChange(title);
    }
    // Three pages, the second active, the last never navigated.
    void openThreePages()
    {
        openPage(QStringLiteral("http://a.test/"), QStringLiteral("A"), "history-a");
        openPage(QStringLiteral("http://b.test/"), QStringLiteral("B"), "history-b");
        form().New1Click();
        // The last but one, counted from the end so that it is B with or without a home page in
        // front: index 2 of four pages, or 1 of three.
        form().PageControl1->setCurrentIndex(form().pageCount() - 2);
    }
    // The fake views show what their restored histories hold, as the engine's do.
    void showRestoredPages()
    {
        const QStringList titles{QStringLiteral("A"), QStringLiteral("B")};
        for (int i = 0; i < titles.size(); ++i) {
            view(i)->setLocationURL(QStringLiteral("http://%1.test/").arg(titles[i].toLower()));
            view(i)->setLocationName(titles[i]);
            view(i)->raiseNavigateComplete(view(i)->LocationURL());
        }
    }
    // The files of the session as a killed run leaves them: copied aside
    // while it runs, then put back after its end.
    void killAfterASave()
    {
        // Compares the count of saved tabs with the open ones, so an older file with fewer tabs
        // does not end the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return savedSession().tabs.size() == form().pageCount(); }, 3000));
        QTest::qWait(1100);  // any save still due is done
        const QByteArray session = read(QStringLiteral("session.json"));
        const QByteArray mark = read(QStringLiteral("session.running"));
        // An empty mark would make the next start look like one after a clean end, and the test
        // would prove nothing.
        ASSERT_FALSE(mark.isEmpty());
        // Stopping is a clean end, which removes the mark, so both files can only be put back
        // after it.
        stop();
        write(QStringLiteral("session.json"), session);
        write(QStringLiteral("session.running"), mark);
    }
    Session savedSession() { return Session::fromJson(read(QStringLiteral("session.json"))); }
    // A missing file reads as empty, and an empty text gives a session without tabs. That lets
    // savedSession() be polled before the first save.
    QByteArray read(const QString& name)
    {
        QFile file(config.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& content)
    {
        QFile file(config.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // `first` is how many pages stand before the three: 1 with a home page in front, 0 without.
    // The active page is then first + 1, which is B.
    void expectThreePagesBack(int first)
    {
        ASSERT_EQ(form().pageCount(), first + 3);
        // The whole list is compared, so a second restore or another recorded call would fail too.
        EXPECT_EQ(view(first)->calls(), QStringList({"restoreHistory history-a"}));
        EXPECT_EQ(form().page(first)->caption(), QStringLiteral("A"));
        EXPECT_EQ(view(first + 1)->calls(), QStringList({"restoreHistory history-b"}));
        // The page never navigated comes back empty.
        EXPECT_TRUE(view(first + 2)->calls().isEmpty());
        EXPECT_TRUE(view(first + 2)->navigations().isEmpty());
        EXPECT_EQ(form().page(first + 2)->caption(), QStringLiteral("Новая вкладка"));
        EXPECT_EQ(form().activePage(), form().page(first + 1));
    }

    QTemporaryDir config;
    FakePlatform fake;
    std::unique_ptr<App> app;
};

TEST_F(SessionRestoreTest, AfterACleanEndTheLastSessionsPagesComeBackWithTheirHistories)
{
    start(HomeAction);
    openThreePages();
    stop();
    EXPECT_FALSE(QFileInfo::exists(config.filePath(QStringLiteral("session.running"))));
    // In Qt's permission bits 0x0070 is the group and 0x0007 everyone else, so the file with the
    // user's addresses is for its owner alone.
    EXPECT_EQ(QFileInfo(config.filePath(QStringLiteral("session.json"))).permissions() & 0x0077, 0);

    start(LastAction);
    // The first run's home page is the first of its pages; the fake view
    // never showed it, so it comes back empty.
    expectThreePagesBack(1);
    EXPECT_EQ(form().page(0)->caption(), QStringLiteral("Новая вкладка"));
}

// The session file is there, but after a clean end only the continuing action uses it: one page,
// the home page.
TEST_F(SessionRestoreTest, AfterACleanEndTheOtherStartActionsOpenTheirOwnPage)
{
    start(HomeAction);
    openThreePages();
    stop();

    start(HomeAction);
    ASSERT_EQ(form().pageCount(), 1);
    EXPECT_EQ(view(0)->navigations(), QStringList({"http://home.test/"}));
}

TEST_F(SessionRestoreTest, WithoutASessionFileContinuingOpensTheLastAddress)
{
    // The address stands in the window's own settings, apart from the session file, and serves
    // when there is no session.
    fake.inis.seed(Home + QStringLiteral("/Window.ini"), {{"Options", "Last", "http://last.test/"}});
    start(LastAction);
    ASSERT_EQ(form().pageCount(), 1);
    EXPECT_EQ(view(0)->navigations(), QStringList({"http://last.test/"}));
}

TEST_F(SessionRestoreTest, AfterAnUncleanEndThePagesComeBackWhateverTheStartAction)
{
    start(HomeAction);
    form().Close1Click();  // the home page
    openThreePages();
    killAfterASave();

    // The action asks for the home page, yet three pages are expected and not four: the restore
    // replaces it.
    start(HomeAction);
    expectThreePagesBack(0);
    // The first unclean end restores without asking; the question is kept for the second in a row.
    EXPECT_TRUE(fake.dialogs.questions.isEmpty());
    // A crash soon after this restore would be taken for a page that brings the browser down.
    EXPECT_EQ(read(QStringLiteral("session.running")), "restored after an unclean end\n");
}

// Each round has two kills: one of an ordinary run, and one of the run that restored it. The third
// start then has to ask. The clean stop() at the end of a round keeps its mark from reaching the
// next.
TEST_F(SessionRestoreTest, AnUncleanEndSoonAfterSuchARestoreAsksBeforeRestoringAgain)
{
    for (const Dialogs::Answer answer : {Dialogs::Answer::No, Dialogs::Answer::Yes}) {
        SCOPED_TRACE(answer == Dialogs::Answer::Yes ? "Yes" : "No");
        start(HomeAction);
        form().Close1Click();
        openThreePages();
        killAfterASave();
        start(HomeAction);  // restores, and is killed within the minute
        // Gives the restored pages their addresses again, so that the second save has the same
        // tabs as the first.
        showRestoredPages();
        killAfterASave();

        fake.dialogs.questions.clear();
        // The answer is laid ready before the start, because the question comes up without a
        // further step of the test.
        fake.dialogs.answers = {answer};
        start(HomeAction);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.dialogs.questions.isEmpty(); }, 3000));
        EXPECT_EQ(fake.dialogs.questions, QStringList({"Восстановить вкладки?"}));
        // The home page opens whatever the answer. With Yes the three pages come after it, hence 1
        // as the first index.
        EXPECT_EQ(view(0)->navigations(), QStringList({"http://home.test/"}));
        if (answer == Dialogs::Answer::Yes) {
            expectThreePagesBack(1);
        } else {
            EXPECT_EQ(form().pageCount(), 1);
        }
        stop();
    }
}

// Three restored pages and the new one make four. B was active in the session, but the page just
// asked for goes in front.
TEST_F(SessionRestoreTest, AHandedOverPageOpensAfterTheRestoredPagesAsTheActiveOne)
{
    start(HomeAction);
    form().Close1Click();
    openThreePages();
    stop();

    start(LastAction);
    form().OpenHandedOverPage(QStringLiteral("http://handed.test/"));
    ASSERT_EQ(form().pageCount(), 4);
    EXPECT_EQ(view(3)->navigations(), QStringList({"http://handed.test/"}));
    EXPECT_EQ(form().activePage(), form().page(3));
}

// Same order as for a handed-over page, but here the address is known from the launch itself, as
// the argument after the program's name.
TEST_F(SessionRestoreTest, TheCommandLinePageOpensAfterTheRestoredPages)
{
    start(HomeAction);
    form().Close1Click();
    openThreePages();
    stop();

    start(LastAction, {QStringLiteral("veltrane"), QStringLiteral("http://argument.test/")});
    ASSERT_EQ(form().pageCount(), 4);
    EXPECT_EQ(view(3)->navigations(), QStringList({"http://argument.test/"}));
    EXPECT_EQ(form().activePage(), form().page(3));
}

} // namespace
