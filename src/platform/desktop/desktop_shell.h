#pragma once

#include "platform/desktop/shell.h"

// The shell of a freedesktop.org desktop: QDesktopServices for addresses and
// xdg-open for files (started as QDesktopServices would, but with its
// reason when it cannot be), the file manager's D-Bus interface
// (org.freedesktop.FileManager1) for showing a file in its folder, the
// shared MIME database and the icon theme for file types, the XDG folders
// and the mimeapps.list associations for the default browser, xdg-mime for
// the handlers of address schemes.
class DesktopShell : public Shell {
public:
    // `busAddress`: the D-Bus bus of the file manager; empty for the user's
    // session bus.
    explicit DesktopShell(const QString& busAddress = QString());

    bool openUrl(const QUrl& address) override;
    QString openFile(const QString& path) override;
    bool showInFolder(const QString& path) override;
    QString typeName(const QString& fileName) const override;
    QIcon typeIcon(const QString& fileName) const override;
    QString sizeText(qint64 bytes) const override;
    QString tempFolder() const override;
    QString downloadFolder() const override;
    QString defaultWebBrowser() const override;
    // Asks xdg-mime, which knows the desktop's own associations.
    QString schemeHandler(const QString& scheme) const override;

private:
    QString m_busName;
};
