// The settings dialog on the real engine and the real URL service, against
// local servers: page sounds, clearing the cache, the proxy.
#include <memory>

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include "app/address_box.h"
#include "app/app.h"
#include "app/main_window.h"
#include "app/tab_page.h"
#include "downloads/binding.h"
#include "downloads/download_component.h"
#include "platform/engine/browser_view.h"
#include "platform/engine/web_engine_view.h"
#include "platform/engine/web_engine_view_factory.h"
#include "platform/platform.h"
#include "settings/options_dialog.h"
#include "settings/port_edit.h"
#include "support/engine_driver.h"
#include "support/engine_test.h"
#include "support/fake_platform.h"
#include "support/local_http_server.h"
#include "support/wait_until.h"

namespace {

// Fixture that runs the whole App on the engine platform of EngineTest, which also supplies `fake`
// and `folder`. A test registers its pages on `server`, calls start() and then waits for the load,
// because the engine works asynchronously. Until start() has run, `app` is null and none of the
// accessors below may be used.
class OptionsDialogEngineTest : public EngineTest<> {
protected:
    // Starts the program with these Settings.ini keys; the first page opens
    // `homePage`.
    void start(const QString& homePage, QList<FakeProfileIni::Entry> settings = {})
    {
        paths.home = folder->path();
        settings.append({"Settings", "HomePage", homePage});
        settings.append({"Settings", "ActionOnStart", "Запуск с домашней страницы"});
        // Seeding has to come before the App is built, since the constructor reads the stored
        // keys. The first page is opened later, by show().
        fake.inis.seed(paths.settingsIni(), settings);
        app = std::make_unique<App>(platform, paths, QStringList{QStringLiteral("veltrane")});
        app->show();
    }
    // Destroys the App and its views while the server and the base fixture's objects still exist.
    // A test that ended before start() is fine too, as resetting a null pointer does nothing.
    void TearDown() override { app.reset(); }

    TForm1& form() { return app->mainWindow(); }
    TOptionsF& options() { return app->options(); }
    BrowserView* view(int page) { return form().page(page)->Browser; }
    // The cast yields null for a view of another class and the result is used at once, so this
    // works with real engine views only.
    QWebEnginePage* enginePage(int page) { return qobject_cast<WebEngineView*>(view(page))->page(); }
    bool loaded(int page, const QString& address)
    {
        // The page count is tested first, so that view() is not asked for a page that does not
        // exist yet. An idle view alone proves nothing, because it may not have started its load;
        // hence the address must match as well.
        return form().pageCount() > page && !view(page)->Busy() && view(page)->LocationURL() == address;
    }
    // Navigates the active page in place and waits for the load to end.
    bool open(const QString& address)
    {
        // Unchecked, so that the address replaces the active page. The mute test depends on this:
        // it looks at the same view before and after a load.
        form().cbOpenNew->setChecked(false);
        form().URL->setEditText(address);
        form().go1Click();
        // Both conditions are needed: before the navigation begins the view is idle at the old
        // address, and later it may report the new address while still loading. The comparison is
        // exact, so pass the address as the engine spells it. False means the wait ran out.
        return waitUntil([&] { return form().activeView()->LocationURL() == address && !form().activeView()->Busy(); });
    }

    LocalHttpServer server;
    AppPaths paths;
    std::unique_ptr<App> app;
};

// Title and body carry the same text, so that a test can tell from LocationName() which page it
// was given.
std::string titled(const std::string& title)
{
    return "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

TEST_F(OptionsDialogEngineTest, ClearingPageSoundsMutesThePageThatPlays)
{
    // A click starts a tone that goes on until the page is left.
    server.serve("/tone", EngineDriver::bigElementPage(
                              "<button id='it' onclick=\"const c = new AudioContext(); const o = c.createOscillator();"
                              " o.connect(c.destination); o.start();\">play</button>"));
    server.serve("/quiet", titled("quiet"));
    start(server.url(QStringLiteral("/tone")));
    ASSERT_TRUE(waitUntil([&] { return loaded(0, server.url(QStringLiteral("/tone"))); }));
    ASSERT_TRUE(EngineDriver::clickElement(view(0)));
    // Waits until the engine itself reports sound, so that the mute below is tested on a page that
    // is really playing.
    ASSERT_TRUE(waitUntil([&] { return enginePage(0)->recentlyAudible(); }));
    EXPECT_FALSE(enginePage(0)->isAudioMuted());

    // The box takes effect as it changes; the dialog is not shown and OK is not pressed.
    options().CheckBox10->setChecked(false);
    EXPECT_TRUE(enginePage(0)->isAudioMuted());
    EXPECT_TRUE(view(0)->PageSoundsMuted());
    // Muted stays muted across the page's next load.
    ASSERT_TRUE(open(server.url(QStringLiteral("/quiet"))));
    EXPECT_TRUE(enginePage(0)->isAudioMuted());

    options().CheckBox10->setChecked(true);
    EXPECT_FALSE(enginePage(0)->isAudioMuted());

    // Only the active view: another page keeps its own state.
    options().CheckBox10->setChecked(false);
    // The box is still cleared when this page is created, yet the page starts audible: the box
    // commands the view that is active at that moment and is no default for later ones.
    form().CreateNewTabBrowser(server.url(QStringLiteral("/quiet")));
    EXPECT_FALSE(enginePage(1)->isAudioMuted());
    EXPECT_TRUE(enginePage(0)->isAudioMuted());
}

TEST_F(OptionsDialogEngineTest, ClearingTheCacheMakesTheNextLoadReachTheServer)
{
    server.on("/cached", [](const httplib::Request&, httplib::Response& response) {
        // One hour of freshness lets the engine show the page again without a request, so the
        // number of requests tells a cache hit from a real load.
        response.set_header("Cache-Control", "max-age=3600");
        // With the path "/" the cookie set by /cached also goes out with /other, which serves as
        // the witness for cookies.
        response.set_header("Set-Cookie", "visit=1; Max-Age=3600; Path=/");
        response.set_content(titled("cached"), "text/html");
    });
    server.serve("/other", titled("other"));
    const QString cached = server.url(QStringLiteral("/cached"));
    const QString other = server.url(QStringLiteral("/other"));
    start(cached);
    ASSERT_TRUE(waitUntil([&] { return loaded(0, cached); }));
    ASSERT_TRUE(open(other));
    // Coming back by way of /other makes this an ordinary navigation and not a reload of the page
    // already showing.
    ASSERT_TRUE(open(cached));
    EXPECT_EQ(server.requestsFor("/cached").size(), 1u) << "the second load came from the cache";
    ASSERT_EQ(server.requestsFor("/other").size(), 1u);
    EXPECT_EQ(server.requestsFor("/other").front().header("Cookie"), "visit=1");

    options().Button4->click();
    // /other has to be opened before /cached here: the answer of /cached sets the cookie again,
    // and a later request for /other would carry it.
    ASSERT_TRUE(open(other));
    ASSERT_TRUE(open(cached));
    // One request from the first load and one from the load after clearing; the visit in between
    // added none.
    ASSERT_EQ(server.requestsFor("/cached").size(), 2u);
    // The cookies went with the cache.
    EXPECT_EQ(server.requestsFor("/other").back().header("Cookie"), "");
    EXPECT_EQ(server.requestsFor("/cached").back().header("Cookie"), "");
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
}

// A proxy that serves the pages of one made-up site and files, asking for
// credentials when it has been given some.
class TestProxy {
public:
    // Without a user each request is answered. With one, a request must carry the exact Basic
    // header: user "u" and password "p" give "Basic dTpw", the base64 of "u:p". Other requests get
    // status 407 and a challenge, after which a client can repeat them with credentials.
    explicit TestProxy(std::string user = {}, std::string password = {})
    {
        const std::string expected = user.empty() ? std::string() : "Basic " + base64(user + ":" + password);
        // Makes one handler for each address. Everything is captured by value, because the
        // handlers run long after the constructor's locals are gone.
        const auto answer = [expected](const std::string& body, const std::string& type) {
            return [expected, body, type](const httplib::Request& request, httplib::Response& response) {
                if (!expected.empty() && request.get_header_value("Proxy-Authorization") != expected) {
                    response.status = 407;
                    response.set_header("Proxy-Authenticate", "Basic realm=\"test\"");
                    return;
                }
                response.set_content(body, type.c_str());
            };
        };
        // A client sends the full address in its request line to an HTTP proxy, so the handlers
        // are registered under full addresses. The made-up hosts need no name lookup.
        server.on("http://site.test/start", answer(titled("through the proxy"), "text/html"));
        server.on("http://site.test/next", answer(titled("next through the proxy"), "text/html"));
        server.on("http://files.test/file.bin", answer(std::string(5000, 'f'), "application/octet-stream"));
    }
    int port() const { return server.port(); }
    // The requests for `address` received so far, refused ones too.
    std::vector<LocalHttpServer::RecordedRequest> requestsFor(const std::string& address) const
    {
        return server.requestsFor(address);
    }

    LocalHttpServer server;

private:
    static std::string base64(const std::string& text)
    {
        return QByteArray::fromStdString(text).toBase64().toStdString();
    }
};

TEST_F(OptionsDialogEngineTest, TheStoredProxyServesTheFirstPageAndOkMakesTheNextLoadAndDownloadsUseTheNewOne)
{
    TestProxy first;
    // A name outside ASCII checks that the credentials are encoded as UTF-8. The colon may stand
    // in the password, because Basic credentials are split at the first colon.
    TestProxy second("пользователь", "pa:ss word");
    start(QStringLiteral("http://site.test/start"),
          {{"Settings", "ProxyAdress", "127.0.0.1"},
           {"Settings", "ProxyPort", QString::number(first.port())}});
    ASSERT_TRUE(waitUntil([&] { return loaded(0, QStringLiteral("http://site.test/start")); }));
    EXPECT_EQ(view(0)->LocationName(), QStringLiteral("through the proxy"));
    EXPECT_EQ(first.requestsFor("http://site.test/start").size(), 1u);

    options().show();
    options().Edit2->setText(QStringLiteral("127.0.0.1"));
    options().Edit3->setText(QString::number(second.port()));
    options().Edit4->setText(QStringLiteral("пользователь"));
    options().Edit5->setText(QStringLiteral("pa:ss word"));
    options().Button2->click();
    EXPECT_FALSE(options().isVisible());
    const ProxySettings record = view(0)->proxySettings();
    EXPECT_EQ(record.Address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(record.Port, second.port());
    EXPECT_EQ(record.UserName, QStringLiteral("пользователь"));
    EXPECT_EQ(record.Password, QStringLiteral("pa:ss word"));

    // The very next load goes through the new proxy, with the credentials.
    ASSERT_TRUE(open(QStringLiteral("http://site.test/next")));
    EXPECT_EQ(view(0)->LocationName(), QStringLiteral("next through the proxy"));
    EXPECT_TRUE(first.requestsFor("http://site.test/next").empty());
    // The list can begin with a request that was refused for lack of credentials, so the checks
    // look at the last entry and do not count.
    const auto pages = second.requestsFor("http://site.test/next");
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back().header("Proxy-Authorization"),
              "Basic " + QByteArray("пользователь:pa:ss word").toBase64().toStdString());

    // And so does a download on the URL service.
    TIEDownload downloads(fake.urls, fake.files, fake.unfinished, fake.clock, folder->path());
    downloads.DownloadMethod = TDownloadMethod::dlFile;
    downloads.DownloadDir = folder->filePath(QStringLiteral("files/"));
    std::vector<HResult> results;
    downloads.OnComplete = [&](TBSCB*, QIODevice*, HResult result) { results.push_back(result); };
    downloads.StartDownload(QStringLiteral("http://files.test/file.bin"));
    ASSERT_TRUE(waitUntil([&] { return !results.empty(); }, 20000));
    EXPECT_EQ(results.front(), S_OK);
    EXPECT_TRUE(first.requestsFor("http://files.test/file.bin").empty());
    const auto files = second.requestsFor("http://files.test/file.bin");
    ASSERT_FALSE(files.empty());
    // The download must send the same credentials as the page did, although it goes through
    // another network stack.
    EXPECT_EQ(files.back().header("Proxy-Authorization"), pages.back().header("Proxy-Authorization"));
    QFile file(folder->filePath(QStringLiteral("files/file.bin")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(5000, 'f'));
}

TEST_F(OptionsDialogEngineTest, EachOkMovesTheNextLoadToItsProxy)
{
    server.serve("/start", titled("start"));
    start(server.url(QStringLiteral("/start")));
    ASSERT_TRUE(waitUntil([&] { return loaded(0, server.url(QStringLiteral("/start"))); }));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Each round has a new proxy that is gone when the round ends, so a load still sent to an
        // earlier one could not succeed.
        TestProxy proxy;
        options().show();
        options().Edit2->setText(QStringLiteral("127.0.0.1"));
        options().Edit3->setText(QString::number(proxy.port()));
        options().Button2->click();
        // Rounds 0 and 2 open /start, rounds 1 and 3 open /next. The address thus differs from the
        // one showing, and open() cannot be satisfied by the page of the round before.
        const QString address = round % 2 ? QStringLiteral("http://site.test/next") : QStringLiteral("http://site.test/start");
        ASSERT_TRUE(open(address));
        EXPECT_EQ(proxy.requestsFor(address.toStdString()).size(), 1u);
    }
}

} // namespace
