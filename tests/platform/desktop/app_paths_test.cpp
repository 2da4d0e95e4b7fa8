/*
 * Checks which folders AppPaths::fromEnvironment picks for settings, engine data, cache, sounds
 * and downloads, given the executable's folder and the process environment. The fixture first
 * points the XDG variables into a temporary folder and removes VELTRANE_HOME, so the user's own
 * setup does not decide the results. A test then makes the folders its layout needs, sets further
 * variables through Environment, and only after that builds the paths and compares them as
 * strings.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/desktop/app_paths.h"

namespace {

// Sets environment variables for one test and restores them afterwards.
class Environment {
public:
    // A null `value` removes the variable, while an empty but non-null one leaves it defined as
    // empty. SetUp relies on this when it passes QString() for VELTRANE_HOME.
    void set(const char* name, const QString& value)
    {
        // The old value is read before the change below; the other way round, the new value would
        // be saved as the old one.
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
        // Only the pointer is kept, so the name must outlive the Environment; the tests pass
        // string literals.
        const char* name;
        QByteArray value;
        // Tells a variable that was defined as empty from one that was not defined, which the
        // value's text alone does not show.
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
    // Declared before `env`, so it is destroyed after it: the folder still exists while the
    // variables are being put back.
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
    // No Sounds folder was made here, so this path is expected even though nothing exists at it.
    EXPECT_EQ(paths.soundsFolder(), bin + "/Data/Sounds/");
    EXPECT_EQ(paths.downloadsFolder(), bin + "/Downloads/");
    // The engine's folders follow the XDG variables even in a build folder; only the ini files,
    // sounds and downloads sit beside the executable.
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
    // The exact folder is left open: it must end in a slash and must not be the Downloads folder
    // under the configuration.
    EXPECT_TRUE(paths.downloadsFolder().endsWith(QLatin1Char('/')));
    EXPECT_NE(paths.downloadsFolder(), config + "/Downloads/");
}

TEST_F(AppPathsTest, VeltraneHomeOverridesTheExecutableFolder)
{
    const QString home = dir.filePath(QStringLiteral("state"));
    env.set("VELTRANE_HOME", home);
    // Neither `build` nor `state` is created in this test, so the expected paths must come from
    // the names alone.
    const QString bin = dir.filePath(QStringLiteral("build"));
    const AppPaths paths = AppPaths::fromEnvironment(bin);
    EXPECT_EQ(paths.windowIni(), home + "/Window.ini");
    EXPECT_EQ(paths.soundsFolder(), bin + "/Data/Sounds/");
    EXPECT_EQ(paths.downloadsFolder(), home + "/Downloads/");
}

// Another browser: none of its state is shared with the user's own.
TEST_F(AppPathsTest, VeltraneHomeHoldsTheWholeStateOfItsBrowser)
{
    const QString home = dir.filePath(QStringLiteral("state"));
    // The tail checks that the path is cleaned: `state/./` must come out as `state`, or the
    // comparison with `home` below fails.
    env.set("VELTRANE_HOME", home + QStringLiteral("/./"));
    // The state must be the same for both places of the executable, though only `usr/bin` has
    // installed sounds at `../share/veltrane/Sounds`.
    for (const QString& bin : {dir.filePath(QStringLiteral("build")), dir.filePath(QStringLiteral("usr/bin"))}) {
        SCOPED_TRACE(bin.toStdString());
        QDir().mkpath(dir.filePath(QStringLiteral("usr/share/veltrane/Sounds")));
        const AppPaths paths = AppPaths::fromEnvironment(bin);
        EXPECT_EQ(paths.home, home);
        EXPECT_EQ(paths.settingsIni(), home + "/Settings.ini");
        EXPECT_EQ(paths.config, home);  // keys.db and seal.key
        EXPECT_EQ(paths.unfinishedDownloads(), home + "/downloads.db");
        EXPECT_EQ(paths.data, home + "/Engine");
        EXPECT_EQ(paths.cache, home + "/Cache");
        EXPECT_EQ(paths.downloadsFolder(), home + "/Downloads/");
        for (const QString& folder : {paths.config, paths.data, paths.cache})
            EXPECT_FALSE(folder.startsWith(dir.filePath(QStringLiteral("config")))) << folder.toStdString();
    }
}

// The cues are the program's files: never looked for among the user's state.
TEST_F(AppPathsTest, SoundsAreBesideTheExecutableWhenThereElseTheInstalledOnes)
{
    // `sounds` is relative to the case's root. The first row has both folders and expects the one
    // beside the executable to win; the last has neither and expects that same path as the
    // fallback.
    const struct {
        const char* name;
        bool installed;     // usr/share/veltrane/Sounds beside usr/bin
        bool beside;        // usr/bin/Data/Sounds
        bool veltraneHome;  // the state in a folder of its own
        const char* sounds;
    } cases[] = {
        {"beside an installed copy", true, true, false, "usr/bin/Data/Sounds/"},
        {"installed", true, false, false, "usr/share/veltrane/Sounds/"},
        {"beside, with a state folder", false, true, true, "usr/bin/Data/Sounds/"},
        {"installed, with a state folder", true, false, true, "usr/share/veltrane/Sounds/"},
        {"none at all", false, false, true, "usr/bin/Data/Sounds/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each row, so that folders made for one case cannot be found by the next.
        QTemporaryDir root;
        const QString bin = root.filePath(QStringLiteral("usr/bin"));
        QDir().mkpath(bin);
        if (c.installed)
            QDir().mkpath(root.filePath(QStringLiteral("usr/share/veltrane/Sounds")));
        if (c.beside)
            QDir().mkpath(bin + QStringLiteral("/Data/Sounds"));
        // Ends with the row, so VELTRANE_HOME is again unset, as SetUp left it, before the next
        // case begins.
        Environment scoped;
        scoped.set("VELTRANE_HOME", c.veltraneHome ? root.filePath(QStringLiteral("state")) : QString());
        const AppPaths paths = AppPaths::fromEnvironment(bin);
        EXPECT_EQ(paths.soundsFolder(), root.filePath(QString::fromLatin1(c.sounds)));
        EXPECT_FALSE(paths.soundsFolder().startsWith(paths.config));
    }
}

} // namespace
