/*
 * Runs the session store on a tab widget with fake views and reads back the two files it writes.
 * Page changes reach the store through the pages it was given, and it saves them after a delay, or
 * at once when it is ended. begin() comes before the changes and end() closes a run; a store
 * destroyed without end() stands for a killed run. What a later store on the same folder reports
 * as previous() follows from the mark left there. The last test needs no store and covers only the
 * parsing of session text.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/session_store.h"
#include "app/tab_page.h"
#include "app/tab_pages.h"
#include "support/fake_browser_view_factory.h"

namespace {

class SessionStoreTest : public ::testing::Test {
protected:
    QByteArray file(const QString& name)
    {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The address is set before the event is raised, so a save triggered by it already finds the
    // new one.
    FakeBrowserView* navigate(TTabSheetEx* page, const QString& address)
    {
        auto* view = static_cast<FakeBrowserView*>(page->Browser);
        view->setLocationURL(address);
        view->raiseNavigateComplete(address);
        return view;
    }

    QTemporaryDir folder;
    FakeBrowserViewFactory views;
    QTabWidget control;
    // Declared last because it holds on to the widget and the factory above, which must be built
    // before it and outlive it.
    TabPages pages{&control, views, nullptr};
};

TEST_F(SessionStoreTest, ChangesAreWrittenAtMostOnceASecondAndTheEndWritesAtOnce)
{
    // The third argument is the survival time in milliseconds; a minute keeps it out of this test.
    SessionStore store(pages, folder.path(), 60000, nullptr);
    store.begin(false);
    QElapsedTimer clock;
    clock.start();
    TTabSheetEx* page = pages.add(QStringLiteral("one"));
    navigate(page, QStringLiteral("http://a.test/"));
    EXPECT_TRUE(file(QStringLiteral("session.json")).isEmpty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !file(QStringLiteral("session.json")).isEmpty(); }, 3000));
    // 900 and not 1000, since Qt's ordinary timers may fire a little early.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(Session::fromJson(file(QStringLiteral("session.json"))).tabs.at(0).address, "http://a.test/");

    // A change during the wait goes with the next write, not one of its own.
    navigate(page, QStringLiteral("http://b.test/"));
    navigate(page, QStringLiteral("http://c.test/"));
    QTest::qWait(300);
    // 300 ms into the second wait the file still holds the first address: neither b nor c was
    // written on its own.
    EXPECT_EQ(Session::fromJson(file(QStringLiteral("session.json"))).tabs.at(0).address, "http://a.test/");
    navigate(page, QStringLiteral("http://d.test/"));
    store.end();
    // No wait before this check: end() itself has written the change that was still due.
    EXPECT_EQ(Session::fromJson(file(QStringLiteral("session.json"))).tabs.at(0).address, "http://d.test/");
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("session.running"))));
}

TEST_F(SessionStoreTest, ARunThatOutlivesItsRestoreByTheSurvivalTimeIsNoCrashLoop)
{
    {
        // 200 ms instead of a minute, so the test can outlive it. The inner block ends the store
        // without end(), as a kill would.
        SessionStore store(pages, folder.path(), 200, nullptr);
        store.begin(true);
        EXPECT_EQ(file(QStringLiteral("session.running")), "restored after an unclean end\n");
        // Killed here: the next start sees a crash loop.
        EXPECT_TRUE(SessionStore(pages, folder.path(), 200, nullptr).previous().crashLoop);
        // Once the survival time is over the mark changes to that of an ordinary run, which is
        // what the next start reads.
        ASSERT_TRUE(QTest::qWaitFor([&] { return file(QStringLiteral("session.running")) == "running\n"; }, 3000));
    }
    // Killed after the survival time: an unclean end, no loop.
    const SessionStore next(pages, folder.path(), 200, nullptr);
    EXPECT_TRUE(next.previous().unclean);
    EXPECT_FALSE(next.previous().crashLoop);
}

TEST_F(SessionStoreTest, AFileThatCannotBeWrittenIsReportedOnce)
{
    // The folder does not exist, so no file can be opened in it. Both the start and the end of the
    // run have something to write, yet one report is expected.
    SessionStore store(pages, folder.filePath(QStringLiteral("missing")), 60000, nullptr);
    QSignalSpy failed(&store, &SessionStore::saveFailed);
    store.begin(false);
    pages.add(QStringLiteral("one"));
    store.end();
    EXPECT_EQ(failed.count(), 1);
}

TEST_F(SessionStoreTest, SessionTextThatIsNoSessionGivesNoTabs)
{
    // An empty file, text that is no JSON, and a version other than 1: none of them may give tabs,
    // not even the last, which lists one.
    for (const QByteArray& text : {QByteArray(), QByteArray("garbage"), QByteArray("{\"version\":9,\"tabs\":[{}]}")})
        EXPECT_TRUE(Session::fromJson(text).tabs.isEmpty()) << text.constData();
    const Session session = Session::fromJson(R"({"version":1,"active":7,"tabs":[{"address":"http://a.test/"}]})");
    ASSERT_EQ(session.tabs.size(), 1);
    // Index 7 is out of range for a single tab, so the first one becomes active.
    EXPECT_EQ(session.active, 0);
}

} // namespace
