#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// The freedesktop.org notification service on a test's bus: it owns
// org.freedesktop.Notifications, records every Notify call and clicks a
// notification on command. Unregisters with the object.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        uint id;
        QString application;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    // False from registered() when the name could not be owned.
    explicit FakeNotificationService(const QDBusConnection& bus);
    ~FakeNotificationService() override;

    bool registered() const { return m_registered; }
    // The user clicks the notification `id` (its default action).
    void click(uint id);

    QList<Call> calls;

public slots:
    uint Notify(const QString& application, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    QStringList GetCapabilities();

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    uint m_lastId = 0;
};
