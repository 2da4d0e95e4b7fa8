/*
 * Turns the component's settings into running downloads and keeps their bindings. A start copies
 * settings into a TInfo, builds a TBSCB from it, and the binding then drives itself and calls back
 * into the component. Ownership and activity are kept apart: m_bindings owns the objects, while
 * m_running holds plain pointers that bindingStopped takes out again. Option setters store the
 * option with the number derived from it, and a start reads only that number.
 */
#include "downloads/download_component.h"

#include <QDir>

#include <algorithm>
#include <new>

#include "downloads/binding.h"
#include "downloads/download_info.h"
#include "platform/net/bind_context.h"
#include "platform/net/url_service.h"

namespace {

// Ends in a space because UserAgent is appended to it directly.
const QString BuiltInUserAgent = QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1) ");

} // namespace

TIEDownload::TIEDownload(UrlService& service, FileSystem& files, UnfinishedDownloads& unfinished, const Clock& clock,
                         const QString& applicationFolder, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_files(files)
    , m_unfinished(unfinished)
    , m_clock(clock)
    , m_applicationFolder(applicationFolder)
    , m_writer(files)
{
    // Goes through the setters, since they also fill the derived numbers, which start at 0.
    setOptions({TBindInfoOption::Asynchronous, TBindInfoOption::AsyncStorage, TBindInfoOption::GetNewestVersion,
                TBindInfoOption::NoWriteCache, TBindInfoOption::PullData});
    setMethod(TBindVerbOption::Get);
    setCodePage(TCodePageOption::Ansi);
    m_additionalHeader = {QStringLiteral("Content-Type: application/x-www-form-urlencoded ")};
    // UserAgent is still empty here; a value given later reaches this text only when Loaded
    // rebuilds it.
    m_userAgentText = BuiltInUserAgent + UserAgent;
}

TIEDownload::~TIEDownload()
{
    // Set directly, not through setDownloadBusy, so that no OnBusyStateChange is raised during
    // destruction.
    m_downloadBusy = false;
    // The plain pointers go before the objects they point to, and the bindings go while the writer
    // and the other members still exist.
    m_running.clear();
    m_bindings.clear();
    if (ProxySettings.AutoLoadProxy)
        ApplyProxy({});
}

void TIEDownload::StartDownload(const Moniker& moniker, std::shared_ptr<BindContext> bindContext)
{
    // Must come before the binding is built: its constructor already starts the transfer, which a
    // flag left from CancelAll would stop.
    m_cancelAllRequested = false;
    // A later change of these properties reaches only later downloads. StallTimeOut and
    // Connections are not part of this copy.
    TInfo info;
    info.Owner = this;
    info.AdditionalHeader = m_additionalHeader;
    info.DownloadFolder = DownloadDir;
    info.BindVerb = m_bindVerb;
    info.BindFlags = m_bindFlags;
    info.CodePageNumber = m_codePageNumber;
    info.UserAgentText = m_userAgentText;
    info.Password = Password;
    info.UserName = UserName;
    info.CustomVerb = CustomVerb;
    info.ExtraInfo = ExtraInfo;
    info.PostData = PostData;
    info.PutFileName = PutFileName;
    info.TimeOut = TimeOut;
    info.Descriptor = Security.Descriptor;
    info.InheritHandle = Security.InheritHandle;
    info.RangeBegin = Range.RangeBegin;
    info.RangeEnd = Range.RangeEnd;
    if (!bindContext)
        bindContext = std::make_shared<BindContext>();
    auto binding = std::make_unique<TBSCB>(info, std::move(bindContext), moniker);
    TBSCB* created = binding.get();
    m_bindings.push_back(std::move(binding));
    // A binding that ends inside its constructor calls bindingStopped too early to be found in
    // m_running, so adding it unchecked would leave it listed for good. Without the asynchronous
    // flag the binding is destroyed right here, and no pointer to it may be kept.
    if (m_bindFlags & BINDF_ASYNCHRONOUS) {
        // A binding that stopped during its creation is not running.
        if (!created->Stopped())
            m_running.append(created);
    } else {
        m_bindings.pop_back();
    }
}

void TIEDownload::StartDownload(const QString& address)
{
    Moniker moniker;
    moniker.address = QUrl(address);
    moniker.userAgent = m_userAgentText;
    StartDownload(moniker, std::make_shared<BindContext>());
}

void TIEDownload::CancelDownload(TBSCB* binding)
{
    if (!binding)
        return;
    // The state is set first, so that it already reads as cancelled when NoticeCancel runs.
    binding->State = TBSCB::CancelRequestedState;
    binding->NoticeCancel();
}

void TIEDownload::CancelAll()
{
    // The loop below walks m_running itself, so Interrupt must not lead to bindingStopped before
    // it returns.
    m_cancelAllRequested = true;
    // Each is told as well: a download started before they notice clears
    // the flag, and must not let them run on.
    for (TBSCB* binding : m_running)
        binding->Interrupt();
}

void TIEDownload::EnsureDownloadDir()
{
    if (DownloadDir.isEmpty())
        DownloadDir = QDir(m_applicationFolder).filePath(QStringLiteral("Downloads")) + QLatin1Char('/');
    // Creates one level only: for "/opt/app/Downloads/" the folder "/opt/app" must exist. For a
    // folder already there, mkdir just returns false.
    QDir().mkdir(DownloadDir);
}

void TIEDownload::Loaded()
{
    m_userAgentText = BuiltInUserAgent + UserAgent;
    m_downloadBusy = false;
    // With an empty Server the service keeps whatever proxy it has.
    if (ProxySettings.AutoLoadProxy && !ProxySettings.Server.isEmpty())
        ApplyProxy(ProxySettings);
}

TCodePageOption TIEDownload::CodePage() const
{
    return m_codePage;
}

void TIEDownload::setCodePage(TCodePageOption codePage)
{
    m_codePage = codePage;
    m_codePageNumber = CodePageNumberOf(codePage);
}

QString TIEDownload::DefaultProtocol() const
{
    return m_defaultProtocol;
}

void TIEDownload::setDefaultProtocol(const QString& protocol)
{
    m_defaultProtocol = protocol.isEmpty() ? QStringLiteral("http://") : protocol;
}

TBindVerbOption TIEDownload::Method() const
{
    return m_method;
}

void TIEDownload::setMethod(TBindVerbOption method)
{
    m_method = method;
    m_bindVerb = BindVerbOf(method);
}

TBindInfoOptions TIEDownload::Options() const
{
    return m_options;
}

// Downloads already started keep the flags they copied.
void TIEDownload::setOptions(const TBindInfoOptions& options)
{
    m_options = options;
    m_bindFlags = BindFlagsOf(options);
}

QStringList TIEDownload::AdditionalHeader() const
{
    return m_additionalHeader;
}

void TIEDownload::setAdditionalHeader(const QStringList& lines)
{
    m_additionalHeader = lines;
}

bool TIEDownload::CopyCredential(const QString& credential, QString& copy) const
{
    try {
        // Builds the text from its characters to force an allocation; plain assignment would only
        // share the buffer. If it throws, `copy` keeps its old value.
        copy = QString(credential.constData(), credential.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

quint32 TIEDownload::BindFlags() const
{
    return m_bindFlags;
}

quint32 TIEDownload::BindVerb() const
{
    return m_bindVerb;
}

quint32 TIEDownload::CodePageNumber() const
{
    return m_codePageNumber;
}

QString TIEDownload::UserAgentText() const
{
    return m_userAgentText;
}

// This is the live list, which changes as downloads start and stop; copy it before a loop that may
// do either.
const QList<TBSCB*>& TIEDownload::RunningBindings() const
{
    return m_running;
}

bool TIEDownload::DownloadBusy() const
{
    return m_downloadBusy;
}

bool TIEDownload::CancelAllRequested() const
{
    return m_cancelAllRequested;
}

UrlService& TIEDownload::urlService() const
{
    return m_service;
}

FileSystem& TIEDownload::fileSystem() const
{
    return m_files;
}

FileWriter& TIEDownload::fileWriter()
{
    return m_writer;
}

UnfinishedDownloads& TIEDownload::unfinishedDownloads() const
{
    return m_unfinished;
}

const Clock& TIEDownload::clock() const
{
    return m_clock;
}

void TIEDownload::setDownloadBusy(bool busy)
{
    // Stored before the event, so a handler reading DownloadBusy sees the new value. The event is
    // raised even when the value is unchanged.
    m_downloadBusy = busy;
    if (OnBusyStateChange)
        OnBusyStateChange(this);
}

void TIEDownload::bindingStopped(TBSCB* binding)
{
    // Only the listing ends; the object stays in m_bindings, so the binding may go on using itself
    // after this call.
    m_running.removeOne(binding);
}

// The proxy is set on the service, which outlives the component, hence the reset with empty
// settings in the destructor.
void TIEDownload::ApplyProxy(const TProxySettings& proxy)
{
    UrlProxy settings;
    settings.host = proxy.Server;
    settings.port = proxy.Port;
    settings.user = proxy.User;
    settings.password = proxy.Password;
    m_service.SetProxy(settings);
}
