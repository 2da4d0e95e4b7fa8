#pragma once

#include <QPointer>
#include <QString>

#include <memory>

#include "platform/net/engine_download.h"

class QWebEngineDownloadRequest;

// An engine download accepted into a private folder of its own (mode 0700,
// a fresh name in the temporary folder), so that nobody else can read or
// replace the file while the engine writes it.
class WebEngineDownload : public EngineDownload {
    Q_OBJECT
public:
    // Accepts the request into a new private folder; inside the engine's
    // downloadRequested, where the decision must be made. Null, and the
    // request cancelled, when no folder could be made.
    static std::shared_ptr<WebEngineDownload> accept(QWebEngineDownloadRequest* request);
    ~WebEngineDownload() override;

    State state() const override;
    qint64 receivedBytes() const override;
    qint64 totalBytes() const override;
    QString path() const override;
    QString errorText() const override;
    void cancel() override;
    void discard() override;

private:
    WebEngineDownload(QWebEngineDownloadRequest* request, const QString& folder);

    QPointer<QWebEngineDownloadRequest> m_request;
    QString m_folder;
    bool m_discarded = false;
};
