// The five windows: App is their one owner, and shutdown destroys them in
// the reverse order of their creation.
#include <memory>

#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>

#include "about/about_dialog.h"
#include "app/app.h"
#include "app/main_window.h"
#include "downloads/download_form.h"
#include "downloads/download_request.h"
#include "settings/options_dialog.h"
#include "support/fake_platform.h"

namespace {

// The INI files in the order they are opened.
class OpenOrder : public FakeProfileIniFactory {
public:
    // Notes just the file name, so the expected lists do not depend on the home directory, then
    // lets the fake factory do the opening.
    std::unique_ptr<ProfileIni> open(const QString& path) override
    {
        opened << QFileInfo(path).fileName();
        return FakeProfileIniFactory::open(path);
    }

    QStringList opened;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.inis.seed(QStringLiteral("/fake/home/Settings.ini"),
                       {{"Settings", "ActionOnStart", QStringLiteral("Создать пустую вкладку")}});
        AppPaths paths;
        paths.home = QStringLiteral("/fake/home");
        app = std::make_unique<App>(platform, paths, QStringList{QStringLiteral("veltrane")});
    }

    // The order of these members matters: `platform` is built from `fake` and `inis`, and `app`,
    // declared last, is destroyed first, while what it was built on still exists.
    FakePlatform fake;
    OpenOrder inis;
    Platform platform = fake.with({.inis = &inis});
    std::unique_ptr<App> app;
};

// A Qt parent deletes its children itself, which would give a window a second owner beside App and
// upset the order of destruction.
TEST_F(AppTest, NoWindowHasAQtParent)
{
    const struct {
        const char* name;
        QWidget* window;
    } windows[] = {
        {"TForm1", &app->mainWindow()},          {"TDownloadForm", &app->downloadForm()},
        {"TDownloadRequest", &app->downloadRequest()}, {"TAboutF", &app->about()},
        {"TOptionsF", &app->options()},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.window->parent(), nullptr);
        EXPECT_TRUE(w.window->isWindow());
    }
}

TEST_F(AppTest, CreationReadsWindowIniFirstAndShutdownWritesSettingsIniFirst)
{
    app->show();
    EXPECT_EQ(inis.opened, (QStringList{"Window.ini", "Settings.ini"}));
    // Emptied so that the second comparison sees just what the shutdown opens.
    inis.opened.clear();
    // Destroying App is the shutdown; `inis` outlives it and records the files it opens.
    app.reset();
    EXPECT_EQ(inis.opened, (QStringList{"Settings.ini", "Window.ini"}));
}

} // namespace
