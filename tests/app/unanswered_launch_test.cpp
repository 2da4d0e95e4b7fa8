// A later launch that the running browser does not answer: what it tells
// the user, and where.
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

#include "app/unanswered_launch.h"
#include "platform/desktop/instance_socket.h"
#include "support/fake_dialogs.h"

namespace {

// Rewinding is needed because the report left the position at the end of what it wrote; the C
// library also asks for it between writing and reading on one stream.
QString readAll(std::FILE* file)
{
    std::rewind(file);
    QByteArray bytes;
    char buffer[256];
    while (const size_t count = std::fread(buffer, 1, sizeof buffer, file))
        bytes.append(buffer, qsizetype(count));
    return QString::fromLocal8Bit(bytes);
}

TEST(UnansweredLaunch, ABrowserThatNeverAnswersIsReportedInAMessageBoxAndTheLaunchEndsWithOne)
{
    QTemporaryDir runtime;
    QTemporaryDir state;
    // The first browser decided and hangs before it listens.
    InstanceSocket hung(runtime.path(), state.path());
    ASSERT_EQ(hung.start(QString()), InstanceSocket::Start::First);
    InstanceSocket later(runtime.path(), state.path());
    // The first socket has taken the role but never listens, so the later launch runs out its wait
    // and gets NoAnswer rather than becoming a second first.
    ASSERT_EQ(later.start(QStringLiteral("http://later.test/"), 200), InstanceSocket::Start::NoAnswer);

    FakeDialogs dialogs;
    std::FILE* errors = std::tmpfile();
    ASSERT_TRUE(errors);
    EXPECT_EQ(UnansweredLaunch::report(&dialogs, errors), 1);
    EXPECT_EQ(dialogs.messages, QStringList{UnansweredLaunch::Text});
    // With dialogs the message goes to the box alone; the stream stays empty.
    EXPECT_EQ(readAll(errors), QString());
    std::fclose(errors);
}

TEST(UnansweredLaunch, WithoutADisplayItIsSaidOnStandardError)
{
    std::FILE* errors = std::tmpfile();
    ASSERT_TRUE(errors);
    // No dialogs means no way to show a box, and the same text goes to the stream behind the
    // program's name.
    EXPECT_EQ(UnansweredLaunch::report(nullptr, errors), 1);
    EXPECT_EQ(readAll(errors), QStringLiteral("veltrane: ") + UnansweredLaunch::Text + u'\n');
    std::fclose(errors);
    EXPECT_TRUE(UnansweredLaunch::Text.contains(QStringLiteral("не отвечает")));
}

TEST(UnansweredLaunch, AMessageBoxIsShownOnlyWhereQtFindsADisplay)
{
    // A platform chosen in the variable decides which display counts: xcb needs DISPLAY, even when
    // a Wayland display is there, and offscreen and minimal show nothing to the user although a
    // display is set. In a list one usable entry is enough: "wayland;xcb" with only DISPLAY set
    // passes. Without a choice either display will do.
    const struct {
        const char* name;
        const char* platform;  // QT_QPA_PLATFORM; null: unset
        const char* display;
        const char* wayland;
        bool shows;
    } cases[] = {
        {"X display", nullptr, ":0", nullptr, true},
        {"Wayland display", nullptr, nullptr, "wayland-0", true},
        {"no display", nullptr, nullptr, nullptr, false},
        {"empty display", nullptr, "", nullptr, false},
        {"xcb chosen", "xcb", ":1", nullptr, true},
        {"xcb chosen without X", "xcb", nullptr, "wayland-0", false},
        {"wayland chosen with options", "wayland-egl:foo", nullptr, "wayland-0", true},
        {"a list", "wayland;xcb", ":1", nullptr, true},
        {"offscreen", "offscreen", ":0", "wayland-0", false},
        {"minimal", "minimal", ":0", nullptr, false},
    };
    for (const auto& c : cases) {
        // Starts empty, so the variables of the machine that runs the tests play no part.
        QProcessEnvironment environment;
        if (c.platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        // A null leaves the variable unset, while "" sets it to nothing, which counts as no
        // display too.
        if (c.display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        if (c.wayland)
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.wayland));
        EXPECT_EQ(UnansweredLaunch::canShowMessages(environment), c.shows) << c.name;
    }
}

} // namespace
