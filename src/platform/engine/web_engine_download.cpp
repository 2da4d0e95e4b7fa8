/*
 * Wraps an engine download request and gives it a folder that lives as long as the wrapper.
 * accept() makes the folder, points the request at it and starts the download; the request's
 * signals are then passed on as progressed() and finished(). The request is held by a QPointer, so
 * each query first checks whether it still exists. discard(), also run by the destructor, ends the
 * download and deletes the folder.
 */
#include "platform/engine/web_engine_download.h"

#include <QDir>
#include <QWebEngineDownloadRequest>

#include "platform/desktop/private_folder.h"

namespace {

// A fixed name is enough because each download has a folder to itself.
const QString FileName = QStringLiteral("download");

} // namespace

std::shared_ptr<WebEngineDownload> WebEngineDownload::accept(QWebEngineDownloadRequest* request)
{
    const QString folder = NewPrivateFolder(QDir::tempPath(), QStringLiteral("veltrane-engine-"));
    if (folder.isEmpty()) {
        request->cancel();
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<WebEngineDownload> download(new WebEngineDownload(request, folder));
    // Folder and name must be set before accept(), since Qt ignores changes to them afterwards.
    request->setDownloadDirectory(download->m_folder);
    request->setDownloadFileName(FileName);
    request->accept();
    return download;
}

WebEngineDownload::WebEngineDownload(QWebEngineDownloadRequest* request, const QString& folder)
    : m_request(request), m_folder(folder)
{
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, &EngineDownload::progressed);
    connect(request, &QWebEngineDownloadRequest::totalBytesChanged, this, &EngineDownload::progressed);
    connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this, [this] {
        if (m_request && m_request->isFinished())
            emit finished();
    });
}

WebEngineDownload::~WebEngineDownload()
{
    // Deletes the file even after a completed download, so whoever needs it must copy or move it
    // before the last shared pointer goes.
    discard();
}

EngineDownload::State WebEngineDownload::state() const
{
    // A request that no longer exists counts as failed, even if it had completed before.
    if (!m_request || m_discarded)
        return State::Failed;
    switch (m_request->state()) {
    case QWebEngineDownloadRequest::DownloadCompleted:
        return State::Finished;
    case QWebEngineDownloadRequest::DownloadCancelled:
    case QWebEngineDownloadRequest::DownloadInterrupted:
        return State::Failed;
    default:
        return State::Running;
    }
}

qint64 WebEngineDownload::receivedBytes() const
{
    return m_request ? m_request->receivedBytes() : 0;
}

qint64 WebEngineDownload::totalBytes() const
{
    // -1 stands for an unknown size, as in Qt's own totalBytes().
    return m_request ? m_request->totalBytes() : -1;
}

QString WebEngineDownload::path() const
{
    return QDir(m_folder).filePath(FileName);
}

QString WebEngineDownload::errorText() const
{
    // Just an interruption has a text; a cancelled download reports Failed with an empty one.
    return m_request && m_request->state() == QWebEngineDownloadRequest::DownloadInterrupted
               ? m_request->interruptReasonString()
               : QString();
}

void WebEngineDownload::cancel()
{
    if (m_request && !m_request->isFinished())
        m_request->cancel();
}

void WebEngineDownload::discard()
{
    if (m_discarded)
        return;
    // Set before anything else, so state() reports Failed from here on and a second call, such as
    // the destructor's, does nothing.
    m_discarded = true;
    if (m_request) {
        // Disconnected before the cancel, which would otherwise emit finished() from a discarded
        // download, possibly during destruction.
        disconnect(m_request, nullptr, this, nullptr);
        if (!m_request->isFinished())
            m_request->cancel();
    }
    // The folder is this download's alone: everything in it goes.
    QDir(m_folder).removeRecursively();
}
