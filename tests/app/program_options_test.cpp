// The options a launch answers itself: which one is asked for, and the texts.
#include <gtest/gtest.h>

#include "app/program_options.h"

namespace {

// Each row is one launch, the program's name first. The first known option wins, so "--help
// --version" is Help, and an address or file before it does not hide it. Only whole spellings
// match: "--versions" and "-version" both run the browser.
TEST(ProgramOptions, TheFirstOptionAskedForIsAnsweredAndAnythingElseRunsTheBrowser)
{
    using Request = ProgramOptions::Request;
    const struct {
        QStringList arguments;
        Request request;
    } cases[] = {
        {{QStringLiteral("veltrane")}, Request::Run},
        {{QStringLiteral("veltrane"), QStringLiteral("https://example.test/")}, Request::Run},
        {{QStringLiteral("veltrane"), QStringLiteral("--version")}, Request::Version},
        {{QStringLiteral("veltrane"), QStringLiteral("-v")}, Request::Version},
        {{QStringLiteral("veltrane"), QStringLiteral("--help")}, Request::Help},
        {{QStringLiteral("veltrane"), QStringLiteral("-h")}, Request::Help},
        {{QStringLiteral("veltrane"), QStringLiteral("page.html"), QStringLiteral("--help")}, Request::Help},
        {{QStringLiteral("veltrane"), QStringLiteral("--help"), QStringLiteral("--version")}, Request::Help},
        {{QStringLiteral("veltrane"), QStringLiteral("--versions")}, Request::Run},
        {{QStringLiteral("veltrane"), QStringLiteral("-version")}, Request::Run},
        // The program's own name is no option.
        {{QStringLiteral("--version")}, Request::Run},
    };
    // The joined arguments name the failing row, as the loop has no other label.
    for (const auto& c : cases)
        EXPECT_EQ(ProgramOptions::requested(c.arguments), c.request) << c.arguments.join(u' ').toStdString();
}

TEST(ProgramOptions, TheVersionTextNamesEveryVersionOnALineOfItsOwn)
{
    // The five versions go in by position. The Qt and Qt WebEngine numbers differ in the last
    // digit, 6.8.2 and 6.8.3, and so do the two Chromium ones, so a swapped pair would show in the
    // text.
    const QString text = ProgramOptions::versionText({QStringLiteral("0.1.0"), QStringLiteral("6.8.2"),
                                                      QStringLiteral("6.8.3"), QStringLiteral("122.0.6261.171"),
                                                      QStringLiteral("133.0.6943.141")});
    EXPECT_EQ(text, QStringLiteral("Veltrane 0.1.0\n"
                                   "Qt 6.8.2, Qt WebEngine 6.8.3\n"
                                   "Chromium 122.0.6261.171 (security patches up to Chromium 133.0.6943.141)\n"));
}

TEST(ProgramOptions, TheHelpTextTellsTheArgumentsAndBothOptions)
{
    const QString text = ProgramOptions::helpText();
    // Only these parts are fixed; the wording around them may change without breaking the test.
    for (const char* part : {"Usage: veltrane [ADDRESS | FILE]", "--help", "--version", "VELTRANE_HOME", "Chromium"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(part))) << part;
    EXPECT_TRUE(text.endsWith(u'\n'));
}

} // namespace
