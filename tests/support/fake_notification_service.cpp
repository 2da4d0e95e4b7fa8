/*
 * Claims the notification service's name and object path on a bus, gives each Notify call an id
 * and stores it, and answers a test's click() with an ActionInvoked signal.
 */
#include "support/fake_notification_service.h"

#include <QDBusMessage>

namespace {

const QString Name = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

FakeNotificationService::FakeNotificationService(const QDBusConnection& bus) : m_bus(bus)
{
    m_registered = m_bus.isConnected() && m_bus.registerObject(Path, this, QDBusConnection::ExportAllSlots)
                   && m_bus.registerService(Name);
}

FakeNotificationService::~FakeNotificationService()
{
    m_bus.unregisterService(Name);
    m_bus.unregisterObject(Path);
}

void FakeNotificationService::click(uint id)
{
    QDBusMessage signal = QDBusMessage::createSignal(Path, Name, QStringLiteral("ActionInvoked"));
    // "default" is the action key that the notification specification reserves for a click on the
    // notification itself.
    signal << id << QStringLiteral("default");
    m_bus.send(signal);
}

uint FakeNotificationService::Notify(const QString& application, uint, const QString& icon, const QString& summary,
                                     const QString& body, const QStringList& actions, const QVariantMap& hints, int)
{
    // Counting up first makes the first id 1, as the specification rules out 0. The id to replace
    // is ignored, so a replacement is stored as a further call with its own id.
    calls.append({++m_lastId, application, icon, summary, body, actions, hints});
    return m_lastId;
}

QStringList FakeNotificationService::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body")};
}
