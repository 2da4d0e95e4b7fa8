#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

// The file manager's D-Bus interface (org.freedesktop.FileManager1) on a
// test's bus: records the items it is asked to show. Unregisters with the
// object.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FakeFileManager(const QDBusConnection& bus);
    ~FakeFileManager() override;

    bool registered() const { return m_registered; }

    QList<QStringList> shown;  // the addresses of each ShowItems call

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};
