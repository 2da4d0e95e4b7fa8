// What a tab shows on the real engine when its page's process ends or its
// site's certificate is refused.
#include <csignal>
#include <memory>

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include "app/address_box.h"
#include "app/app.h"
#include "app/main_window.h"
#include "app/progress_cyl.h"
#include "app/status_panels.h"
#include "app/tab_page.h"
#include "platform/engine/certificate_error_page.h"
#include "platform/engine/crashed_page.h"
#include "platform/engine/web_engine_view.h"
#include "support/engine_driver.h"
#include "support/engine_test.h"
#include "support/local_http_server.h"
#include "support/wait_until.h"

namespace {

// The title doubles as the body text, so one word identifies a page both in a tab's caption and in
// document.title.
std::string titled(const std::string& title)
{
    return "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

// A test calls start() before form(), view() or rendererOf(), since all of them go through app,
// which is null until then. The servers are locals of the test bodies, as their addresses and
// certificates differ from test to test.
class PageNoticesEngineTest : public EngineTest<> {
protected:
    // The settings are seeded before App is built, so the run finds the start action and the home
    // page already there. With this action the home page loads in page 0, which both tests wait
    // for first.
    void start(const QString& homePage)
    {
        paths.home = home.path();
        fake.inis.seed(paths.settingsIni(), {{"Settings", "HomePage", homePage},
                                             {"Settings", "ActionOnStart", "Запуск с домашней страницы"}});
        app = std::make_unique<App>(platform, paths, QStringList{QStringLiteral("veltrane")});
        app->show();
    }
    void TearDown() override { app.reset(); }
    TForm1& form() { return app->mainWindow(); }
    BrowserView* view(int page) { return form().page(page)->Browser; }
    // The cast is unchecked: it holds because these tests run on the real engine's views. The pid
    // is 0 while the page has no renderer process.
    qint64 rendererOf(int page) { return static_cast<WebEngineView*>(view(page))->page()->renderProcessPid(); }
    // The address alone is not enough, as it can be set while the page is still loading. A timeout
    // gives false, so callers assert the result.
    bool completeAt(BrowserView* view, const QString& at)
    {
        return waitUntil([&] {
            return view->LocationURL() == at && !view->Busy() && view->ReadyState() == BrowserView::ReadyStateComplete;
        });
    }
    // Labels at any depth count, hidden ones too. They are joined by newlines so that a failed
    // check can print the whole notice.
    QString labels(QWidget* page)
    {
        QStringList texts;
        for (const QLabel* label : page->findChildren<QLabel*>())
            texts << label->text();
        return texts.join(u'\n');
    }

    QTemporaryDir home;
    AppPaths paths;
    std::unique_ptr<App> app;
};

TEST_F(PageNoticesEngineTest, AKilledRendererShowsItsTabsNoticeAndReloadingBringsThePageBack)
{
    LocalHttpServer first;
    // The host has to differ, not just the port: Chromium tells sites apart by scheme and host,
    // and two ports of one host could share a renderer.
    LocalHttpServer second("::1");
    first.serve("/a", titled("first"));
    second.serve("/b", titled("second"));
    start(first.url(QStringLiteral("/a")));
    ASSERT_TRUE(completeAt(view(0), first.url(QStringLiteral("/a"))));
    form().New1Click();
    form().URL->setEditText(second.url(QStringLiteral("/b")));
    form().go1Click();
    ASSERT_TRUE(completeAt(view(1), second.url(QStringLiteral("/b"))));
    // Both processes must exist before they are compared, or a pid of 0 would differ from the
    // other one and prove nothing.
    ASSERT_TRUE(waitUntil([&] { return rendererOf(0) > 0 && rendererOf(1) > 0; }));
    // With a shared renderer the kill below would take both pages, and nothing could be said about
    // the second one living on.
    ASSERT_NE(rendererOf(0), rendererOf(1)) << "the two sites share one renderer";
    // The window title, status bar and progress text belong to the active tab, so the page about
    // to be killed has to be in front.
    form().PageControl1->setCurrentIndex(0);
    // The starting point for the check after the kill, which wants this text gone.
    ASSERT_EQ(form().ProgressBar1->text(), QStringLiteral("Завершено"));

    ASSERT_EQ(::kill(pid_t(rendererOf(0)), SIGKILL), 0);
    // The engine learns of the process's end some time after kill() returns, so the state is
    // polled.
    ASSERT_TRUE(waitUntil([&] { return view(0)->PageCrashed(); }));
    auto* notice = view(0)->findChild<CrashedPage*>();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(labels(notice).contains(QStringLiteral("Страница перестала работать")));
    EXPECT_EQ(form().page(0)->caption(), QStringLiteral("Сбой страницы"));
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Сбой страницы"));
    EXPECT_EQ(form().StatusBar1->text(0), QStringLiteral("Сбой страницы"));
    EXPECT_NE(form().ProgressBar1->text(), QStringLiteral("Завершено"));
    // The other site's page lives on.
    EXPECT_FALSE(view(1)->PageCrashed());
    // A script's answer shows a renderer that still works, which the crash flag alone does not.
    EXPECT_EQ(EngineDriver::runScript(view(1), QStringLiteral("document.title")).toString(), QStringLiteral("second"));

    // The last use of notice: the reload removes the page it points to, as the search further down
    // confirms.
    notice->ReloadButton->click();
    ASSERT_TRUE(waitUntil([&] { return !view(0)->PageCrashed(); }));
    // The crash state is cleared before the reloaded page is complete, hence a second wait.
    ASSERT_TRUE(completeAt(view(0), first.url(QStringLiteral("/a"))));
    EXPECT_EQ(view(0)->findChild<CrashedPage*>(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return form().page(0)->caption() == QStringLiteral("first"); }));
    EXPECT_EQ(EngineDriver::runScript(view(0), QStringLiteral("document.title")).toString(), QStringLiteral("first"));
}

// The tab starts on a plain page and then goes to a server whose certificate no authority signed.
// The request log shows on which side of the user's consent the page was fetched.
TEST_F(PageNoticesEngineTest, ASelfSignedCertificateIsNamedAndGoingOnTakesADeliberateStep)
{
    QTemporaryDir keys;
    const QString certificate = keys.filePath(QStringLiteral("cert.pem"));
    const QString key = keys.filePath(QStringLiteral("key.pem"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("openssl"),
                                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", key,
                                 "-out", certificate, "-subj", "/CN=127.0.0.1/O=Veltrane Test"}),
              0);
    LocalHttpServer server("127.0.0.1", certificate.toStdString(), key.toStdString());
    server.serve("/secret", titled("secret"));
    LocalHttpServer plain;
    plain.serve("/start", titled("start"));
    start(plain.url(QStringLiteral("/start")));
    ASSERT_TRUE(completeAt(view(0), plain.url(QStringLiteral("/start"))));
    // Keeps the next address in page 0, where the notice is looked for.
    form().cbOpenNew->setChecked(false);
    form().URL->setEditText(server.url(QStringLiteral("/secret")));
    form().go1Click();

    ASSERT_TRUE(waitUntil([&] { return view(0)->findChild<CertificateErrorPage*>() && !view(0)->Busy(); }));
    auto* notice = view(0)->findChild<CertificateErrorPage*>();
    const QString text = labels(notice);
    EXPECT_TRUE(text.contains(QStringLiteral("Не удалось проверить подлинность сайта 127.0.0.1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("неизвестным центром сертификации"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("127.0.0.1 (Veltrane Test)"))) << text.toStdString();
    // The certificate is valid for two days from now, so its dates carry the current year. Looking
    // for the year alone leaves the date format free.
    EXPECT_TRUE(text.contains(QString::number(QDate::currentDate().year()))) << text.toStdString();
    // The connection is refused during the TLS handshake, so the server has not seen the path yet.
    EXPECT_TRUE(server.requestsFor("/secret").empty());
    EXPECT_EQ(form().StatusBar1->text(2), QString());
    ASSERT_NE(notice->GoOnButton, nullptr);
    // Going on is a second, deliberate step.
    EXPECT_FALSE(notice->GoOnButton->isVisible());
    notice->DetailsButton->click();
    EXPECT_TRUE(notice->GoOnButton->isVisible());
    notice->GoOnButton->click();

    // The first request for the page comes only after the second click, the counterpart of the
    // empty log above.
    ASSERT_TRUE(server.waitForRequest("/secret").has_value());
    ASSERT_TRUE(waitUntil([&] { return form().page(0)->caption() == QStringLiteral("secret"); }));
    ASSERT_TRUE(completeAt(view(0), server.url(QStringLiteral("/secret"))));
    EXPECT_EQ(view(0)->findChild<CertificateErrorPage*>(), nullptr);
    // Never secure, though shown.
    EXPECT_FALSE(view(0)->SecureConnection());
    EXPECT_EQ(form().StatusBar1->text(2), QString());
    EXPECT_NE(form().StatusBar1->toolTip(), QStringLiteral("It is a secure web page."));
}

} // namespace
