// The session brought back on the real engine: pages with their back and
// forward history, after a clean end and after a killed run.
#include <memory>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

const QStringList SessionFiles{QStringLiteral("session.json"), QStringLiteral("session.running")};

class SessionRestoreEngineTest : public EngineTest<> {
protected:
    void SetUp() override
    {
        for (const char* name : {"one", "two", "three", "four"})
            server.serve(std::string("/") + name,
                         std::string("<html><head><title>") + name + "</title></head><body>" + name + "</body></html>");
    }
    void TearDown() override { app.reset(); }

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
        form().cbOpenNew->setChecked(false);
        go("two");
        form().New1Click();
        go("three");
        go("four");
        form().PageControl1->setCurrentIndex(0);
    }
    void expectTwoPagesWithHistory()
    {
        ASSERT_EQ(form().pageCount(), 2);
        EXPECT_EQ(form().activePage(), form().page(0));
        ASSERT_TRUE(completeAt(view(0), address("two")));
        ASSERT_TRUE(completeAt(view(1), address("four")));
        EXPECT_EQ(form().page(1)->caption(), QStringLiteral("four"));
        ASSERT_TRUE(waitUntil([&] { return form().Back1->isEnabled(); }));
        form().Back1->trigger();
        EXPECT_TRUE(completeAt(view(0), address("one")));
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
    app.reset();

    start(QStringLiteral("Продолжить с места разъединения"));
    expectTwoPagesWithHistory();
}

TEST_F(SessionRestoreEngineTest, AfterAKilledRunThePagesComeBackWhateverTheStartAction)
{
    openTwoPagesWithHistory();
    // What a kill leaves: the files as the running browser last wrote them.
    QTemporaryDir left;
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(config.filePath(SessionFiles[0])); }));
    QTest::qWait(1500);
    for (const QString& name : SessionFiles)
        ASSERT_TRUE(QFile::copy(config.filePath(name), left.filePath(name)));
    app.reset();
    for (const QString& name : SessionFiles) {
        QFile::remove(config.filePath(name));
        ASSERT_TRUE(QFile::copy(left.filePath(name), config.filePath(name)));
    }

    start(QStringLiteral("Запуск с домашней страницы"));
    expectTwoPagesWithHistory();
}

} // namespace
