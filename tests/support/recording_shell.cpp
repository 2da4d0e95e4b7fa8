/*
 * Puts each open request in a list first and then reports the outcome, so a callback that reads
 * requests() already finds its own.
 */
#include "support/recording_shell.h"

#include <QFileInfo>
#include <QPixmap>

bool RecordingShell::openUrl(const QUrl& address)
{
    m_requests.append(Request{Request::Kind::Url, address, QString()});
    return !m_failOpen;
}

void RecordingShell::openFile(const QString& path, QObject*, std::function<void(const QString& reason)> done)
{
    m_requests.append(Request{Request::Kind::File, QUrl(), path});
    // An empty reason means the file was opened.
    done(m_failOpen ? m_openFileError : QString());
}

void RecordingShell::showInFolder(const QString& path, QObject*, std::function<void(bool shown)> done)
{
    m_requests.append(Request{Request::Kind::ShowInFolder, QUrl(), path});
    done(!m_failOpen);
}

QString RecordingShell::typeName(const QString& fileName) const
{
    // The last extension counts, in lower case: a.tar.GZ looks up gz. One that was not set gives
    // an empty name, which typeIcon() takes as unknown.
    return m_typeNames.value(QFileInfo(fileName).suffix().toLower());
}

QIcon RecordingShell::typeIcon(const QString& fileName) const
{
    QPixmap pixmap(32, 32);
    pixmap.fill(typeName(fileName).isEmpty() ? Qt::gray : Qt::blue);
    return QIcon(pixmap);
}

QString RecordingShell::sizeText(qint64 bytes) const
{
    return QString::number(bytes) + QStringLiteral(" B");
}
