#pragma once

#include <QHash>
#include <QList>
#include <QStringList>

#include "platform/desktop/shell.h"

// A shell that opens nothing: it records every request in order and
// answers the questions from settable values and plain rules.
class RecordingShell : public Shell {
public:
    struct Request {
        enum class Kind { Url, File, ShowInFolder } kind;
        QUrl address;  // for Url
        QString path;  // for File and ShowInFolder
    };

    QList<Request> requests() const { return m_requests; }
    // Open requests are still recorded, but report failure; a file with
    // the reason given here.
    void setFailOpen(bool fail) { m_failOpen = fail; }
    void setOpenFileError(const QString& reason) { m_openFileError = reason; }
    // Type names by lower-case extension ("txt"); other extensions are unknown.
    void setTypeName(const QString& extension, const QString& name) { m_typeNames.insert(extension, name); }
    void setTempFolder(const QString& folder) { m_tempFolder = folder; }
    void setDownloadFolder(const QString& folder) { m_downloadFolder = folder; }
    void setDefaultWebBrowser(const QString& name) { m_defaultWebBrowser = name; }
    // The handler named for a scheme; "mailto" has one until set empty.
    void setSchemeHandler(const QString& scheme, const QString& id) { m_schemeHandlers.insert(scheme, id); }

    // The answers come at once.
    bool openUrl(const QUrl& address) override;
    void openFile(const QString& path, QObject* context, std::function<void(const QString& reason)> done) override;
    void showInFolder(const QString& path, QObject* context, std::function<void(bool shown)> done) override;
    QString typeName(const QString& fileName) const override;
    // Blue for known types, grey for unknown ones.
    QIcon typeIcon(const QString& fileName) const override;
    // "<bytes> B".
    QString sizeText(qint64 bytes) const override;
    QString tempFolder() const override { return m_tempFolder; }
    QString downloadFolder() const override { return m_downloadFolder; }
    QString defaultWebBrowser() const override { return m_defaultWebBrowser; }
    void schemeHandler(const QString& scheme, QObject*, std::function<void(const QString& handler)> done) override
    {
        done(m_schemeHandlers.value(scheme));
    }

private:
    QList<Request> m_requests;
    bool m_failOpen = false;
    QString m_openFileError = QStringLiteral("Permission denied");
    QHash<QString, QString> m_typeNames;
    QString m_tempFolder = QStringLiteral("/tmp/veltrane-test/");
    QString m_downloadFolder = QStringLiteral("/home/user/Downloads/");
    QString m_defaultWebBrowser;
    QHash<QString, QString> m_schemeHandlers{{QStringLiteral("mailto"), QStringLiteral("mail.desktop")}};
};
