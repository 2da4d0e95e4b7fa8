#pragma once

#include <QByteArray>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

#include "downloads/answer_check.h"
#include "downloads/download_info.h"
#include "downloads/target_claim.h"
#include "downloads/target_file.h"
#include "platform/net/bind_status_callback.h"
#include "platform/net/moniker.h"

class BindContext;
class Clock;
class DownloadJob;
class TIEDownload;

// One download from its start to its end: the status callback of one bind of
// the URL service. It reports through the events of its component (Owner)
// and writes the target file DownloadFolder + FileName. Created and owned by
// TIEDownload; stays readable after it stopped.
//
// It writes only a file of its own (TargetClaim): where another file has the
// name, it takes the next free one, before OnBinding when the folder is known
// then. A download that can be requested again keeps a record of its file
// until it completes, so that it can be resumed: with a Range and an
// If-Range naming the first answer's strong validator, appended to only when
// the answer is the rest of the same bytes.
//
// When the first answer shows that the resource can be fetched in pieces
// safely, a DownloadJob opens more connections beside this bind (up to the
// component's Connections); the events stay one download's: OnProgress
// with the bytes of all of them, OnComplete once, after the last one.
class TBSCB : public QObject, public BindStatusCallback, public TInfo {
    Q_OBJECT
public:
    // Copies `info` and starts the transfer before it returns (its first
    // OnProgress, "Подготавливается...", is raised inside). A moniker that
    // the service refuses gives OnComplete with the failure, and State stays CreatedState.
    TBSCB(const TInfo& info, std::shared_ptr<BindContext> bindContext, const Moniker& moniker);
    // Releases the transfer (no event follows) and abandons an unfinished file.
    ~TBSCB() override;

    // The component asks the binding to notice a cancel request from the event
    // loop, also when the service has nothing to report (a stalled server).
    void NoticeCancel();
    // Cancelling all reached this binding: it stops at its next callback
    // even when a later start has cleared the component's flag, and keeps
    // its part as an interrupted download does.
    void Interrupt();

    // BindStatusCallback
    [[nodiscard]] HResult OnStartBinding(UrlTransfer* transfer) override;
    [[nodiscard]] HResult GetPriority(int& priority) override;
    [[nodiscard]] HResult OnProgress(quint64 progress, quint64 progressMax, quint32 statusCode,
                                     const QString& statusText) override;
    [[nodiscard]] HResult OnStopBinding(HResult result, const QString& error) override;
    [[nodiscard]] HResult GetBindInfo(quint32& bindFlags, BindInfo& info) override;
    [[nodiscard]] HResult OnDataAvailable(quint32 flags, quint64 size, DataStream& stream) override;
    [[nodiscard]] HResult BeginningTransaction(const QString& url, const QString& headers, quint32 reserved,
                                               QString& additionalHeaders) override;
    [[nodiscard]] HResult OnResponse(quint32 responseCode, const QString& responseHeaders,
                                     const QString& requestHeaders, QString& additionalRequestHeaders) override;
    [[nodiscard]] HResult Authenticate(QWidget*& window, QString& userName, QString& password) override;
    [[nodiscard]] HResult GetWindow(const QUuid& reason, QWidget*& window) override;
    [[nodiscard]] HResult OnSecurityProblem(quint32 problem) override;

    // The target: DownloadFolder joined with FileName.
    QString FullPath() const;
    // Whether `path` names this download's own file: the one it holds, or a
    // partial that a download of its address left.
    bool IsOwnFile(const QString& path) const;
    // Whether another live download, of this program or another, holds the
    // file at `path`: it may neither be written nor replaced.
    bool IsHeldByAnother(const QString& path) const;
    // True once the binding has ended: stopped, or refused at its creation.
    bool Stopped() const;

    // The settings record, copied from the component at creation (TInfo):
    // FileName, DownloadFolder, FileSize, OpenWhenDone, ItemIndex and the rest.

    // Transfer state, in the numbers that State has always carried; any
    // state below CancelRequestedState is running.
    enum TransferState : quint8 {
        CreatedState = 0, // created or running
        RunningState = 1, // running, set only without an OnBinding handler
        CancelRequestedState = 2,
        FinishedState = 3,
        FailedState = 4,
    };
    TransferState State = CreatedState;
    bool TimedOut = false;
    bool Redirected = false;
    quint32 ResponseCode = 0;
    // The wait in seconds that the last refused answer asked for before the
    // next request (Retry-After); nothing when it asked for none.
    std::optional<qint64> RetryAfter;
    quint64 BytesRead = 0;
    quint64 PostSize = 0;
    QString SourceHost;
    QString UrlFileName;
    // The one existing file that this download may replace (the user said
    // so); empty for none. It is written beside it and moved over it at the end.
    QString ReplacePath;

private:
    struct CallbackScope;
    // The OnResume answer for a file of a size.
    struct ResumeQuestion {
        QByteArray path;
        qint64 size;
        quint32 action;
    };

    void SetFileName(const QString& name);
    bool IsCancelled();
    void ReportStatus(HResult code, bool busy, const QString& status, const QString& downloaded,
                      const QString& elapsedTime, const QString& speed, const QString& remainingTime,
                      const QString& statusText);
    void ReportFailureRow(HResult code, const QString& status, const QString& statusText);
    // The status of the failure row at the stop: the refused answer's status
    // and text, or the failure's text with what the service adds to it.
    QString FailureText(HResult result, const QString& error) const;
    // The file name that an address gives: its last path part when the
    // path holds a dot, empty otherwise.
    static QString AddressFileName(const QUrl& url);
    void StartBinding();
    // Gives the context's slot back to the callback that held it before.
    void HandBackCallback();
    void ResetBinding();
    void SplitAddress();
    void ParseContentDisposition();
    std::optional<qint64> QueryContentLength() const;
    // The folder of the target, ending in "/".
    QString TargetFolder() const;
    // Whether a partial file can be resumed later: the resource can be
    // requested again as it was.
    bool Resumable() const;
    [[nodiscard]] HResult ClaimTarget(TargetClaim::Folder folder);
    void FollowTarget();
    [[nodiscard]] HResult PrepareResume();
    // The record of the file as a prefix that its size holds.
    UnfinishedDownloads::Record CurrentRecord() const;
    void StoreRecord();
    // While a job runs: the record names the ranges written so far ("none"
    // before the first write returns); when it cannot be stored the file has
    // no record; false when neither could be done.
    [[nodiscard]] bool StoreRanges();
    // Stores the ranges when they were last stored a second ago or more.
    void KeepRangesCurrent();
    // Whether the answer lets more connections fetch the rest: a 200 with
    // byte ranges or the 206 to a resume, a strong validator, no encoding,
    // at least MinSegmentedSize to fetch, and no OnData handler (which sees
    // the bytes in their order).
    bool CanSegment() const;
    void StartJob();
    // The job's events.
    bool JobData(quint64 offset, QByteArrayView bytes);
    void JobEnded(HResult result);
    void StopFirst();
    // The first connection reached the end of its range.
    void FirstDone();
    // Lets the first connection's transfer go; no callback of it follows.
    void ReleaseFirst();
    // After a failure of a job, the file keeps its ranges, with the record
    // that names them.
    void KeepRanges();
    // The end of the download: the file completed, kept or removed, the
    // last status and OnComplete.
    void Finish(HResult result, const QString& error);
    [[nodiscard]] HResult CheckComplete() const;
    [[nodiscard]] HResult OpenTarget();
    // Opens the resumed file whose record names ranges past a gap.
    [[nodiscard]] HResult OpenWithRanges();
    [[nodiscard]] HResult WriteWaitingData(DataStream& stream);
    void TimeoutTick();
    qint64 Now() const;

    const Clock& m_clock;
    std::shared_ptr<BindContext> m_bindContext;
    Moniker m_moniker;
    QUrl m_origin;   // the address the data comes from, after redirects
    BindStatusCallback* m_previousCallback = nullptr;
    UrlTransfer* m_transfer = nullptr;
    TargetFile m_file;
    TargetClaim m_claim;
    QString m_ifRange;                      // the validator a resume sends
    quint64 m_recordedTotal = 0;            // the whole resource as the resumed file's record says
    FileWriter::Ranges m_heldRanges;        // the byte ranges the resumed file's record names
    AnswerCheck::Asked m_asked;             // what the last request asked for
    bool m_rangeRefused = false;            // a 416 came: no range is asked again
    std::optional<quint64> m_expectedSize;  // the whole resource, as the saved answer announced it
    QTimer m_timeoutTimer;
    quint64 m_periodBytes = 0;              // received in the current period of the time-out
    QString m_endDetail;                    // what the failure row adds to the failure's text
    QLocale m_locale;
    QByteArray m_chunk;
    qint64 m_startTime = 0;
    std::optional<qint64> m_dataStartTime;
    std::optional<ResumeQuestion> m_resumeAnswer;
    std::unique_ptr<DownloadJob> m_job;
    QString m_validator;        // the strong validator of the entity the file holds
    qint64 m_rangesStoredAt = 0;  // when a job last stored its ranges (Now())
    bool m_rangesNamed = false;   // the ranges stored last name a written byte
    QString m_requestHeaders;   // the header block of the last request sent
    int m_callbackDepth = 0;
    bool m_stopped = false;
    bool m_interrupted = false;
};
