#pragma once

#include "platform/desktop/shell.h"

// The shell of a freedesktop.org desktop: QDesktopServices (xdg-open) for
// opening, the file manager's D-Bus interface (org.freedesktop.FileManager1)
// for showing a file in its folder, the shared MIME database and the icon
// theme for file types, the XDG folders and the mimeapps.list associations
// for the default browser.
class DesktopShell : public Shell {
public:
    // `busAddress`: the D-Bus bus of the file manager; empty for the user's
    // session bus.
    explicit DesktopShell(const QString& busAddress = QString());

    bool openUrl(const QUrl& address) override;
    bool openFile(const QString& path) override;
    bool showInFolder(const QString& path) override;
    QString typeName(const QString& fileName) const override;
    QIcon typeIcon(const QString& fileName) const override;
    QString sizeText(qint64 bytes) const override;
    QString tempFolder() const override;
    QString downloadFolder() const override;
    QString defaultWebBrowser() const override;

private:
    QString m_busName;
};
