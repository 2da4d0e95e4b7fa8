#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>

#include <memory>

#include "platform/net/bind_status_callback.h"
#include "platform/net/data_stream.h"
#include "platform/net/held_bytes.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/url_transfer.h"

class EngineDownload;

// A transfer of the URL service whose data the engine downloads: it reports
// the engine's progress to the status callback as any transfer does and,
// once the engine has the whole file, delivers the file's bytes, one block
// per turn of the event loop. The callback sees a response "200 OK" with the
// size and the name that the engine knows. The engine's file is discarded
// when the transfer stops. Every callback is called from the event loop.
class EngineTransfer : public QObject, public UrlTransfer, public DataStream {
    Q_OBJECT
public:
    static constexpr qint64 BlockSize = 1024 * 1024;

    EngineTransfer(std::shared_ptr<EngineDownload> download, const QString& address, const QString& fileName,
                   BindStatusCallback* callback, QObject* parent = nullptr);
    ~EngineTransfer() override;

    // UrlTransfer
    void Abort() override;
    void Release() override;
    const HttpResponseHeaders* HttpInfo() const override;
    // DataStream
    qint64 Read(char* buffer, qint64 maximum) override;
    QByteArrayView Peek() const override;
    void Skip(qint64 count) override;

private:
    enum class Phase { Waiting, Streaming, Delivering, Stopped };

    void begin();
    // Starts the response once the engine knows the size or has ended.
    void respond();
    void engineProgressed();
    void engineFinished();
    void afterEngine();
    void deliver();
    // Records a failed answer; true when the transfer must not go on
    // (failed, aborted, released).
    bool check(HResult result);
    void stop(HResult result);
    void stopSoon();

    std::shared_ptr<EngineDownload> m_download;
    QString m_address;
    QString m_fileName;
    BindStatusCallback* m_callback;
    HttpResponseHeaders m_headers;
    bool m_hasHeaders = false;
    Phase m_phase = Phase::Waiting;
    HResult m_failure = S_OK;
    bool m_released = false;
    bool m_stopping = false;
    int m_inCallback = 0;   // the callback runs (maybe a modal dialog): no other call now
    QFile m_file;
    HeldBytes m_block;
    quint64 m_delivered = 0;
};
