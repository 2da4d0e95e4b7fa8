/*
 * Shows desktop notifications by asynchronous D-Bus calls and runs a callback when one is clicked.
 * The constructor subscribes to two signals of the service; notify() sends the call and files its
 * callback under the id in the reply. ActionInvoked looks that id up, and NotificationClosed drops
 * it.
 */
#include "platform/desktop/dbus_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "platform/desktop/desktop_bus.h"

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DBusNotifications::DBusNotifications(const QString& busAddress, QObject* parent)
    : QObject(parent), m_busName(DesktopBus(busAddress).name())
{
    QDBusConnection bus(m_busName);
    if (!bus.isConnected())
        return;
    // The string-based connect picks the slot by its argument types, so uint and QString must
    // match the signal's D-Bus signature.
    bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
}

void DBusNotifications::notify(const QString& title, const QString& text, std::function<void()> activated)
{
    QDBusConnection bus(m_busName);
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // The default action is the click on the notification itself.
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Загрузки")};
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("veltrane")}};
    // Notify's arguments go by position and D-Bus type, hence uint(0) and int(-1): 0 replaces no
    // earlier notification, -1 leaves the time on screen to the service.
    call << QStringLiteral("Veltrane") << uint(0) << QStringLiteral("veltrane") << title << text << actions << hints
         << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, activated = std::move(activated)](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                finished->deleteLater();
                if (reply.isValid() && activated)
                    m_activations.insert(reply.value(), activated);
            });
}

void DBusNotifications::actionInvoked(uint id, const QString& action)
{
    if (action != QLatin1String("default") || !m_activations.contains(id))
        return;
    // A copy, since the callback may run an event loop in which NotificationClosed removes the
    // entry.
    const std::function<void()> activated = m_activations.value(id);
    activated();
}

void DBusNotifications::notificationClosed(uint id, uint)
{
    m_activations.remove(id);
}
