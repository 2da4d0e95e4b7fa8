#pragma once

#include <QDBusConnection>
#include <QString>

// The D-Bus connection the desktop services talk over: the user's session
// bus, or, for `address` not empty, the bus at that address (tests run a
// private one). Not connected when there is no such bus.
QDBusConnection DesktopBus(const QString& address);
