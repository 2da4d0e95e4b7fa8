#include "platform/desktop/desktop_bus.h"

QDBusConnection DesktopBus(const QString& address)
{
    if (address.isEmpty())
        return QDBusConnection::sessionBus();
    // One connection per address, shared by every service that asks for it.
    return QDBusConnection::connectToBus(address, QStringLiteral("veltrane:") + address);
}
