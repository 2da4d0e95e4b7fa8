#pragma once

#include <QObject>

#include "platform/desktop/shell.h"

class QProcess;

// The shell of a freedesktop.org desktop: QDesktopServices for addresses and
// xdg-open for files (its exit status read, its message the reason when it
// fails), the file manager's D-Bus interface
// (org.freedesktop.FileManager1) for showing a file in its folder, the
// shared MIME database and the icon theme for file types, the XDG folders
// and the mimeapps.list associations for the default browser, xdg-mime for
// the handlers of address schemes. Programs and D-Bus calls are waited for
// on the event loop, never in a call.
class DesktopShell : public Shell {
public:
    // `busAddress`: the D-Bus bus of the file manager; empty for the user's
    // session bus.
    explicit DesktopShell(const QString& busAddress = QString());

    bool openUrl(const QUrl& address) override;
    void openFile(const QString& path, QObject* context, std::function<void(const QString& reason)> done) override;
    void showInFolder(const QString& path, QObject* context, std::function<void(bool shown)> done) override;
    QString typeName(const QString& fileName) const override;
    QIcon typeIcon(const QString& fileName) const override;
    QString sizeText(qint64 bytes) const override;
    QString tempFolder() const override;
    QString downloadFolder() const override;
    QString defaultWebBrowser() const override;
    // Asks xdg-mime, which knows the desktop's own associations.
    void schemeHandler(const QString& scheme, QObject* context,
                       std::function<void(const QString& handler)> done) override;

private:
    // Whether a program's standard output is read, or thrown away (what a
    // program that xdg-open starts writes there may be endless).
    enum class Output { Read, Discarded };
    // Starts `program`, which ends by itself (or is ended at `limitMs`, when
    // not 0): `finished` gets it once it exited, with the end of its error
    // output, `failed` the reason it could not start. It is freed
    // afterwards, or with the shell.
    void run(const QString& program, const QStringList& arguments, Output output, int limitMs, QObject* context,
             std::function<void(QProcess& process, const QByteArray& errors)> finished,
             std::function<void(const QString& reason)> failed);

    QString m_busName;
    QObject m_programs;  // the programs that run
};
