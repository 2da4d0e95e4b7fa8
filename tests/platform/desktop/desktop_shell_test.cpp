// The desktop shell's answers that do not start programs: sizes, types,
// folders and the default browser, with the XDG folders pointed at
// temporary ones.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>

#include "platform/desktop/desktop_shell.h"
#include "support/post_click.h"

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    // A variable that was not set before is removed again, not set to an empty value, because
    // programs can tell the two apart.
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value().has_value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }
    // Just the first call for a name saves the old value. A test can therefore change PATH twice
    // and still leave the one from before the test behind.
    void set(const char* name, const QString& value)
    {
        if (!m_saved.contains(name))
            m_saved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value.toUtf8());
    }

private:
    // The value from before the test by variable name; nullopt stands for a variable that was not
    // set.
    QHash<QByteArray, std::optional<QByteArray>> m_saved;
};

class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(m_old); }

private:
    // Default-constructed, so it is a copy of the default locale in force at that moment. Members
    // are initialised before the constructor body runs, so this happens before the new default is
    // set.
    QLocale m_old;
};

// Makes the parent folders and replaces a file that is already there. A failed ASSERT leaves this
// function but not the test that called it. The file is closed on return, so the shell then reads
// the whole text.
void writeFile(const QString& path, const QByteArray& text)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(DesktopShell, SizesHaveThreeSignificantDigitsInTheUsersLocale)
{
    DesktopShell shell;
    // Digits are cut off, not rounded: 1000 / 1024 = 0.976 gives 0.97, and 10239 / 1024 = 9.999
    // gives 9.99. The divisor is 1024, but the unit already changes at 1000, so that no number
    // needs four digits: 1048575 bytes are 0.99 MB, not 1023 kB.
    const struct {
        qint64 bytes;
        const char* russian;
        const char* english;
    } cases[] = {
        {0, "0 байты", "0 bytes"},
        {532, "532 байты", "532 bytes"},
        {999, "999 байты", "999 bytes"},
        {1000, "0,97 кБ", "0.97 kB"},
        {1023, "0,99 кБ", "0.99 kB"},
        {1024, "1,00 кБ", "1.00 kB"},
        {1536, "1,50 кБ", "1.50 kB"},
        {10239, "9,99 кБ", "9.99 kB"},
        {15360, "15,0 кБ", "15.0 kB"},
        {153600, "150 кБ", "150 kB"},
        {1048575, "0,99 МБ", "0.99 MB"},
        {1572864, "1,50 МБ", "1.50 MB"},
        {5000000000, "4,65 ГБ", "4.65 GB"},
        {Q_INT64_C(9223372036854775807), "7,99 EB", "7.99 EB"},
    };
    {
        // The same shell answers under both locales, so the text has to follow the default locale
        // at the time of the call. The block ends this locale before the English one is set.
        ScopedLocale russian(QLocale(QLocale::Russian, QLocale::Russia));
        for (const auto& c : cases)
            EXPECT_EQ(shell.sizeText(c.bytes), QString::fromUtf8(c.russian)) << c.bytes;
    }
    ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const auto& c : cases)
        EXPECT_EQ(shell.sizeText(c.bytes), QString::fromUtf8(c.english)) << c.bytes;
}

TEST(DesktopShell, TypesAreKnownByExtensionAndAlwaysHaveAnIcon)
{
    DesktopShell shell;
    // README has no extension and is still known, while "noextension" is not: a whole file name
    // can decide the type too.
    const struct {
        const char* fileName;
        bool known;
    } cases[] = {
        {"report.txt", true}, {"REPORT.TXT", true}, {"page.html", true},  {"setup.msi", true},
        {"a.tar.gz", true},   {"README", true},    {"data.zzqx", false}, {"noextension", false}, {"", false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.fileName);
        EXPECT_EQ(!shell.typeName(name).isEmpty(), c.known) << c.fileName;
        EXPECT_FALSE(shell.typeIcon(name).isNull()) << c.fileName;
        // An icon that is not null can still have no picture to draw, so one is asked for as well.
        EXPECT_FALSE(shell.typeIcon(name).pixmap(32, 32).isNull()) << c.fileName;
    }
    // Names are compared with each other, not with fixed words, since the wording depends on the
    // system's type database and language.
    EXPECT_EQ(shell.typeName(QStringLiteral("A.TXT")), shell.typeName(QStringLiteral("a.txt")));
    EXPECT_NE(shell.typeName(QStringLiteral("a.txt")), shell.typeName(QStringLiteral("a.html")));
}

TEST(DesktopShell, FoldersComeFromTheEnvironmentAndEndInASlash)
{
    QTemporaryDir root;
    ScopedEnvironment environment;
    environment.set("TMPDIR", root.filePath(QStringLiteral("tmp")));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("tmp"))));
    environment.set("HOME", root.path());
    environment.set("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")));
    // The value is written as a shell would read it, so $HOME has to be replaced by the folder set
    // above for the path to match.
    writeFile(root.filePath(QStringLiteral("config/user-dirs.dirs")),
              "XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n");
    DesktopShell shell;
    EXPECT_EQ(shell.tempFolder(), root.filePath(QStringLiteral("tmp/")));
    EXPECT_EQ(shell.downloadFolder(), root.filePath(QStringLiteral("Загрузки/")));
}

// A new account has no download folder yet; the save dialog needs one to show.
TEST(DesktopShell, TheDownloadFolderIsMadeWhenMissing)
{
    QTemporaryDir root;
    ScopedEnvironment environment;
    // No user-dirs.dirs is written here, so nothing names a download folder and the answer has to
    // fall back to Downloads in HOME.
    environment.set("HOME", root.path());
    environment.set("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")));
    // The mask can be read only by setting another one, so it is put back at once.
    const mode_t umask = ::umask(022);
    ::umask(umask);
    DesktopShell shell;
    EXPECT_EQ(shell.downloadFolder(), root.filePath(QStringLiteral("Downloads/")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(root.filePath(QStringLiteral("Downloads"))).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The folder gets the ordinary permissions of the user's mask, not narrower ones: a mask of
    // 022 gives 0755.
    EXPECT_EQ(info.st_mode & 0777, 0777 & ~umask);
}

// What the shell's open answers, once it does; nothing when it did not.
std::optional<QString> openReason(DesktopShell& shell, const QString& path)
{
    // The callback writes to a local variable through a reference, so the context it is tied to is
    // local as well and ends with this call.
    QObject context;
    std::optional<QString> reason;
    shell.openFile(path, &context, [&](const QString& answer) { reason = answer; });
    // The result of the wait can be dropped because the optional tells the same: nullopt after ten
    // seconds of silence, an empty string for a file that was opened. A comparison with QString()
    // therefore fails when no answer came.
    static_cast<void>(QTest::qWaitFor([&] { return reason.has_value(); }, 10000));
    return reason;
}

// The handler the shell names for a scheme, once it does.
std::optional<QString> handlerOf(DesktopShell& shell, const QString& scheme)
{
    QObject context;
    std::optional<QString> handler;
    shell.schemeHandler(scheme, &context, [&](const QString& answer) { handler = answer; });
    // Runs the event loop until the answer comes. An empty string means that the desktop named no
    // handler, nullopt that the shell did not answer in time.
    static_cast<void>(QTest::qWaitFor([&] { return handler.has_value(); }, 10000));
    return handler;
}

TEST(DesktopShell, RefusesToOpenWhatIsNoAddressOrNoFile)
{
    DesktopShell shell;
    EXPECT_FALSE(shell.openUrl(QUrl()));
    EXPECT_FALSE(shell.openUrl(QUrl(QStringLiteral("relative/page.html"))));
    // StrictMode corrects nothing, so the space in the host leaves an invalid URL. The one before
    // it is valid but relative: it has no scheme to choose a program by.
    EXPECT_FALSE(shell.openUrl(QUrl(QStringLiteral("http://exa mple.com/"), QUrl::StrictMode)));
    QTemporaryDir folder;
    EXPECT_EQ(openReason(shell, folder.filePath(QStringLiteral("missing.txt"))), qt_error_string(ENOENT));
}

// A stand-in for a desktop tool on PATH: it writes its arguments, one a
// line, to "<name>.args", runs `before` (shell commands), prints `output`
// and `errors` on its standard output and error, and exits with `exitCode`.
QString writeTool(const QString& folder, const QString& name, const QByteArray& output, int exitCode = 0,
                  const QByteArray& errors = {}, const QByteArray& before = {})
{
    // A second call with the same folder and name replaces the tool, which is how the tables below
    // change its behaviour from case to case.
    const QString path = QDir(folder).filePath(name);
    QFile tool(path);
    EXPECT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n" + before + "\nprintf '%s' '"
               + output + "'\nprintf '%s' '" + errors + "' >&2\nexit " + QByteArray::number(exitCode) + "\n");
    // Closing writes out the buffered text, and the system refuses to run a script or program that
    // is still open for writing.
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Gives the arguments of the last run. The text is empty both when the tool did not run and when
// it ran without arguments.
QString readArgs(const QString& tool)
{
    QFile file(tool + QStringLiteral(".args"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(DesktopShell, FilesGoToTheDesktopsOpenerAndAFailureCarriesTheSystemsReason)
{
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // What it writes on its standard output (and so the program it starts,
    // for as long as that runs) is thrown away, not gathered.
    const QString opener = writeTool(bin, QStringLiteral("xdg-open"), "", 0, {}, "out=$(/usr/bin/readlink /proc/$$/fd/1); printf '%s' \"$out\" > \"$0.out\"");
    const QString file = root.filePath(QStringLiteral("заметки.txt"));
    writeFile(file, "text");
    ScopedEnvironment environment;
    environment.set("PATH", bin);
    DesktopShell shell;

    EXPECT_EQ(openReason(shell, file), QString());
    EXPECT_EQ(readArgs(opener), file + QLatin1Char('\n'));
    // The tool noted where its own standard output leads. Inside $(...) the shell's $$ is still
    // the process id of the script, so the link read is the script's output and not the pipe of
    // the substitution.
    QFile output(opener + QStringLiteral(".out"));
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    EXPECT_EQ(output.readAll().trimmed(), QByteArray("/dev/null"));

    // The reason is the tool's error text without the line end. If that is blank, the exit code
    // takes its place, and if the tool could not be started, the system's error does.
    const struct {
        const char* name;
        std::function<void()> arrange;
        QString path;
        QString reason;
    } failures[] = {
        {"no such file", [] {}, root.filePath(QStringLiteral("missing.txt")), qt_error_string(ENOENT)},
        // No program for the type: xdg-open says so and fails.
        {"no program for it",
         [&] {
             writeTool(bin, QStringLiteral("xdg-open"), "", 3, "xdg-open: no method available for opening x.txt\n");
         },
         file, QStringLiteral("xdg-open: no method available for opening x.txt")},
        {"a failure without words", [&] { writeTool(bin, QStringLiteral("xdg-open"), "", 4, " \n"); }, file,
         QStringLiteral("xdg-open: код завершения 4")},
        {"no opener", [&] { environment.set("PATH", root.filePath(QStringLiteral("empty"))); }, file,
         QStringLiteral("xdg-open: ") + qt_error_string(ENOENT)},
    };
    // Each case is arranged right before it is checked, and the changes stay for the next ones.
    // The case without an opener has to be last, because it points PATH at a folder that does not
    // exist.
    for (const auto& c : failures) {
        c.arrange();
        EXPECT_EQ(openReason(shell, c.path), c.reason) << c.name;
    }
}

TEST(DesktopShell, TheHandlerOfASchemeIsWhatTheDesktopNames)
{
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ScopedEnvironment environment;
    environment.set("PATH", bin);
    DesktopShell shell;
    // The exit code counts as well as the text: "stale.desktop" printed with code 1 gives no
    // handler. Blank output is the same as none.
    const struct {
        const char* name;
        QByteArray output;
        int exitCode;
        const char* handler;
    } cases[] = {
        {"named", "thunderbird.desktop\n", 0, "thunderbird.desktop"},
        {"none", "", 0, ""},
        {"blank", " \n", 0, ""},
        {"failed", "stale.desktop\n", 1, ""},
    };
    for (const auto& c : cases) {
        const QString tool = writeTool(bin, QStringLiteral("xdg-mime"), c.output, c.exitCode);
        EXPECT_EQ(handlerOf(shell, QStringLiteral("mailto")), QString::fromUtf8(c.handler)) << c.name;
        // The shell is given the bare scheme and has to build the type x-scheme-handler/mailto
        // from it.
        EXPECT_EQ(readArgs(tool), QStringLiteral("query\ndefault\nx-scheme-handler/mailto\n")) << c.name;
    }
    // A tool that cannot be started still has to bring an answer, an empty one; silence would give
    // nullopt and fail the comparison.
    environment.set("PATH", root.filePath(QStringLiteral("empty")));
    EXPECT_EQ(handlerOf(shell, QStringLiteral("mailto")), QString()) << "no xdg-mime";
}

// A desktop that takes a second to name the handler of mail addresses.
class SlowDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString bin = m_root.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        writeTool(bin, QStringLiteral("xdg-mime"), "thunderbird.desktop\n", 0, {}, "sleep 1");
        m_environment.set("PATH", bin + QStringLiteral(":/usr/bin:/bin"));
    }

    // Members are destroyed in reverse order: the shell goes first, then the old PATH is restored,
    // and the folder with the tool is removed last.
    QTemporaryDir m_root;
    ScopedEnvironment m_environment;
    DesktopShell shell;
};

// The window answers a click meanwhile, and the answer comes when it is there.
TEST_F(SlowDesktop, TheWindowAnswersAClickWhileTheDesktopIsAskedForAHandler)
{
    QPushButton window;
    window.show();
    int clicks = 0;
    QObject::connect(&window, &QPushButton::clicked, &window, [&] { ++clicks; });
    std::optional<QString> handler;

    QElapsedTimer clock;
    // Started before the request, so that time spent inside schemeHandler() counts too. A call
    // that waited for the tool would take the full second of its sleep and miss the 50 ms below.
    clock.start();
    shell.schemeHandler(QStringLiteral("mailto"), &window, [&](const QString& answer) { handler = answer; });
    PostClick(window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, 1000));
    EXPECT_LT(clock.elapsed(), 50);
    EXPECT_FALSE(handler.has_value());
    // Must be an ASSERT, since the next line reads the value of the optional.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler.has_value(); }, 10000));
    EXPECT_EQ(*handler, QStringLiteral("thunderbird.desktop"));
}

TEST_F(SlowDesktop, NoAnswerReachesAWindowThatIsGone)
{
    int answers = 0;
    {
        // Destroyed at the end of the block, before the event loop runs again and long before the
        // tool has finished its sleep.
        QObject window;
        shell.schemeHandler(QStringLiteral("mailto"), &window, [&](const QString&) { ++answers; });
    }
    // Longer than the tool's one second, so an answer that was still delivered would be counted by
    // now.
    QTest::qWait(1500);
    EXPECT_EQ(answers, 0);
}

class DefaultBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All four places for lists and programs lie in the temporary folder, so the machine's own
        // browser settings have no say.
        environment.set("XDG_CONFIG_HOME", m_root.filePath(QStringLiteral("config")));
        environment.set("XDG_CONFIG_DIRS", m_root.filePath(QStringLiteral("etc")));
        environment.set("XDG_DATA_HOME", m_root.filePath(QStringLiteral("data")));
        environment.set("XDG_DATA_DIRS", m_root.filePath(QStringLiteral("share")));
        // Two desktop names in order of preference. In lower case they begin the names of the
        // lists read before the plain one: test-mimeapps.list, then gnome-mimeapps.list.
        environment.set("XDG_CURRENT_DESKTOP", QStringLiteral("Test:GNOME"));
        // The Name in the second group belongs to an action of the program and must not replace
        // that of the entry.
        writeFile(m_root.filePath(QStringLiteral("share/applications/web.desktop")),
                  "[Desktop Entry]\nType=Application\nName=Web Browser\nName[ru]=Веб-браузер\n"
                  "[Desktop Action New]\nName=Other\n");
        writeFile(m_root.filePath(QStringLiteral("data/applications/mine.desktop")),
                  "[Desktop Entry]\n# comment\nName = My Browser\n");
        // Without a Name, the program is called by its file name without the ending, "noname".
        writeFile(m_root.filePath(QStringLiteral("share/applications/noname.desktop")), "[Desktop Entry]\n");
    }

    QString path(const char* relative) const { return m_root.filePath(QString::fromUtf8(relative)); }

    QTemporaryDir m_root;
    ScopedEnvironment environment;
    ScopedLocale m_locale{QLocale(QLocale::English, QLocale::UnitedStates)};
    // Built before SetUp() changes the environment, so the shell has to read the variables when it
    // is asked, not when it is made.
    DesktopShell m_shell;
};

TEST_F(DefaultBrowser, IsEmptyWhenNoneIsSet)
{
    EXPECT_EQ(m_shell.defaultWebBrowser(), QString());
    writeFile(path("config/mimeapps.list"), "[Default Applications]\nx-scheme-handler/http=gone.desktop\n");
    EXPECT_EQ(m_shell.defaultWebBrowser(), QString()) << "a program that is not installed";
}

TEST_F(DefaultBrowser, IsTheFirstInstalledProgramOfTheFirstListThatNamesOne)
{
    // The files of earlier steps stay, and the steps build on each other. The list in etc goes
    // before the one in share, and its missing gone.desktop is passed over for web.desktop. An
    // added association is no default, so the third step changes nothing. The fourth replaces that
    // file's text. The gnome list names no installed program, so the search goes on to "noname",
    // until the test list, read before it, names one.
    const struct {
        const char* file;
        const char* text;
        const char* expected;
    } steps[] = {
        {"share/applications/mimeapps.list", "[Default Applications]\ntext/html=mine.desktop\n", "My Browser"},
        {"etc/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=gone.desktop;web.desktop;\n",
         "Web Browser"},
        {"config/mimeapps.list", "[Added Associations]\nx-scheme-handler/http=mine.desktop\n", "Web Browser"},
        {"config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=noname.desktop\n", "noname"},
        {"config/gnome-mimeapps.list", "[Default Applications]\nx-scheme-handler/http=../../etc/x.desktop\n",
         "noname"},
        {"config/test-mimeapps.list", "[Default Applications]\nx-scheme-handler/http=mine.desktop\n", "My Browser"},
    };
    for (const auto& step : steps) {
        writeFile(path(step.file), step.text);
        EXPECT_EQ(m_shell.defaultWebBrowser(), QString::fromUtf8(step.expected)) << step.file << ": " << step.text;
    }
}

TEST_F(DefaultBrowser, HasTheNameInTheUsersLanguage)
{
    writeFile(path("config/mimeapps.list"), "[Default Applications]\nx-scheme-handler/http=web.desktop\n");
    // Takes the place of the fixture's English locale until the test ends; the same entry gives
    // "Web Browser" under that one.
    ScopedLocale russian(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(m_shell.defaultWebBrowser(), QStringLiteral("Веб-браузер"));
}

} // namespace
