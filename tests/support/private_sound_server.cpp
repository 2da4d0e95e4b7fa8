/*
 * Starts a PulseAudio daemon in a temporary folder and points this program's sound clients at its
 * socket through environment variables. The constructor sets m_reason on each failure and returns
 * before those variables are changed, so an empty reason means the socket was there.
 * forThisProgram() creates the one shared instance when first asked, and readyForThisProgram()
 * turns its state into a test result.
 */
#include "support/private_sound_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

PrivateSoundServer::PrivateSoundServer()
{
    if (!m_folder.isValid()) {
        m_reason = QStringLiteral("no folder for the sound server: ") + m_folder.errorString();
        return;
    }
    const QString socket = m_folder.filePath(QStringLiteral("native"));
    // Everything the daemon reads or writes is in its own folder, never in
    // the user's home or runtime folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
        environment.insert(QString::fromLatin1(name), m_folder.path());
    // Inherited values could lead the daemon to the user's display, session bus or sound server.
    for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER"})
        environment.remove(QString::fromLatin1(name));
    m_daemon.setProcessEnvironment(environment);
    // The daemon logs to stderr; with the channels merged, readAll() below can put that log into
    // the reason.
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    // With -n no default script is loaded, so the modules named here are the ones it starts with;
    // an idle time of -1 keeps it running while no client is connected.
    m_daemon.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                    QStringLiteral("--load=module-null-sink"),
                    QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    if (!m_daemon.waitForStarted(5000)) {
        m_reason = QStringLiteral("pulseaudio cannot be started: ") + m_daemon.errorString();
        return;
    }
    // The socket appears once the null sink before it is loaded.
    const QDeadlineTimer deadline(10000);
    while (!QFileInfo(socket).exists() && m_daemon.state() == QProcess::Running && !deadline.hasExpired())
        QThread::msleep(20);
    if (!QFileInfo(socket).exists()) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
        m_reason = QStringLiteral("pulseaudio opened no socket: ") + QString::fromLocal8Bit(m_daemon.readAll());
        return;
    }
    qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
    // The client side reads no cookie or configuration of the user's either.
    qputenv("PULSE_COOKIE", m_folder.filePath(QStringLiteral("cookie")).toLocal8Bit());
    qputenv("PULSE_CLIENTCONFIG", m_folder.filePath(QStringLiteral("client.conf")).toLocal8Bit());
}

PrivateSoundServer::~PrivateSoundServer()
{
    // The daemon ends here, before the members are destroyed and QTemporaryDir removes the folder
    // it works in.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

PrivateSoundServer& PrivateSoundServer::forThisProgram()
{
    // A server that failed to start is kept too, so later calls give the same reason without
    // another attempt.
    static PrivateSoundServer* server = nullptr;
    if (!server) {
        server = new PrivateSoundServer;
        // Ended with the application, while Qt can still end a process.
        qAddPostRoutine([] {
            delete server;
            server = nullptr;
        });
    }
    return *server;
}

::testing::AssertionResult PrivateSoundServer::readyForThisProgram()
{
    const PrivateSoundServer& server = forThisProgram();
    if (server.started())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << server.reason().toStdString();
}
