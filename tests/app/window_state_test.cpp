/*
 * Checks that the main window's state passes through its ini file unchanged, on a fake ini
 * factory. Loading from a file that does not exist gives the defaults, with the caller's address
 * as the last page. Saving writes the keys in a fixed order, and loading them gives the same state
 * back.
 */
#include <gtest/gtest.h>

#include "app/window_state.h"
#include "support/fake_profile_ini_factory.h"

namespace {

using Entry = FakeProfileIni::Entry;

const QString Path = QStringLiteral("/fake/home/Window.ini");

TEST(WindowStateTest, AMissingFileGivesTheDefaults)
{
    FakeProfileIniFactory inis;
    const WindowState state = WindowState::load(inis, Path, QStringLiteral("http://start.test/"));

    EXPECT_EQ(state.bounds, QRect(262, 234, 870, 640));
    EXPECT_TRUE(state.newWindow);
    EXPECT_FALSE(state.offline);
    EXPECT_EQ(state.last, QStringLiteral("http://start.test/"));
    EXPECT_TRUE(state.statusBar);
    EXPECT_TRUE(state.navigationBar);
    EXPECT_FALSE(state.linksBar);
}

TEST(WindowStateTest, SavedStateIsLoadedBackWithEveryKeyInTheFilesOrder)
{
    FakeProfileIniFactory inis;
    WindowState state;
    // Every value set here differs from its default, so a key lost on the way would show after
    // loading.
    state.bounds = QRect(10, 20, 300, 400);
    state.newWindow = false;
    state.offline = true;
    state.last = QStringLiteral("http://last.test/");
    state.statusBar = false;
    state.navigationBar = false;
    state.linksBar = true;
    ASSERT_TRUE(state.save(inis, Path));

    QStringList keys;
    for (const Entry& entry : inis.disk(Path).saved)
        keys << entry.key;
    EXPECT_EQ(keys, QStringList({"Left", "Width", "Top", "Height", "NewWindow", "Offline", "Last", "PStatus",
                                 "PNavigation", "PLinks"}));
    // An empty fallback address: the last page can come only from the file.
    const WindowState loaded = WindowState::load(inis, Path, QString());
    EXPECT_EQ(loaded.bounds, state.bounds);
    EXPECT_FALSE(loaded.newWindow);
    EXPECT_TRUE(loaded.offline);
    EXPECT_EQ(loaded.last, state.last);
    EXPECT_FALSE(loaded.statusBar);
    EXPECT_FALSE(loaded.navigationBar);
    EXPECT_TRUE(loaded.linksBar);
}

} // namespace
