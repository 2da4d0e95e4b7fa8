#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/desktop/app_paths.h"

namespace {

// Sets environment variables for one test and restores them afterwards.
class Environment {
public:
    void set(const char* name, const QString& value)
    {
        m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    ~Environment()
    {
        for (const Saved& saved : m_saved) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> m_saved;
};

class AppPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.set("VELTRANE_HOME", QString());
        env.set("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")));
        env.set("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")));
        env.set("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")));
    }
    QTemporaryDir dir;
    Environment env;
};

TEST_F(AppPathsTest, BuildFolderKeepsEverythingNextToTheExecutable)
{
    const QString bin = dir.filePath(QStringLiteral("build"));
    QDir().mkpath(bin);
    const AppPaths paths = AppPaths::fromEnvironment(bin);
    EXPECT_EQ(paths.windowIni(), bin + "/Window.ini");
    EXPECT_EQ(paths.settingsIni(), bin + "/Settings.ini");
    EXPECT_EQ(paths.soundsFolder(), bin + "/Data/Sounds/");
    EXPECT_EQ(paths.downloadsFolder(), bin + "/Downloads/");
    EXPECT_EQ(paths.config, dir.filePath(QStringLiteral("config/veltrane")));
    EXPECT_EQ(paths.data, dir.filePath(QStringLiteral("data/veltrane")));
    EXPECT_EQ(paths.cache, dir.filePath(QStringLiteral("cache/veltrane")));
}

TEST_F(AppPathsTest, InstalledCopyUsesTheUserFoldersAndTheInstalledSounds)
{
    const QString bin = dir.filePath(QStringLiteral("usr/bin"));
    QDir().mkpath(bin);
    QDir().mkpath(dir.filePath(QStringLiteral("usr/share/veltrane/Sounds")));
    env.set("XDG_DOWNLOAD_DIR", dir.filePath(QStringLiteral("Загрузки")));
    const AppPaths paths = AppPaths::fromEnvironment(bin);
    const QString config = dir.filePath(QStringLiteral("config/veltrane"));
    EXPECT_EQ(paths.windowIni(), config + "/Window.ini");
    EXPECT_EQ(paths.settingsIni(), config + "/Settings.ini");
    EXPECT_EQ(paths.soundsFolder(), dir.filePath(QStringLiteral("usr/share/veltrane/Sounds/")));
    EXPECT_TRUE(paths.downloadsFolder().endsWith(QLatin1Char('/')));
    EXPECT_NE(paths.downloadsFolder(), config + "/Downloads/");
}

TEST_F(AppPathsTest, VeltraneHomeOverridesTheExecutableFolder)
{
    const QString home = dir.filePath(QStringLiteral("state"));
    env.set("VELTRANE_HOME", home);
    const QString bin = dir.filePath(QStringLiteral("build"));
    const AppPaths paths = AppPaths::fromEnvironment(bin);
    EXPECT_EQ(paths.windowIni(), home + "/Window.ini");
    EXPECT_EQ(paths.soundsFolder(), bin + "/Data/Sounds/");
    EXPECT_EQ(paths.downloadsFolder(), home + "/Downloads/");
}

} // namespace
