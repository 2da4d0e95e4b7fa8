#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

// A D-Bus session bus of the test's own, as dbus-run-session makes one: a
// dbus-daemon with the session configuration, from construction until
// destruction. Without a daemon that starts, started() is false and
// reason() says why.
class PrivateBus {
public:
    PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus();

    bool started() const { return !m_address.isEmpty(); }
    QString reason() const { return m_reason; }
    QString address() const { return m_address; }
    // A connection of its own to the bus, for a fake service to own a name on.
    QDBusConnection connect(const QString& name);
    // Stops the daemon, as a bus that hangs, and lets it go on.
    void stop();
    void resume();

private:
    QProcess m_daemon;
    QString m_address;
    QString m_reason;
    QStringList m_connections;
};
