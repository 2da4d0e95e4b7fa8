#pragma once

#include <QIODevice>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

#include "downloads/download_options.h"
#include "downloads/file_writer.h"
#include "platform/net/moniker.h"
#include "platform/net/result_codes.h"

class BindContext;
class Clock;
class FileSystem;
class UnfinishedDownloads;
class QWidget;
class TBSCB;
class UrlService;

// The download component: the settings that every new download copies, the
// downloads that run, and the events through which they report. It raises
// no event itself; an event without a handler is not raised. Every call and
// every event happens on the UI thread; only the writes of the files leave
// it, for the threads of the component's FileWriter.
//
// The URL service, the file system, the record of unfinished downloads (the
// partials that downloads may resume) and the clock must outlive the
// component. The component owns every binding it started; a stopped binding
// stays readable until the component is destroyed.
class TIEDownload : public QObject {
    Q_OBJECT
public:
    // `applicationFolder` is the folder of the executable; the default
    // download folder is its "Downloads" subfolder.
    TIEDownload(UrlService& service, FileSystem& files, UnfinishedDownloads& unfinished, const Clock& clock,
                const QString& applicationFolder, QObject* parent = nullptr);
    // Releases every binding (no event follows); restores the direct
    // connection when AutoLoadProxy is set.
    ~TIEDownload() override;

    // Starts one download of a moniker that a browser view handed over,
    // with the page's session; a callback left in `bindContext` is taken over.
    void StartDownload(const Moniker& moniker, std::shared_ptr<BindContext> bindContext);
    // Starts one download of an address.
    void StartDownload(const QString& address);
    // Marks the binding cancelled (CancelRequestedState); it stops at its next callback,
    // or from the event loop when the service has nothing to report.
    void CancelDownload(TBSCB* binding);
    // Every running binding stops at its next callback, also when a download
    // starts before it notices; the flag holds until the next StartDownload.
    void CancelAll();
    // Gives DownloadDir its default when empty and creates that folder.
    void EnsureDownloadDir();
    // Loading completes: rebuilds UserAgentText, clears DownloadBusy and
    // applies the proxy when AutoLoadProxy is set.
    void Loaded();

    // Properties.
    TDownloadMethod DownloadMethod = TDownloadMethod::dlStream;
    int TimeOut = 0;
    // With TimeOut 0, the longest time that a download bears without a byte,
    // or below 1 KiB/s, before it fails as timed out (milliseconds): a
    // server that stalls or trickles must not hold a download for ever.
    // TimeOut, when set, is that time instead.
    int StallTimeOut = 60000;
    // The connections that one download may use at once (1 to 16): more than
    // one only where the server answers ranges of the very same bytes.
    int Connections = 1;
    QString ExtraInfo;
    QString CustomVerb;
    TUrlEncodeOptions UrlEncode;
    TSecurity Security;
    TRange Range;
    QString Password;
    QString UserName;
    QString PutFileName;
    QString PostData;
    QString UserAgent;
    QString DownloadDir;
    QString URL;
    TProxySettings ProxySettings;

    TCodePageOption CodePage() const;
    void setCodePage(TCodePageOption codePage);
    QString DefaultProtocol() const;
    // Empty text stores "http://".
    void setDefaultProtocol(const QString& protocol);
    TBindVerbOption Method() const;
    void setMethod(TBindVerbOption method);
    TBindInfoOptions Options() const;
    void setOptions(const TBindInfoOptions& options);
    QStringList AdditionalHeader() const;
    void setAdditionalHeader(const QStringList& lines);

    // Values derived from the properties.
    quint32 BindFlags() const;
    quint32 BindVerb() const;
    quint32 CodePageNumber() const;
    QString UserAgentText() const;

    // State.
    const QList<TBSCB*>& RunningBindings() const;
    bool DownloadBusy() const;
    bool CancelAllRequested() const;

    // Events.
    std::function<void(TBSCB* Sender, bool& Cancel)> OnBinding;
    std::function<void(TIEDownload* Sender)> OnBusyStateChange;
    std::function<void(TBSCB* Sender, const QString& Text)> OnStatusText;
    std::function<void(TBSCB* Sender, const QString& Text)> OnRespondText;
    std::function<void(TBSCB* Sender, const QString& Text)> OnErrorText;
    std::function<void(TBSCB* Sender, quint64 ulProgress, quint64 ulProgressMax, quint32 ulStatusCode,
                       const QString& szStatusText, const QString& Downloaded, const QString& ElapsedTime,
                       const QString& Speed, const QString& RemainingTime, const QString& Status)>
        OnProgress;
    // The answers OnResume's Action may give; any other value resumes.
    enum ResumeAction : quint32 { ResumeAfterExisting = 0, StartOver = 1, CancelResume = 2 };
    std::function<void(TBSCB* Sender, const QString& FileName, quint32& Action)> OnResume;
    std::function<HResult(TBSCB* Sender, const QString& szURL, const QString& szHeaders, quint32 dwReserved,
                          QString& szAdditionalHeaders)>
        OnBeginningTransaction;
    std::function<HResult(TBSCB* Sender, quint32 dwResponseCode, const QString& szResponseHeaders,
                          const QString& szRequestHeaders, QString& szAdditionalRequestHeaders)>
        OnResponse;
    std::function<HResult(TBSCB* Sender, QWidget*& hwnd, QString& szUserName, QString& szPassword)>
        OnAuthenticate;
    // Stream is always null: data without a file is dropped.
    std::function<void(TBSCB* Sender, QIODevice* Stream, HResult Result)> OnComplete;
    // The chunk as received; the handler may change its bytes and length.
    // A download with such a handler keeps one connection.
    std::function<void(TBSCB* Sender, QByteArray& Buffer)> OnData;
    // The bytes written at an offset, only to be looked at: on several
    // connections they come out of order.
    std::function<void(TBSCB* Sender, quint64 Offset, QByteArrayView Bytes)> OnDataSeen;
    std::function<HResult(TBSCB* Sender, const QUuid& GUIDReason, QWidget*& hwnd)> OnGetWindow;
    std::function<HResult(TBSCB* Sender, quint32 dwProblem)> OnSecurityProblem;

    // For the bindings.
    UrlService& urlService() const;
    FileSystem& fileSystem() const;
    FileWriter& fileWriter();
    UnfinishedDownloads& unfinishedDownloads() const;
    const Clock& clock() const;
    void setDownloadBusy(bool busy);
    void bindingStopped(TBSCB* binding);
    // A copy of a credential that a binding hands the URL service; false
    // when the copy cannot be allocated. Virtual so that a test can make it
    // fail, as exhausted memory does.
    virtual bool CopyCredential(const QString& credential, QString& copy) const;

private:
    void ApplyProxy(const TProxySettings& proxy);

    UrlService& m_service;
    FileSystem& m_files;
    UnfinishedDownloads& m_unfinished;
    const Clock& m_clock;
    QString m_applicationFolder;
    TCodePageOption m_codePage = TCodePageOption::Ansi;
    QString m_defaultProtocol = QStringLiteral("http://");
    TBindVerbOption m_method = TBindVerbOption::Get;
    TBindInfoOptions m_options;
    QStringList m_additionalHeader;
    quint32 m_bindFlags = 0;
    quint32 m_bindVerb = 0;
    quint32 m_codePageNumber = 0;
    QString m_userAgentText;
    // Before the bindings, so that it outlives the files they write.
    FileWriter m_writer;
    std::vector<std::unique_ptr<TBSCB>> m_bindings; // every binding started, running or not
    QList<TBSCB*> m_running;
    bool m_downloadBusy = false;
    bool m_cancelAllRequested = false;
};
