/*
 * Runs a dbus-daemon as a child process and reads the bus address from its standard output. That
 * address decides whether the bus counts as started, and connect() uses it both to reach the bus
 * and to name the connection.
 */
#include "support/private_bus.h"

#include <signal.h>

PrivateBus::PrivateBus()
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000)) {
        m_reason = QStringLiteral("dbus-daemon cannot be started: ") + m_daemon.errorString();
        return;
    }
    // Goes on until a whole line is there, or until the daemon ends or prints nothing for 5
    // seconds.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (address.isEmpty()) {
        m_reason = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
        return;
    }
    m_address = address;
}

PrivateBus::~PrivateBus()
{
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // A daemon still held by stop() cannot act on the request to terminate, so it is killed
        // after 5 seconds.
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::connect(const QString& name)
{
    // Named after the bus too: a connection of the same name to an earlier
    // bus would be handed back otherwise.
    const QString unique = name + u'@' + m_address;
    m_connections.append(unique);
    return QDBusConnection::connectToBus(m_address, unique);
}

void PrivateBus::stop()
{
    ::kill(pid_t(m_daemon.processId()), SIGSTOP);
}

void PrivateBus::resume()
{
    ::kill(pid_t(m_daemon.processId()), SIGCONT);
}
