#pragma once

#include <QIcon>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;

// What the system needs of the desktop shell: opening addresses and files
// with the desktop's programs, file types, size texts, standard folders.
//
// What waits for another program (its answer, its exit) never blocks the
// caller: the result comes through a callback, called once, at once when it
// is known at once, else later from the event loop; never once `context`
// is destroyed.
class Shell {
public:
    virtual ~Shell() = default;

    // Hands the address to the desktop's program for its scheme ("mailto:"
    // goes to the mail program). False when the address is empty, relative
    // or invalid, or no program could be started; true means only that the
    // desktop took the request.
    [[nodiscard]] virtual bool openUrl(const QUrl& address) = 0;
    // Opens an existing local file with the desktop's program for its type.
    // `done` gets empty when the desktop took the file; else the reason:
    // the system's, when the file cannot be read or the desktop's opener
    // cannot be started, the opener's own message (or its exit status) when
    // it fails, as when no program opens the file's type.
    virtual void openFile(const QString& path, QObject* context, std::function<void(const QString& reason)> done) = 0;
    // Shows an existing local file selected in the desktop's file manager,
    // or, where none can be asked to, opens its folder with the desktop's
    // program for folders. `done` gets false when there is no such file or
    // nothing could be started.
    virtual void showInFolder(const QString& path, QObject* context, std::function<void(bool shown)> done) = 0;
    // The desktop's name for the type of files named like `fileName` (by its
    // extension; the file need not exist); empty when the type is unknown.
    virtual QString typeName(const QString& fileName) const = 0;
    // The icon of that type, a generic file icon when it is unknown; never null.
    virtual QIcon typeIcon(const QString& fileName) const = 0;
    // A byte count as the desktop shows sizes in the user's locale, with
    // three significant digits ("1,50 кБ", "15,0 МБ", "532 байты").
    virtual QString sizeText(qint64 bytes) const = 0;
    // The temporary folder, ending in "/".
    virtual QString tempFolder() const = 0;
    // The user's download folder, ending in "/". Made when it is missing
    // (the first download of a new account), with the user's usual
    // permissions.
    virtual QString downloadFolder() const = 0;
    // The name of the desktop's default web browser; empty when none is set.
    virtual QString defaultWebBrowser() const = 0;
    // The desktop's program for addresses of `scheme` ("mailto"), as the
    // desktop names it, to `done`; empty when it has none or cannot be asked.
    virtual void schemeHandler(const QString& scheme, QObject* context,
                               std::function<void(const QString& handler)> done) = 0;
};
