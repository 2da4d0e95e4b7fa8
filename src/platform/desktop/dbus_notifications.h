#pragma once

#include <QHash>
#include <QObject>

#include "platform/desktop/notifications.h"

// Notifications through the freedesktop.org notification service on
// D-Bus (org.freedesktop.Notifications). A click on one (its default
// action) runs its `activated`; the calls are asynchronous, and a bus or a
// service that is missing only means that nothing is shown.
class DBusNotifications : public QObject, public Notifications {
    Q_OBJECT
public:
    // `busAddress`: the bus to use; empty for the user's session bus.
    explicit DBusNotifications(const QString& busAddress = QString(), QObject* parent = nullptr);

    void notify(const QString& title, const QString& text, std::function<void()> activated) override;

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    QString m_busName;
    QHash<uint, std::function<void()>> m_activations;  // by the service's id, until closed
};
