// Searches on the real engine against a local server standing in for each
// engine's host: the text arrives whole as its one query value.
#include <memory>

#include <QRadioButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/main_window.h"
#include "platform/engine/web_engine_view_factory.h"
#include "search/search_box.h"
#include "search/search_engines.h"
#include "settings/options_dialog.h"
#include "support/engine_test.h"
#include "support/fake_platform.h"
#include "support/local_http_server.h"

namespace {

struct EngineCase {
    const char* name;
    const char* setting;  // the host setting pointed at the server
    const char* path;
    const char* radio;    // the Settings.ini key of its radio button
    QList<std::pair<QString, QString>> expected;  // the parameters, in order; "@" stands for the text
};

// The search runs from the main window through the real engine to the server, and the request is
// checked as the server received it.
class WebSearchEngineTest : public EngineTest<::testing::TestWithParam<EngineCase>> {
protected:
    // Runs before the fixture's members are destroyed, so the App is gone while the server and the
    // fakes still exist. If a test stops before the App is made, the reset does nothing.
    void TearDown() override { app.reset(); }

    LocalHttpServer server;
    std::unique_ptr<App> app;
};

TEST_P(WebSearchEngineTest, TheTypedTextReachesTheServerWholeInItsParameter)
{
    const EngineCase& c = GetParam();
    // The server's port is known only at run time, so the host setting has to carry it.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    ASSERT_TRUE(fake.keys.writeString(KeyStore::Root::CurrentUser, SearchEngines::SettingsKey,
                                      QString::fromLatin1(c.setting), host)
                    .isOk());
    server.serve(c.path, "<html><title>results</title></html>");
    AppPaths paths;
    paths.home = folder->path();
    // The App starts with an empty tab, which gives the search a page to open in.
    QList<FakeProfileIni::Entry> settings{{"Settings", "ActionOnStart", "Создать пустую вкладку"}};
    // Exactly one radio button is stored as "1", the one of the engine under test.
    for (const char* radio : {"S1", "S2", "S3", "S4"})
        settings.append({"Settings", radio, QLatin1String(radio) == QLatin1String(c.radio) ? "1" : "0"});
    // The settings must be in place before the App is built below.
    fake.inis.seed(paths.settingsIni(), settings);
    app = std::make_unique<App>(platform, paths, QStringList{QStringLiteral("veltrane")});
    app->show();

    // "%41" must arrive as these three characters. If its percent sign were not escaped, the
    // server would read "A".
    const QString text = QStringLiteral("a & b#c+d=e %41 Привет");
    app->mainWindow().SearchEdit1->setText(text);
    app->mainWindow().TBSearchClick();
    // The real engine loads asynchronously, so the request has to be waited for.
    const auto request = server.waitForRequest(c.path);
    ASSERT_TRUE(request);
    const QUrlQuery query(QUrl(QString::fromStdString(request->target)).query());
    QList<std::pair<QString, QString>> expected = c.expected;
    // Puts the typed text where the table has "@", leaving the fixed parameters as they are.
    for (auto& item : expected)
        if (item.second == QLatin1String("@"))
            item.second = text;
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded), expected) << request->target;
    // A failed navigation would show a message, so the list must be empty.
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Engines, WebSearchEngineTest,
    ::testing::Values(EngineCase{"Google", "GoogleHost", "/search", "S1", {{"ie", "UTF-8"}, {"hl", "de"}, {"q", "@"}}},
                      EngineCase{"Yahoo", "YahooHost", "/bin/search", "S2", {{"p", "@"}}},
                      EngineCase{"Msn", "MsnHost", "/previewx.aspx", "S3",
                                 {{"q", "@"}, {"FORM", "CBPW"}, {"first", "1"}, {"noredir", "1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
