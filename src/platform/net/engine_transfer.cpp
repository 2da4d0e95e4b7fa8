/*
 * Presents a download the engine runs itself as the callback sequence of an ordinary bind. begin()
 * asks the callback for its settings, connects the engine's signals and calls afterEngine(), the
 * step both signals also lead to. That step goes from Waiting to Streaming through respond(), then
 * opens the finished file and hands over to deliver(), which queues itself again for each block
 * until the file is read. Answers pass through check(), which turns a failure into a queued
 * stop(); stop() makes the final call, OnStopBinding.
 */
#include "platform/net/engine_transfer.h"

#include <QTimer>
#include <QUrl>

#include "platform/net/engine_download.h"

namespace {

// Counts a callback in progress for the time of one call.
struct InCallback {
    explicit InCallback(int& depth) : m_depth(depth) { ++m_depth; }
    // The count drops on every way out, so an early return in a caller cannot leave the engine's
    // signals blocked.
    ~InCallback() { --m_depth; }
    int& m_depth;
};

} // namespace

EngineTransfer::EngineTransfer(std::shared_ptr<EngineDownload> download, const QString& address,
                               const QString& fileName, BindStatusCallback* callback, QObject* parent)
    : QObject(parent), m_download(std::move(download)), m_address(address), m_fileName(fileName),
      m_callback(callback)
{
    // Deferred, so the creator has its pointer before the first callback; a timer bound to this
    // object is dropped if the object goes first.
    QTimer::singleShot(0, this, &EngineTransfer::begin);
}

EngineTransfer::~EngineTransfer()
{
    m_download->discard();
}

void EngineTransfer::Abort()
{
    if (m_released || m_stopping || m_phase == Phase::Stopped)
        return;
    m_download->cancel();
    stopSoon();
}

void EngineTransfer::Release()
{
    // Set first: when the callback releases the transfer from inside a call, check() then reports
    // true and the interrupted method returns without touching the callback again.
    m_released = true;
    disconnect(m_download.get(), nullptr, this, nullptr);
    m_file.close();
    m_download->discard();
    // Release() may run inside one of the callbacks, with this object's methods still on the
    // stack, so deletion waits for the event loop.
    deleteLater();
}

const HttpResponseHeaders* EngineTransfer::HttpInfo() const
{
    return m_hasHeaders ? &m_headers : nullptr;
}

qint64 EngineTransfer::Read(char* buffer, qint64 maximum)
{
    return m_block.read(buffer, maximum);
}

QByteArrayView EngineTransfer::Peek() const
{
    return m_block.unread();
}

void EngineTransfer::Skip(qint64 count)
{
    m_block.skip(count);
}

void EngineTransfer::begin()
{
    if (m_released || m_stopping)
        return;
    {
        InCallback scope(m_inCallback);
        int priority = 0;
        if (check(m_callback->GetPriority(priority)))
            return;
        quint32 flags = 0;
        BindInfo info;
        if (check(m_callback->GetBindInfo(flags, info)))
            return;
    }
    connect(m_download.get(), &EngineDownload::progressed, this, &EngineTransfer::engineProgressed);
    connect(m_download.get(), &EngineDownload::finished, this, &EngineTransfer::engineFinished);
    // The engine may have learned the size or ended before the signals were connected, so its
    // state is looked at once directly.
    afterEngine();
}

void EngineTransfer::respond()
{
    if (m_download->state() == EngineDownload::State::Failed) {
        stop(INET_E_DOWNLOAD_FAILURE);
        return;
    }
    // Made-up headers in the form the parser expects. A size of 0 or -1 gives no Content-Length;
    // the name "a b.txt" is written as a%20b.txt.
    m_headers.addLine("HTTP/1.1 200 OK");
    if (m_download->totalBytes() > 0)
        m_headers.addLine("Content-Length: " + QByteArray::number(m_download->totalBytes()));
    if (!m_fileName.isEmpty())
        m_headers.addLine("Content-Disposition: attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(m_fileName));
    m_headers.addLine("");
    // Set before OnStartBinding, so that HttpInfo() already answers inside that call.
    m_hasHeaders = true;
    InCallback scope(m_inCallback);
    const HResult started = m_callback->OnStartBinding(this);
    // Whatever failure OnStartBinding returns, the bind ends with E_ABORT.
    if (check(Failed(started) ? E_ABORT : S_OK))
        return;
    quint32 flags = 0;
    BindInfo info;
    if (check(m_callback->GetBindInfo(flags, info)))
        return;
    QString block;
    if (check(m_callback->BeginningTransaction(m_address, QString(), 0, block)))
        return;
    QString additional;
    const QString headers = QStringLiteral("HTTP/1.1 200 OK\r\n");
    if (check(m_callback->OnResponse(200, headers, QString(), additional)))
        return;
    m_phase = Phase::Streaming;
}

void EngineTransfer::engineProgressed()
{
    if (m_inCallback > 0 || m_released || m_stopping)
        return;
    if (m_phase == Phase::Waiting) {
        afterEngine();
        return;
    }
    if (m_phase != Phase::Streaming)
        return;
    InCallback scope(m_inCallback);
    // An unknown size (-1) is reported as 0. The result of check() needs no test here, since
    // nothing follows and a failure has already queued the stop.
    check(m_callback->OnProgress(quint64(m_download->receivedBytes()), quint64(std::max<qint64>(0, m_download->totalBytes())),
                                 BINDSTATUS_DOWNLOADINGDATA, m_address));
}

void EngineTransfer::engineFinished()
{
    // Inside a callback the end waits until it has returned.
    if (m_inCallback > 0 || m_released || m_stopping)
        return;
    afterEngine();
}

void EngineTransfer::afterEngine()
{
    if (m_phase == Phase::Waiting) {
        // The response waits for the size because its headers announce it; an engine that has
        // ended without knowing the size is let through.
        if (m_download->totalBytes() < 0 && m_download->state() == EngineDownload::State::Running)
            return;
        respond();
        if (m_released || m_stopping || m_phase != Phase::Streaming)
            return;
    }
    if (m_phase != Phase::Streaming)
        return;
    // Read only now, because the engine may have ended while respond() was running callbacks.
    switch (m_download->state()) {
    case EngineDownload::State::Running:
        return;
    case EngineDownload::State::Failed:
        stop(INET_E_DOWNLOAD_FAILURE);
        return;
    case EngineDownload::State::Finished:
        m_file.setFileName(m_download->path());
        if (!m_file.open(QIODevice::ReadOnly)) {
            stop(INET_E_DATA_NOT_AVAILABLE);
            return;
        }
        m_phase = Phase::Delivering;
        QTimer::singleShot(0, this, &EngineTransfer::deliver);
        return;
    }
}

void EngineTransfer::deliver()
{
    if (m_released || m_stopping || m_phase != Phase::Delivering)
        return;
    // Replaces the previous block, so bytes the callback left unread are lost. A file of 2.5 MiB
    // arrives as 1, 1 and 0.5 MiB; a fourth, empty read ends it.
    m_block.assign(m_file.read(BlockSize));
    const quint64 total = quint64(std::max<qint64>(0, m_download->totalBytes()));
    InCallback scope(m_inCallback);
    if (m_block.isEmpty()) {
        // An empty read means either the end or an error, and only the file's error state tells
        // them apart. An empty file comes straight here, without any OnDataAvailable.
        if (m_file.error() != QFileDevice::NoError) {
            stop(INET_E_DATA_NOT_AVAILABLE);
            return;
        }
        if (check(m_callback->OnProgress(m_delivered, m_delivered, BINDSTATUS_ENDDOWNLOADDATA, m_address)))
            return;
        stop(S_OK);
        return;
    }
    const bool first = m_delivered == 0;
    m_delivered += quint64(m_block.size());
    if (check(m_callback->OnProgress(m_delivered, total,
                                     first ? BINDSTATUS_BEGINDOWNLOADDATA : BINDSTATUS_DOWNLOADINGDATA, m_address)))
        return;
    if (check(m_callback->OnDataAvailable(first ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION,
                                          m_delivered, *this)))
        return;
    // Queued only after both callbacks have returned, so an event loop run inside them cannot
    // start the next block.
    QTimer::singleShot(0, this, &EngineTransfer::deliver);
}

bool EngineTransfer::check(HResult result)
{
    if (Failed(result)) {
        m_failure = result;
        stopSoon();
        return true;
    }
    return m_released || m_stopping;
}

void EngineTransfer::stopSoon()
{
    if (m_stopping)
        return;
    m_stopping = true;
    // The failure is looked up when the timer fires: if a callback calls Abort() and then returns
    // a failure, the bind ends with that failure instead of E_ABORT.
    QTimer::singleShot(0, this, [this] { stop(m_failure != S_OK ? m_failure : E_ABORT); });
}

void EngineTransfer::stop(HResult result)
{
    // A queued stop can arrive after a direct one; the phase lets only the first report.
    if (m_released || m_phase == Phase::Stopped)
        return;
    m_phase = Phase::Stopped;
    m_stopping = true;
    m_file.close();
    m_download->discard();
    // The bind is over: no answer can change it.
    static_cast<void>(m_callback->OnStopBinding(result, QString()));
}
