#include "downloads/binding.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>

#include "downloads/download_component.h"
#include "downloads/download_job.h"
#include "downloads/download_statistics.h"
#include "downloads/download_texts.h"
#include "downloads/recorded_ranges.h"
#include "downloads/safe_file_name.h"
#include "platform/desktop/clock.h"
#include "platform/desktop/file_system.h"
#include "platform/net/bind_context.h"
#include "platform/net/content_disposition.h"
#include "platform/net/data_stream.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/url_service.h"
#include "platform/net/url_transfer.h"

namespace {

const QString Zero = QStringLiteral("0");
// Slower than this over a whole period of the time-out is no download.
constexpr quint64 MinBytesPerSecond = 1024;

// Smaller downloads are not worth more connections.
constexpr quint64 MinSegmentedSize = 4 * 1024 * 1024;

// How often a job's record follows its ranges: a kill loses at most this
// much of the transfer, and the store is not written for every block.
constexpr qint64 RangesRecordPeriodMs = 1000;

// The lines of a request header block that go with every request of the
// download: all but its range.
QStringList sessionLines(const QString& block)
{
    QStringList lines;
    for (const QString& line : block.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("Range:"), Qt::CaseInsensitive)
            && !line.startsWith(QLatin1String("If-Range:"), Qt::CaseInsensitive))
            lines.append(line);
    }
    return lines;
}

} // namespace

// Marks the binding as inside one of its callbacks, where the component's
// handlers (and their modal dialogs) run.
struct TBSCB::CallbackScope {
    explicit CallbackScope(TBSCB& binding)
        : m_binding(binding)
    {
        ++m_binding.m_callbackDepth;
    }
    ~CallbackScope() { --m_binding.m_callbackDepth; }
    TBSCB& m_binding;
};

TBSCB::TBSCB(const TInfo& info, std::shared_ptr<BindContext> bindContext, const Moniker& moniker)
    : TInfo(info)
    , m_clock(Owner->clock())
    , m_bindContext(std::move(bindContext))
    , m_moniker(moniker)
    , m_file(Owner->fileSystem(), Owner->fileWriter())
    , m_claim(Owner->fileSystem(), Owner->unfinishedDownloads())
{
    ResetBinding();
    State = CreatedState;
    m_startTime = Now();
    m_timeoutTimer.setInterval(TimeOut > 0 ? TimeOut : Owner->StallTimeOut);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &TBSCB::TimeoutTick);
    if (m_timeoutTimer.interval() > 0)
        m_timeoutTimer.start();
    TimedOut = false;
    m_locale = QLocale();
    // Address is for showing: the user name and password in the address go
    // to the server only.
    Address = m_moniker.address.toString(QUrl::RemoveUserInfo);
    m_origin = m_moniker.address;
    SplitAddress();
    SetFileName(UrlFileName);
    // The link's own name for the file comes before the address's; the
    // answer's Content-Disposition still comes before both.
    if (!m_moniker.downloadName.isEmpty())
        SetFileName(m_moniker.downloadName);
    ReportStatus(0, true, QStringLiteral("Подготавливается..."), QString(), QString(), QString(), QString(),
                 QStringLiteral("Подготовка..."));
    if (!IsCancelled())
        StartBinding();
}

TBSCB::~TBSCB()
{
    // Ended with the program: what reached the file stays to be resumed.
    if (m_job && m_job->running()) {
        m_job->abort();
        KeepRanges();
    }
    m_job.reset();
    m_file.abandon();
    m_claim.end(TargetClaim::End::Interrupted);
    ResetBinding();
    // The context must not keep pointing at a binding that is gone.
    if (m_bindContext && m_bindContext->bindStatusCallback() == this)
        HandBackCallback();
}

void TBSCB::NoticeCancel()
{
    // Not at once: the binding notices at its next callback, or from the loop.
    QTimer::singleShot(0, this, [this] {
        if (!m_stopped && m_callbackDepth == 0 && (m_transfer || (m_job && m_job->running())))
            IsCancelled();
    });
}

void TBSCB::Interrupt()
{
    m_interrupted = true;
    NoticeCancel();
}

QString TBSCB::FullPath() const
{
    // A name from any source stays inside the folder.
    return TargetFolder() + SafeFileName(FileName);
}

bool TBSCB::IsOwnFile(const QString& path) const
{
    return (m_claim.kind() != TargetClaim::Kind::None && path == m_claim.path())
        || m_claim.partialAt(path, Address).has_value();
}

bool TBSCB::IsHeldByAnother(const QString& path) const
{
    const bool claimed = m_claim.kind() != TargetClaim::Kind::None && path == m_claim.path();
    return !claimed && TargetClaim::isHeld(Owner->fileSystem(), path);
}

bool TBSCB::Stopped() const
{
    return m_stopped;
}

// ---- internal operations ----

void TBSCB::SetFileName(const QString& name)
{
    QString safe;
    if (!name.isEmpty()) {
        safe = SafeFileName(name);
        // Nothing usable is left of a hostile name: keep the one we have.
        if (safe.isEmpty())
            return;
    }
    if (safe == FileName)
        return;
    FileName = safe;
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    FileExt = dot < 0 ? QString() : safe.mid(dot + 1);
}

bool TBSCB::IsCancelled()
{
    if (!Owner->CancelAllRequested() && !m_interrupted && State != CancelRequestedState)
        return false;
    if (m_transfer)
        m_transfer->Abort();
    if (m_job && m_job->running()) {
        m_job->abort();
        // Without its first connection nothing else reports the stop.
        if (!m_transfer)
            QTimer::singleShot(0, this, [this] {
                if (!m_stopped)
                    Finish(E_ABORT, QString());
            });
    }
    ReportStatus(E_ABORT, false, QStringLiteral("Отменено"), Zero, Zero, Zero, Zero, QStringLiteral("Отменено"));
    return true;
}

void TBSCB::ReportStatus(HResult code, bool busy, const QString& status, const QString& downloaded,
                         const QString& elapsedTime, const QString& speed, const QString& remainingTime,
                         const QString& statusText)
{
    CallbackScope scope(*this);
    Owner->setDownloadBusy(busy);
    if (code >= 0 && code <= 98 && Owner->OnStatusText)
        Owner->OnStatusText(this, BindStatusText(quint32(code)));
    if ((code == 0 || (code >= 100 && code <= 505)) && Owner->OnRespondText)
        Owner->OnRespondText(this, HttpStatusText(code));
    if (code < -10000 || code > 12000) {
        if (Owner->OnErrorText)
            Owner->OnErrorText(this, ErrorText(code));
        if (Owner->OnRespondText)
            Owner->OnRespondText(this, QString());
        if (Owner->OnStatusText)
            Owner->OnStatusText(this, QStringLiteral("Ошибка загрузки"));
    }
    if (Owner->OnProgress)
        Owner->OnProgress(this, 0, 0, quint32(code), statusText, downloaded, elapsedTime, speed, remainingTime,
                          status);
}

void TBSCB::ReportFailureRow(HResult code, const QString& status, const QString& statusText)
{
    ReportStatus(code, false, status, Zero, Zero, Zero, Zero, statusText);
}

void TBSCB::StartBinding()
{
    BindStatusCallback* previous = nullptr;
    if (Failed(m_bindContext->RegisterBindStatusCallback(this, &previous)) && previous) {
        // Take-over: the browser's own callback steps aside until the end.
        m_bindContext->RevokeBindStatusCallback();
        if (Succeeded(m_bindContext->RegisterBindStatusCallback(this, nullptr)))
            m_previousCallback = previous;
    }
    UrlTransfer* transfer = nullptr;
    const HResult result = Owner->urlService().BindToStorage(m_moniker, m_bindContext, &transfer);
    if (result == S_OK || result == MK_S_ASYNCHRONOUS) {
        m_transfer = transfer;
        return;
    }
    m_stopped = true;
    if (m_previousCallback)
        HandBackCallback();
    CallbackScope scope(*this);
    if (Owner->OnComplete)
        Owner->OnComplete(this, nullptr, result);
}

void TBSCB::HandBackCallback()
{
    m_bindContext->RevokeBindStatusCallback();
    // The slot was just emptied, so registering cannot fail.
    if (m_previousCallback)
        static_cast<void>(m_bindContext->RegisterBindStatusCallback(m_previousCallback, nullptr));
    m_previousCallback = nullptr;
}

void TBSCB::ResetBinding()
{
    if (m_transfer) {
        m_transfer->Release();
        m_transfer = nullptr;
    }
    BytesRead = 0;
    m_dataStartTime.reset();
}

void TBSCB::SplitAddress()
{
    const QUrl url = m_moniker.address;
    if (Address.isEmpty() || !url.isValid())
        return;
    SourceHost = url.host();
    UrlFileName = AddressFileName(url);
}

QString TBSCB::AddressFileName(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    return path.contains(QLatin1Char('.')) ? path.mid(path.lastIndexOf(QLatin1Char('/')) + 1) : QString();
}

void TBSCB::ParseContentDisposition()
{
    const HttpResponseHeaders* headers = m_transfer ? m_transfer->HttpInfo() : nullptr;
    if (!headers)
        return;
    const auto value = headers->value("Content-Disposition");
    if (!value)
        return;
    if (const auto name = ContentDispositionFileName(*value))
        SetFileName(*name);
}

std::optional<qint64> TBSCB::QueryContentLength() const
{
    const HttpResponseHeaders* headers = m_transfer ? m_transfer->HttpInfo() : nullptr;
    if (!headers)
        return std::nullopt;
    return headers->contentLength();
}

QString TBSCB::TargetFolder() const
{
    QString folder = DownloadFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool TBSCB::Resumable() const
{
    return m_moniker.repeatable && !m_moniker.engineDownload && BindVerb == BINDVERB_GET;
}

HResult TBSCB::ClaimTarget(TargetClaim::Folder folder)
{
    QString name = SafeFileName(FileName);
    const HResult claimed = m_claim.claim(TargetFolder(), name, Address, ReplacePath, folder);
    if (Failed(claimed))
        return claimed;
    SetFileName(name);
    if (m_claim.kind() == TargetClaim::Kind::Reserved)
        StoreRecord();
    if (!m_claim.removedSpoiled().isEmpty()) {
        const QString text = QStringLiteral("Испорченный недокачанный файл «%1» удалён: загрузка начата заново")
                                 .arg(QFileInfo(m_claim.removedSpoiled()).fileName());
        ReportStatus(0, true, text, QString(), QString(), QString(), QString(), text);
    }
    return S_OK;
}

void TBSCB::FollowTarget()
{
    // A handler or the save dialog chose another file since the claim. A
    // folder that is missing or refuses it is dealt with when the file is
    // opened.
    if (m_claim.kind() != TargetClaim::Kind::None && m_claim.path() != FullPath())
        static_cast<void>(ClaimTarget(TargetClaim::Folder::AsItIs));
}

HResult TBSCB::PrepareResume()
{
    m_ifRange.clear();
    m_recordedTotal = 0;
    m_heldRanges.clear();
    // A range whose answer cannot follow the bytes on disk (not satisfiable,
    // encoded, of another entity) is asked for once: the file starts over.
    const HttpResponseHeaders* answer = m_transfer ? m_transfer->HttpInfo() : nullptr;
    if (answer && AnswerCheck::use(*answer, m_asked) == AnswerCheck::Use::AskWithoutRange)
        m_rangeRefused = true;
    // Without a folder yet the bare name is no path of ours.
    if (DownloadFolder.isEmpty() || m_rangeRefused || !Resumable())
        return S_OK;
    quint64 size = 0;
    const auto partial = m_claim.partialAt(FullPath(), Address, &size);
    // Without a strong validator nothing tells the same bytes from others:
    // such a partial starts over.
    if (!partial || size == 0 || partial->validator.isEmpty())
        return S_OK;
    // The service may prepare a request more than once: the same file is
    // asked about once.
    const QByteArray path = QFile::encodeName(FullPath());
    if (!m_resumeAnswer || m_resumeAnswer->path != path || m_resumeAnswer->size != qint64(size)) {
        m_resumeAnswer = ResumeQuestion{path, qint64(size), TIEDownload::ResumeAfterExisting};
        if (Owner->OnResume)
            Owner->OnResume(this, FileName, m_resumeAnswer->action);
    }
    switch (m_resumeAnswer->action) {
    case TIEDownload::StartOver:
        return S_OK;
    case TIEDownload::CancelResume:
        return E_ABORT;
    default:
        RangeBegin = size;
        m_ifRange = partial->validator;
        m_recordedTotal = partial->expectedSize;
        m_heldRanges = RecordedRanges(partial->ranges);
        return S_OK;
    }
}

UnfinishedDownloads::Record TBSCB::CurrentRecord() const
{
    const HttpResponseHeaders* headers = m_transfer ? m_transfer->HttpInfo() : nullptr;
    UnfinishedDownloads::Record record;
    record.address = Address;
    record.referrer = m_moniker.referrer;
    // Without a validator that names the very bytes, nothing is resumed. A
    // job that started over holds another entity than its first answer.
    if (headers && !m_job)
        record.validator = QString::fromLatin1(headers->strongValidator());
    else
        record.validator = m_validator;
    record.expectedSize = FileSize;
    return record;
}

void TBSCB::StoreRecord()
{
    if (Resumable())
        static_cast<void>(m_claim.store(CurrentRecord()));
}

bool TBSCB::StoreRanges()
{
    m_rangesStoredAt = Now();
    if (!Resumable())
        return true;
    // Also while no write has returned: the file stays the download's own,
    // to start over, whatever its size says.
    UnfinishedDownloads::Record record = CurrentRecord();
    const FileWriter::Ranges written = m_file.writtenRanges();
    m_rangesNamed = !written.empty();
    record.ranges = RecordedRangesText(written);
    return m_claim.store(record) || m_claim.withdraw();
}

void TBSCB::KeepRangesCurrent()
{
    // The first write that returns is recorded at once: a kill in the first
    // second keeps it too.
    if (Now() - m_rangesStoredAt >= RangesRecordPeriodMs || (!m_rangesNamed && !m_file.writtenRanges().empty()))
        static_cast<void>(StoreRanges());
}

HResult TBSCB::CheckComplete() const
{
    // The bytes that reached the file: those there before a resume and
    // those of the answer, before any OnData handler changed them.
    if (m_expectedSize && RangeBegin + BytesRead != *m_expectedSize)
        return INET_E_DOWNLOAD_FAILURE;
    return S_OK;
}

void TBSCB::TimeoutTick()
{
    // Each period of the time-out must bring at least MinBytesPerSecond: a
    // server that trickles holds a download no longer than one that is
    // silent. It measures the network, not the time that a handler (a
    // dialog) takes, and no request need follow the handler to clear a
    // mark: inside a callback the period just starts again.
    const quint64 least = std::max<quint64>(1, quint64(m_timeoutTimer.interval()) * MinBytesPerSecond / 1000);
    const bool enough = m_periodBytes >= least;
    m_periodBytes = 0;
    if (m_callbackDepth > 0 || enough)
        return;
    TimedOut = true;
    if (m_transfer && !m_stopped) {
        m_transfer->Abort();
    } else if (m_job && m_job->running()) {
        m_job->abort();
        Finish(INET_E_CONNECTION_TIMEOUT, QString());
    }
}

qint64 TBSCB::Now() const
{
    return m_clock.monotonicMs();
}

// ---- transfer callbacks ----

HResult TBSCB::OnStartBinding(UrlTransfer* transfer)
{
    CallbackScope scope(*this);
    if (IsCancelled())
        return E_FAIL;
    m_transfer = transfer;
    FileSize = quint64(QueryContentLength().value_or(0));
    // A first request that resumed a file gets the rest only: the size is the
    // whole. The length of a refused range is that of its error text.
    const HttpResponseHeaders* headers = m_transfer ? m_transfer->HttpInfo() : nullptr;
    if (FileSize > 0 && headers && headers->statusCode() == 206)
        FileSize += RangeBegin;
    if (headers && headers->statusCode() == 416)
        FileSize = 0;
    ParseContentDisposition();
    // The browser's own callback is only told that the download went on
    // elsewhere; its answer steers nothing here.
    if (m_previousCallback)
        static_cast<void>(m_previousCallback->OnStopBinding(200, QString()));
    if (Owner->DownloadMethod == TDownloadMethod::dlStream) {
        SetFileName(QString());
    } else if (FileName.isEmpty()) {
        SetFileName(FileNameFromUrl(m_origin.toString(QUrl::RemoveUserInfo)));
        if (FileName.isEmpty())
            SetFileName(QStringLiteral("index.html"));
    }
    // The name is taken before anyone is told it, so that it is the one used.
    // A folder that is missing (nothing there to take the name) or refuses
    // it is dealt with when the file is opened.
    if (!FileName.isEmpty() && !DownloadFolder.isEmpty())
        static_cast<void>(ClaimTarget(TargetClaim::Folder::AsItIs));
    if (Owner->OnBinding) {
        bool cancel = false;
        Owner->OnBinding(this, cancel);
        if (cancel)
            return E_FAIL;
        // A name chosen in the handler (the save dialog) is taken at once,
        // before another download can take it.
        FollowTarget();
        return S_OK;
    }
    State = RunningState;
    return S_OK;
}

HResult TBSCB::GetPriority(int& priority)
{
    CallbackScope scope(*this);
    priority = 0;
    return IsCancelled() ? E_ABORT : S_OK;
}

HResult TBSCB::OnProgress(quint64 progress, quint64 progressMax, quint32 statusCode, const QString& statusText)
{
    CallbackScope scope(*this);
    if (progressMax == 0)
        progressMax = progress * 100;
    if (IsCancelled())
        return E_ABORT;
    const QString codeText = BindStatusText(statusCode);
    if (Owner->OnStatusText)
        Owner->OnStatusText(this, codeText);
    QString status = codeText;
    const QString elapsedTime = TimeText(Now() - m_startTime, m_locale);
    if (m_previousCallback) {
        if (statusCode == BINDSTATUS_CONTENTDISPOSITIONATTACH)
            return S_OK;
        // The browser's own callback only hears of the progress; its answer
        // steers nothing here.
        static_cast<void>(m_previousCallback->OnProgress(progress, progressMax, statusCode, statusText));
    }
    QString downloaded;
    QString speed;
    QString remainingTime;
    switch (statusCode) {
    case BINDSTATUS_REDIRECTING:
        Redirected = true;
        m_origin = QUrl(statusText);
        // A name that came from the address follows it to the last address
        // of the chain ("go.php?to=/files/real.bin" saves "real.bin").
        if (FileName == UrlFileName) {
            UrlFileName = AddressFileName(m_origin);
            SetFileName(UrlFileName);
        }
        if (Owner->OnStatusText)
            Owner->OnStatusText(this, codeText);
        break;
    case BINDSTATUS_DOWNLOADINGDATA:
        // Over several connections the bytes of them all count.
        if (m_job) {
            progress = m_job->done();
            progressMax = FileSize - RangeBegin;
        }
        if (Owner->OnProgress) {
            // The bytes of this response over the time since its first data;
            // bytes that were already in a resumed file are not counted.
            const quint64 fetched = m_job ? progress - m_job->held() : progress;
            const double bytesPerMs = Speed(fetched, m_dataStartTime ? Now() - *m_dataStartTime : 0);
            speed = SpeedText(bytesPerMs, m_locale);
            remainingTime = RemainingTimeText(progress, progressMax, bytesPerMs, m_locale);
            downloaded = SizeText(double(RangeBegin + progress), m_locale);
        }
        break;
    case BINDSTATUS_ENDDOWNLOADDATA:
        // The first connection's end is not the download's.
        if (m_job && m_job->running())
            return S_OK;
        downloaded = QStringLiteral("Done.");
        speed = QStringLiteral("0/00  кб/сек");
        remainingTime = QStringLiteral("00.00.00");
        status = QStringLiteral("Done.");
        progress = progressMax;
        break;
    default:
        break;
    }
    if (Owner->OnProgress)
        Owner->OnProgress(this, RangeBegin + progress, RangeBegin + progressMax, statusCode, statusText,
                          downloaded, elapsedTime, speed, remainingTime, status);
    return S_OK;
}

HResult TBSCB::OnDataAvailable(quint32 flags, quint64 size, DataStream& stream)
{
    CallbackScope scope(*this);
    if (!m_dataStartTime)
        m_dataStartTime = Now();
    if (IsCancelled())
        return E_ABORT;
    if ((flags & BSCF_FIRSTDATANOTIFICATION) && m_previousCallback && !m_file.isOpen() && !FileName.isEmpty()) {
        RangeBegin = 0;
        const HResult created = OpenTarget();
        if (Failed(created)) {
            m_transfer->Abort();
            return created;
        }
        m_file.markOrigin(m_origin, QUrl(m_moniker.referrer));
    }
    if (size <= BytesRead)
        return S_OK;
    if (!Owner->OnData)
        return WriteWaitingData(stream);
    const qint64 wanted = qint64(size - BytesRead);
    if (m_chunk.size() < wanted)
        m_chunk.resize(wanted);
    for (;;) {
        m_chunk.resize(wanted);
        const qint64 got = stream.Read(m_chunk.data(), wanted);
        if (got <= 0)
            break;
        m_chunk.resize(got);
        if (Owner->OnData)
            Owner->OnData(this, m_chunk);
        if (!FileName.isEmpty() && m_file.isOpen()) {
            const HResult written = m_file.write(m_chunk.constData(), m_chunk.size());
            if (Failed(written)) {
                m_transfer->Abort();
                return written;
            }
        }
        BytesRead += quint64(got);
        m_periodBytes += quint64(got);
    }
    return S_OK;
}

HResult TBSCB::WriteWaitingData(DataStream& stream)
{
    // Nobody looks at the chunks: they go from the stream to the file uncopied.
    const QByteArrayView waiting = stream.Peek();
    QByteArrayView kept = waiting;
    const quint64 at = RangeBegin + BytesRead;
    // With more connections the first one writes its own range only.
    const bool cut = m_job && m_job->firstRunning();
    if (cut)
        kept = waiting.first(qsizetype(std::min<quint64>(quint64(waiting.size()), m_job->firstEnd() - at)));
    if (!FileName.isEmpty() && m_file.isOpen()) {
        const HResult written = m_file.write(kept.data(), kept.size());
        if (Failed(written)) {
            m_transfer->Abort();
            return written;
        }
        if (Owner->OnDataSeen)
            Owner->OnDataSeen(this, at, kept);
    }
    stream.Skip(waiting.size());
    BytesRead += quint64(kept.size());
    m_periodBytes += quint64(waiting.size());
    if (cut) {
        KeepRangesCurrent();
        m_job->firstWrote(RangeBegin + BytesRead);
        if (RangeBegin + BytesRead >= m_job->firstEnd())
            FirstDone();
    }
    return S_OK;
}

HResult TBSCB::OnStopBinding(HResult result, const QString& error)
{
    CallbackScope scope(*this);
    if (m_job && m_job->running()) {
        // One connection of several: the download goes on with the others.
        if (TimedOut)
            result = INET_E_CONNECTION_TIMEOUT;
        const bool early = result == S_OK && RangeBegin + BytesRead < m_job->firstEnd();
        ReleaseFirst();
        m_job->firstEnded(early ? INET_E_DOWNLOAD_FAILURE : result);
        return S_OK;
    }
    Finish(result, error);
    return S_OK;
}

void TBSCB::Finish(HResult result, const QString& error)
{
    CallbackScope scope(*this);
    m_stopped = true;
    if (m_previousCallback && m_bindContext)
        HandBackCallback();
    if (TimedOut)
        result = INET_E_CONNECTION_TIMEOUT;
    // More bytes than the whole resource: what the file holds is spoiled and
    // can never be resumed, so it goes with its record.
    const bool overran = result == S_OK && m_file.isOpen() && m_expectedSize && RangeBegin + BytesRead > *m_expectedSize;
    if (overran)
        m_endDetail = QStringLiteral("Сервер прислал больше, чем объявил: файл удалён.");
    // The file is in place before success is reported; a file that is short
    // of its announced size or cannot be completed turns the success into
    // its failure, and stays to be resumed.
    // A job checked that every range is there.
    if (result == S_OK && m_file.isOpen() && !m_job)
        result = CheckComplete();
    const bool givenUp = State == CancelRequestedState || overran;
    if (result == S_OK && m_file.isOpen())
        result = m_file.commit();
    else if (givenUp)
        // Cancelled by the user, or spoiled: nothing of it stays to be resumed.
        m_file.discard();
    else {
        if (m_job)
            KeepRanges();
        m_file.abandon();
    }
    m_claim.end(result == S_OK ? TargetClaim::End::Finished
                : givenUp      ? TargetClaim::End::Cancelled
                               : TargetClaim::End::Interrupted);
    if (result == S_OK) {
        State = FinishedState;
        ReportStatus(0, false, FileName.isEmpty() ? QStringLiteral("Завершено") : QStringLiteral("Загрузка завершена"),
                     QString(), QString(), QString(), QString(), QStringLiteral("Готово"));
    } else {
        State = FailedState;
        ReportStatus(result, false, FailureText(result, error), QString(), QString(), QString(), QString(),
                     QStringLiteral("Error"));
    }
    m_timeoutTimer.stop();
    if (BindFlags & BINDF_ASYNCHRONOUS)
        Owner->bindingStopped(this);
    ResetBinding();
    if (Owner->OnComplete)
        Owner->OnComplete(this, nullptr, result);
}

QString TBSCB::FailureText(HResult result, const QString& error) const
{
    // A refused answer ends the download by the binding's own abort: what
    // the user must read last is the server's status, not the abort.
    if (ResponseCode >= 300)
        return QStringLiteral("Ошибка HTTP %1: %2").arg(ResponseCode).arg(HttpStatusText(HResult(ResponseCode)));
    // A file that the record store cannot tell as this download's own, or
    // one that had to go.
    const QString detail = !m_endDetail.isEmpty()                 ? m_endDetail
        : result == INET_E_CANNOT_LOCK_REQUEST ? m_claim.storeError()
                                               : error;
    return detail.isEmpty() ? ErrorText(result) : ErrorText(result) + u' ' + detail;
}

// ---- request negotiation ----

HResult TBSCB::GetBindInfo(quint32& bindFlags, BindInfo& info)
{
    bindFlags = BindFlags;
    info = BindInfo();
    info.bindFlags = BindFlags;
    info.bindVerb = Redirected ? quint32(BINDVERB_GET) : BindVerb;
    info.bindInfoFlags = BindInfoFlags;
    info.codePage = CodePageNumber;
    info.securityDescriptor = Descriptor.toUtf8();
    info.inheritHandle = InheritHandle;
    info.extraInfo = ExtraInfo;
    if (!CustomVerb.isEmpty() && info.bindVerb == BINDVERB_CUSTOM)
        info.customVerb = CustomVerb;
    if (!PutFileName.isEmpty()) {
        QFile put(PutFileName);
        if (put.open(QIODevice::ReadOnly))
            info.body = put.readAll();
    } else if (!PostData.isEmpty()) {
        info.body = PostData.toUtf8();
    }
    PostSize = quint64(info.body.size());
    if (info.bindVerb == BINDVERB_GET)
        info.body.clear();
    return S_OK;
}

HResult TBSCB::BeginningTransaction(const QString& url, const QString& headers, quint32 reserved,
                                    QString& additionalHeaders)
{
    CallbackScope scope(*this);
    if (IsCancelled())
        return E_ABORT;
    QString block = QStringLiteral("User-Agent: ") + UserAgentText + QStringLiteral("\r\n");
    if (!FileName.isEmpty()) {
        RangeBegin = 0;
        RangeEnd = 0;
        FollowTarget();
        const HResult prepared = PrepareResume();
        if (Failed(prepared))
            return prepared;
    }
    m_asked = AnswerCheck::Asked{RangeBegin != 0 || RangeEnd != 0, RangeBegin, RangeEnd,
                                 RangeBegin != 0 ? m_ifRange : QString(), RangeBegin != 0 ? m_recordedTotal : 0};
    if (RangeBegin != 0 || RangeEnd != 0) {
        block += QStringLiteral("Range: bytes=") + QString::number(RangeBegin) + QLatin1Char('-')
            + (RangeEnd != 0 ? QString::number(RangeEnd) : QString()) + QStringLiteral("\r\n");
    }
    if (RangeBegin != 0 && !m_ifRange.isEmpty())
        block += QStringLiteral("If-Range: ") + m_ifRange + QStringLiteral("\r\n");
    for (const QString& line : AdditionalHeader) {
        if (!line.isEmpty())
            block += line + QStringLiteral("\r\n");
    }
    additionalHeaders = block;
    HResult result = S_OK;
    if (Owner->OnBeginningTransaction)
        result = Owner->OnBeginningTransaction(this, url, headers, reserved, additionalHeaders);
    m_requestHeaders = additionalHeaders;
    TimedOut = false;
    m_periodBytes = 0;
    if (m_timeoutTimer.interval() > 0)
        m_timeoutTimer.start();
    return result;
}

HResult TBSCB::OnResponse(quint32 responseCode, const QString& responseHeaders, const QString& requestHeaders,
                          QString& additionalRequestHeaders)
{
    CallbackScope scope(*this);
    if (IsCancelled())
        return E_ABORT;
    Owner->EnsureDownloadDir();
    // A binding started before the folder had its default writes there too,
    // never into whatever the current directory is.
    if (DownloadFolder.isEmpty())
        DownloadFolder = Owner->DownloadDir;
    ResponseCode = responseCode;
    RetryAfter.reset();
    if (const HttpResponseHeaders* answer = m_transfer ? m_transfer->HttpInfo() : nullptr; answer && responseCode >= 300)
        RetryAfter = answer->retryAfter();
    if (responseCode >= 300)
        ReportFailureRow(HResult(responseCode), QStringLiteral("Ошибка"), QStringLiteral("Ошибка"));
    // Empty content is no download; 204 and 205 never carry any.
    if (QueryContentLength() == 0 || responseCode == 204 || responseCode == 205) {
        ReportFailureRow(E_ABORT, QStringLiteral("File Size Error."), QStringLiteral("File Size Error."));
        return E_ABORT;
    }
    // No error page becomes the file: every status of 300 or more is refused.
    if (responseCode >= 300) {
        ReportFailureRow(E_ABORT, HttpStatusText(HResult(responseCode)), QStringLiteral("Aborted."));
        return E_ABORT;
    }
    HResult result = S_OK;
    if (Owner->OnResponse)
        result = Owner->OnResponse(this, responseCode, responseHeaders, requestHeaders, additionalRequestHeaders);
    if (Failed(result))
        return result;
    // The request may have been sent again since the start: the size is the
    // one of the response that is saved.
    const HttpResponseHeaders* headers = m_transfer ? m_transfer->HttpInfo() : nullptr;
    const auto range = headers && responseCode == 206 ? headers->contentRange() : std::nullopt;
    m_expectedSize.reset();
    if (const auto length = QueryContentLength())
        m_expectedSize = quint64(*length) + (responseCode == 206 ? RangeBegin : 0);
    if (range && range->total)
        m_expectedSize = quint64(*range->total);
    if (m_expectedSize)
        FileSize = *m_expectedSize;
    const HResult opened = OpenTarget();
    if (Failed(opened)) {
        m_transfer->Abort();
        return opened;
    }
    if (m_file.isOpen()) {
        // Up to the end of this answer: a resumed file may hold ranges past
        // where it resumes.
        m_file.reserveTo(RangeBegin + quint64(QueryContentLength().value_or(0)));
        m_file.markOrigin(m_origin, QUrl(m_moniker.referrer));
        if (CanSegment())
            StartJob();
    }
    return result;
}

bool TBSCB::CanSegment() const
{
    const HttpResponseHeaders* headers = m_transfer ? m_transfer->HttpInfo() : nullptr;
    if (m_job || !headers || Owner->Connections < 2 || Owner->OnData || !Resumable() || FileName.isEmpty()
        || !m_expectedSize || *m_expectedSize < MinSegmentedSize || *m_expectedSize - RangeBegin < MinSegmentedSize)
        return false;
    const bool pieces = (ResponseCode == 200 && headers->acceptsByteRanges()) || (ResponseCode == 206 && RangeBegin > 0);
    return pieces && !headers->isContentEncoded() && !headers->strongValidator().isEmpty();
}

void TBSCB::StartJob()
{
    RangeFetch::Request request;
    request.moniker = m_moniker;
    request.moniker.address = m_origin;
    request.headerLines = sessionLines(m_requestHeaders);
    request.userName = UserName;
    request.password = Password;
    request.bindFlags = BindFlags;
    m_validator = QString::fromLatin1(m_transfer->HttpInfo()->strongValidator());
    DownloadJob::Events events;
    events.data = [this](quint64 offset, QByteArrayView bytes) { return JobData(offset, bytes); };
    events.ended = [this](HResult result) { JobEnded(result); };
    events.stopFirst = [this] { StopFirst(); };
    events.startedOver = [this](const QString& validator, quint64 total) {
        m_validator = validator;
        RangeBegin = 0;
        FileSize = total;
        m_expectedSize = total;
        static_cast<void>(StoreRanges());
    };
    // While several connections write, the file has gaps that its size does
    // not tell: its record names the ranges written, or there is none.
    if (!StoreRanges())
        return;
    m_job = std::make_unique<DownloadJob>(Owner->urlService(), request, m_file, m_validator, *m_expectedSize,
                                          RangeBegin, std::min(Owner->Connections, 16), std::move(events));
    m_job->start();
}

bool TBSCB::JobData(quint64 offset, QByteArrayView bytes)
{
    if (Owner->OnDataSeen)
        Owner->OnDataSeen(this, offset, bytes);
    // The time-out measures all connections together.
    m_periodBytes += quint64(bytes.size());
    KeepRangesCurrent();
    return Succeeded(OnProgress(0, 0, BINDSTATUS_DOWNLOADINGDATA, Address));
}

void TBSCB::JobEnded(HResult result)
{
    if (m_stopped)
        return;
    if (result == S_OK)
        static_cast<void>(OnProgress(FileSize - RangeBegin, FileSize - RangeBegin, BINDSTATUS_ENDDOWNLOADDATA, Address));
    Finish(result, QString());
}

void TBSCB::StopFirst()
{
    ReleaseFirst();
}

void TBSCB::FirstDone()
{
    // Released, not aborted: its end is no failure, and no callback follows.
    ReleaseFirst();
    m_job->firstEnded(S_OK);
}

void TBSCB::ReleaseFirst()
{
    if (m_transfer) {
        m_transfer->Release();
        m_transfer = nullptr;
    }
}

void TBSCB::KeepRanges()
{
    // The record names the ranges whose writes returned, so that the next
    // run continues each; a part handed over and not written is not among them.
    if (m_file.isOpen())
        static_cast<void>(StoreRanges());
}

HResult TBSCB::OpenTarget()
{
    if (FileName.isEmpty())
        return S_OK;
    if (m_claim.kind() == TargetClaim::Kind::None || m_claim.path() != FullPath()) {
        const HResult claimed = ClaimTarget(TargetClaim::Folder::MadeWhenMissing);
        if (Failed(claimed))
            return claimed;
    }
    // Only the whole resource, or the very part that was asked of the same
    // entity, reaches the file; a part asked again without its range that
    // still did not fit is written nowhere.
    const HttpResponseHeaders* headers = m_transfer ? m_transfer->HttpInfo() : nullptr;
    const AnswerCheck::Use use = headers ? AnswerCheck::use(*headers, m_asked) : AnswerCheck::Use::Whole;
    if (use == AnswerCheck::Use::Refuse || use == AnswerCheck::Use::AskWithoutRange)
        return INET_E_DATA_NOT_AVAILABLE;
    if (m_claim.kind() == TargetClaim::Kind::Replacing) {
        // The file being replaced is the user's, never a partial to add to.
        if (use != AnswerCheck::Use::Whole)
            return INET_E_DATA_NOT_AVAILABLE;
        RangeBegin = 0;
        return m_file.create(FullPath());
    }
    if (use == AnswerCheck::Use::Whole) {
        // The whole resource came (maybe another version of it, or from a
        // server that ignores ranges): the download's file starts over.
        RangeBegin = 0;
        HResult opened = m_file.restart(FullPath(), m_claim.identity());
        // Another file took the name since it was claimed: the download
        // takes the next free one.
        if (opened == HResultFromErrno(EEXIST) && Succeeded(opened = ClaimTarget(TargetClaim::Folder::AsItIs)))
            opened = m_file.restart(FullPath(), m_claim.identity());
        if (Succeeded(opened))
            StoreRecord();
        return opened;
    }
    if (!m_heldRanges.empty())
        return OpenWithRanges();
    const HResult opened = m_file.openForAppend(FullPath(), RangeBegin, m_claim.identity());
    if (Succeeded(opened))
        StoreRecord();
    return opened;
}

HResult TBSCB::OpenWithRanges()
{
    HResult opened = m_file.openWithRanges(FullPath(), RangeBegin, m_heldRanges, m_claim.identity());
    // The job that follows continues every range and records them; on one
    // connection the file goes on from its prefix, as one that has no gap
    // (bytes past the prefix may be there that the record does not name).
    if (Failed(opened) || CanSegment())
        return opened;
    opened = m_file.cut(RangeBegin);
    if (Succeeded(opened))
        StoreRecord();
    return opened;
}

HResult TBSCB::Authenticate(QWidget*& window, QString& userName, QString& password)
{
    CallbackScope scope(*this);
    window = nullptr;
    userName.clear();
    password.clear();
    if (IsCancelled())
        return S_OK;
    if (Owner->OnAuthenticate)
        return Owner->OnAuthenticate(this, window, userName, password);
    QString user;
    QString secret;
    if (!Owner->CopyCredential(UserName, user) || !Owner->CopyCredential(Password, secret)) {
        // The service gets no credentials and goes on without them.
        const QString text = QStringLiteral("Out of memory.");
        ReportFailureRow(E_OUTOFMEMORY, text, text);
        return S_OK;
    }
    userName = user;
    password = secret;
    return S_OK;
}

HResult TBSCB::GetWindow(const QUuid& reason, QWidget*& window)
{
    CallbackScope scope(*this);
    window = nullptr;
    if (Owner->OnGetWindow)
        return Owner->OnGetWindow(this, reason, window);
    return S_OK;
}

HResult TBSCB::OnSecurityProblem(quint32 problem)
{
    CallbackScope scope(*this);
    ReportFailureRow(HResult(problem), QStringLiteral("Проблема защиты"), QStringLiteral("Проблема защиты"));
    if (Owner->OnSecurityProblem)
        return Owner->OnSecurityProblem(this, problem);
    return S_FALSE;
}
