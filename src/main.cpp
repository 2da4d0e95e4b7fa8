// Start-up: the application title, the five windows, the message loop.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdio>

#include "app/app.h"
#include "app/drawn_icon_style.h"
#include "app/main_window.h"
#include "app/program_options.h"
#include "app/unanswered_launch.h"
#include "platform/desktop/app_paths.h"
#include "platform/desktop/dbus_notifications.h"
#include "platform/desktop/desktop_shell.h"
#include "platform/desktop/file_size_limit.h"
#include "platform/desktop/font_config_preload.h"
#include "platform/desktop/instance_socket.h"
#include "platform/desktop/posix_file_system.h"
#include "platform/desktop/qt_dialogs.h"
#include "platform/desktop/qt_translations.h"
#include "platform/desktop/sound_effect_player.h"
#include "platform/desktop/system_clock.h"
#include "platform/desktop/termination_signals.h"
#include "platform/engine/engine_version.h"
#include "platform/engine/web_engine_view_factory.h"
#include "platform/net/curl_url_service.h"
#include "platform/net/hand_over_url_service.h"
#include "platform/platform.h"
#include "platform/storage/engine_cookie_file.h"
#include "platform/storage/ini_file_factory.h"
#include "platform/storage/sodium_data_protection.h"
#include "platform/storage/sqlite_key_store.h"
#include "platform/storage/sqlite_unfinished_downloads.h"
#include "platform/storage/zone_map.h"

namespace {

// --version and --help print their text and end the launch; any other
// request runs the browser (or hands over to the running one).
bool answeredOnItsOwn(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QString text;
    switch (ProgramOptions::requested(arguments)) {
    case ProgramOptions::Request::Run:
        return false;
    case ProgramOptions::Request::Version:
        text = ProgramOptions::versionText({QString::fromLatin1(VELTRANE_VERSION), QString::fromLatin1(qVersion()),
                                            EngineVersion::webEngine(), EngineVersion::chromium(),
                                            EngineVersion::chromiumSecurityPatch()});
        break;
    case ProgramOptions::Request::Help:
        text = ProgramOptions::helpText();
        break;
    }
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return true;
}

// The running browser does not answer: a message box says so where one can
// be seen, standard error elsewhere.
int reportUnanswered(int argc, char** argv)
{
    if (!UnansweredLaunch::canShowMessages(QProcessEnvironment::systemEnvironment()))
        return UnansweredLaunch::report(nullptr, stderr);
    QApplication application(argc, argv);
    QApplication::setApplicationName(TForm1::ApplicationTitle);
    const QtTranslations translations(QtTranslations::installedFolder());
    QtDialogs dialogs;
    return UnansweredLaunch::report(&dialogs, stderr);
}

} // namespace

int main(int argc, char** argv)
{
    if (answeredOnItsOwn(argc, argv))
        return 0;
    // One browser per state folder: a later launch hands its page to the
    // running one and ends before the application starts (no display, no
    // window, no file of the state touched). The executable's folder is read
    // as Qt reads it, which it does only once the application exists.
    const AppPaths paths = AppPaths::fromEnvironment(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    InstanceSocket instance(InstanceSocket::userRuntimeFolder(), paths.home);
    const InstanceSocket::Start start =
        instance.start(argc > 1 ? TForm1::commandLinePage(QString::fromLocal8Bit(argv[1])) : QString());
    if (start == InstanceSocket::Start::HandedOver)
        return 0;
    if (start == InstanceSocket::Start::NoAnswer)
        return reportUnanswered(argc, argv);

    const FontConfigPreload fonts;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(TForm1::ApplicationTitle);
    QApplication::setStyle(new DrawnIconStyle);
    QApplication::setQuitOnLastWindowClosed(false);
    IgnoreFileSizeLimitSignal();
    const QtTranslations translations(QtTranslations::installedFolder());
    for (const QString& missing : translations.missing())
        qWarning("Veltrane: no Qt catalogue %s in %s", qPrintable(missing), qPrintable(QtTranslations::installedFolder()));
    if (start == InstanceSocket::Start::Unavailable || !instance.listen())
        qWarning("Veltrane: no socket at %s; this browser runs on its own", qPrintable(instance.path()));

    // The per-user folder holds the bookmarks and the sealing key: private.
    if (!QDir(paths.config).exists()) {
        QDir().mkpath(QFileInfo(paths.config).path());
        QDir().mkdir(paths.config, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    IniFileFactory inis;
    SodiumDataProtection protection(paths.config);
    QtDialogs dialogs;
    SystemClock clock;
    SqliteKeyStore keys(paths.config + QStringLiteral("/keys.db"));
    ZoneMap zones(keys);
    DesktopShell shell;
    SoundEffectPlayer wave;
    CurlUrlService urls;
    PosixFileSystem files;
    HandOverUrlService handOver(urls);
    // The window never waits long for veltrane-get holding the records: a
    // download that finds them busy ends resumable instead.
    constexpr int UnfinishedBusyLimitMs = 200;
    SqliteUnfinishedDownloads unfinished(paths.unfinishedDownloads(), UnfinishedBusyLimitMs);
    WebEngineViewFactory views(paths.data, paths.cache);
    // The engine never notifies the cookies it reloads from its file; a
    // download it hands over, or one continued after a restart, reads them there.
    const EngineCookieFile engineCookies(views.cookieFilePath());
    views.setStoredCookies([&engineCookies] { return engineCookies.read(); });
    DBusNotifications notifications;
    Platform platform{
        .views = views,
        .inis = inis,
        .protection = protection,
        .dialogs = dialogs,
        .clock = clock,
        .keys = keys,
        .zones = zones,
        .shell = shell,
        .wave = wave,
        .urls = urls,
        .files = files,
        .handOver = handOver,
        .notifications = notifications,
        .unfinished = unfinished,
    };

    int status = 0;
    {
        App app(platform, paths, QCoreApplication::arguments());
        TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::requested, &app.mainWindow(), &TForm1::Exit1Click);
        app.show();
        if (!unfinished.notice().isEmpty())
            QTimer::singleShot(0, &app.mainWindow(), [&] {
                dialogs.message(&app.mainWindow(), unfinished.notice(), Dialogs::Icon::Warning);
            });
        QObject::connect(&instance, &InstanceSocket::pageHandedOver, &app.mainWindow(), &TForm1::OpenHandedOverPage);
        instance.serve();
        status = QApplication::exec();
    }
    return status;
}
