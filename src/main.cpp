// Start-up: the application title, the five windows, the message loop.
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "app/app.h"
#include "platform/desktop/app_paths.h"
#include "app/drawn_icon_style.h"
#include "app/main_window.h"
#include "platform/net/curl_url_service.h"
#include "platform/net/hand_over_url_service.h"
#include "platform/desktop/dbus_notifications.h"
#include "platform/desktop/desktop_shell.h"
#include "platform/desktop/file_size_limit.h"
#include "platform/desktop/font_config_preload.h"
#include "platform/desktop/instance_socket.h"
#include "platform/desktop/posix_file_system.h"
#include "platform/storage/ini_file_factory.h"
#include "platform/platform.h"
#include "platform/desktop/qt_dialogs.h"
#include "platform/desktop/qt_translations.h"
#include "platform/storage/sodium_data_protection.h"
#include "platform/desktop/sound_effect_player.h"
#include "platform/storage/sqlite_key_store.h"
#include "platform/desktop/system_clock.h"
#include "platform/desktop/termination_signals.h"
#include "platform/engine/web_engine_view_factory.h"
#include "platform/storage/zone_map.h"

int main(int argc, char** argv)
{
    const FontConfigPreload fonts;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrane"));
    QApplication::setStyle(new DrawnIconStyle);
    QApplication::setQuitOnLastWindowClosed(false);
    IgnoreFileSizeLimitSignal();
    const QtTranslations translations(QtTranslations::installedFolder());
    for (const QString& missing : translations.missing())
        qWarning("Veltrane: no Qt catalogue %s in %s", qPrintable(missing), qPrintable(QtTranslations::installedFolder()));

    const AppPaths paths = AppPaths::fromEnvironment(QCoreApplication::applicationDirPath());
    // One browser per state folder: a later launch hands its page to the
    // running one and ends, before it makes a window or touches a file.
    InstanceSocket instance(InstanceSocket::userRuntimeFolder(), paths.home);
    const QStringList arguments = QCoreApplication::arguments();
    switch (instance.start(arguments.size() > 1 ? TForm1::commandLinePage(arguments.at(1)) : QString())) {
    case InstanceSocket::Start::HandedOver:
        return 0;
    case InstanceSocket::Start::NoAnswer:
        qWarning("Veltrane: the running browser of %s does not answer", qPrintable(paths.home));
        return 1;
    case InstanceSocket::Start::Unavailable:
        qWarning("Veltrane: no socket in %s; this browser runs on its own", qPrintable(instance.path()));
        break;
    case InstanceSocket::Start::Listening:
        break;
    }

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
    WebEngineViewFactory views(paths.data, paths.cache);
    DBusNotifications notifications;
    Platform platform{views, inis, protection, dialogs, clock, keys, zones, shell, wave, urls, files, handOver, notifications};

    int status = 0;
    {
        App app(platform, paths, arguments);
        TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::requested, &app.mainWindow(), &TForm1::Exit1Click);
        app.show();
        QObject::connect(&instance, &InstanceSocket::pageHandedOver, &app.mainWindow(), &TForm1::OpenHandedOverPage);
        instance.serve();
        status = QApplication::exec();
    }
    return status;
}
