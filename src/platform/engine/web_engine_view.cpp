#include "platform/engine/web_engine_view.h"

#include <utility>

#include <QAuthenticator>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QShortcut>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <array>

#include "platform/engine/typed_address.h"
#include "platform/engine/web_engine_page.h"

namespace {

constexpr int kProgressMax = 10000;
constexpr int kCommandForward = 1;
constexpr int kCommandBack = 2;
constexpr qreal kZoomFactors[] = {0.5, 0.75, 1.0, 1.25, 1.5};
// Printing a long page takes a while; past this the command gives up.
constexpr int kPrintLimitMs = 300000;

const QString ClosedText = QStringLiteral("Браузер уже закрыт");

// Labels that the engine maps to its "replacement" decoder: it decodes
// nothing with them.
bool isReplacementLabel(const QString& name)
{
    static const QStringList labels = {
        QStringLiteral("csiso2022kr"), QStringLiteral("hz-gb-2312"), QStringLiteral("iso-2022-cn"),
        QStringLiteral("iso-2022-cn-ext"), QStringLiteral("iso-2022-kr"), QStringLiteral("replacement"),
    };
    return labels.contains(name.trimmed().toLower());
}

// Only a name of letters, digits and "-_.:" reaches a script.
bool isPlainCharsetName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._:-]{1,40}$"));
    return plain.match(name).hasMatch();
}

// A file name for the desktop link: the title without path separators and
// control characters, never empty or hidden.
QString shortcutBaseName(const QString& title)
{
    QString name;
    for (const QChar c : title) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            name += u' ';
        else
            name += c;
    }
    name = name.simplified().left(80);
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("Ссылка") : name;
}

// A value of a desktop entry: one line, backslash escaped.
QString desktopValue(const QString& text)
{
    QString value = text;
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'\n', QStringLiteral("\\n"));
    value.replace(u'\r', QStringLiteral("\\r"));
    return value;
}

bool isUserInitiated(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
    case QWebEnginePage::NavigationTypeTyped:
    case QWebEnginePage::NavigationTypeBackForward:
    case QWebEnginePage::NavigationTypeReload:
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return true;
    default:
        return false;
    }
}

} // namespace

WebEngineView::WebEngineView(QWebEngineProfile* profile, QWidget* parent)
    : BrowserView(parent), profile_(profile)
{
}

WebEngineView::~WebEngineView()
{
    releaseEngine();
}

QString WebEngineView::LocationURL() const
{
    return page_ ? page_->url().toString() : QString();
}

QString WebEngineView::LocationName() const
{
    return page_ ? displayTitle(page_->title()) : QString();
}

bool WebEngineView::Busy() const
{
    return busy_;
}

int WebEngineView::ReadyState() const
{
    return page_ ? readyState_ : ReadyStateUninitialized;
}

bool WebEngineView::HasDocument() const
{
    return page_ && hasDocument_;
}

bool WebEngineView::IsHtmlDocument() const
{
    return HasDocument()
           && (facts_.mimeType == QLatin1String("text/html") || facts_.mimeType == QLatin1String("application/xhtml+xml"));
}

QString WebEngineView::DocumentProtocol() const
{
    return HasDocument() ? facts_.protocol : QString();
}

bool WebEngineView::SecureConnection() const
{
    return HasDocument() && lastLoadSucceeded_ && !certificateError_ && page_->url().scheme() == QLatin1String("https");
}

PageProperties WebEngineView::pageProperties() const
{
    PageProperties properties;
    if (!HasDocument())
        return properties;
    properties.Title = LocationName();
    properties.Address = LocationURL();
    properties.Protocol = facts_.protocol;
    properties.MimeType = facts_.mimeType;
    properties.CharacterSet = CharacterSet();
    properties.LastModified = facts_.lastModified;
    properties.Secure = SecureConnection();
    return properties;
}

void WebEngineView::initialise()
{
    if (initialised_)
        return;
    initialised_ = true;

    widget_ = new QWebEngineView(this);
    // Whether scripts may open windows is the profile's setting (the factory's).
    page_ = new WebEnginePage(profile_, this);
    engineDefaultEncoding_ = page_->settings()->defaultTextEncoding();
    widget_->setPage(page_);
    applySettings();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget_);
    setFocusProxy(widget_);

    connect(page_, &WebEnginePage::navigationAsked, this, &WebEngineView::onNavigationAsked, Qt::DirectConnection);
    connect(page_, &QWebEnginePage::newWindowRequested, this, &WebEngineView::onNewWindowRequested,
            Qt::DirectConnection);
    connect(page_, &QWebEnginePage::loadingChanged, this, &WebEngineView::onLoadingChanged);
    connect(page_, &QWebEnginePage::loadProgress, this, &WebEngineView::onLoadProgress);
    connect(page_, &QWebEnginePage::urlChanged, this, &WebEngineView::emitCommandStates);
    connect(page_, &QWebEnginePage::titleChanged, this,
            [this](const QString& title) { emit TitleChange(this, displayTitle(title)); });
    connect(page_, &QWebEnginePage::linkHovered, this,
            [this](const QString& address) { emit StatusTextChange(this, address); });
    connect(page_, &QWebEnginePage::certificateError, this, &WebEngineView::onCertificateError);
    connect(page_, &QWebEnginePage::proxyAuthenticationRequired, this, &WebEngineView::onProxyAuthentication);
    connect(page_, &WebEnginePage::consoleMessage, this, &WebEngineView::onConsoleMessage);
    connect(page_, &QWebEnginePage::findTextFinished, this, [this](const QWebEngineFindTextResult& result) {
        emit FindTextResult(this, result.activeMatch(), result.numberOfMatches());
    });
    applyTheme();
}

void WebEngineView::applySettings()
{
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, javaScriptEnabled_);
    page_->setAudioMuted(soundsMuted_);
    page_->setZoomFactor(zoomFactorOf(zoomLevel_));
}

BrowserView::UserInterfaceOptions WebEngineView::userInterfaceOptions() const
{
    return options_;
}

void WebEngineView::setUserInterfaceOptions(UserInterfaceOptions options)
{
    // ForceOpenNewWindow is read on every followed link. EnableThemes gives the
    // page the desktop palette's base colour where a document paints no
    // background of its own. EnableWindowedControls is kept but has nothing to
    // switch: the engine already draws the lists of drop-down controls as
    // windows of their own.
    options_ = options;
    applyTheme();
}

QString WebEngineView::Navigate(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url = AddressFromText(text);
    if (!url.isValid())
        return QStringLiteral("Недопустимый адрес: %1").arg(text);
    initialise();
    if (!page_)
        return QStringLiteral("Браузер уже закрыт");
    page_->load(url);
    return {};
}

QString WebEngineView::GoBack()
{
    if (!page_)
        return ClosedText;
    if (!page_->history()->canGoBack())
        return QStringLiteral("В журнале нет предыдущей страницы");
    page_->triggerAction(QWebEnginePage::Back);
    return {};
}

QString WebEngineView::GoForward()
{
    if (!page_)
        return ClosedText;
    if (!page_->history()->canGoForward())
        return QStringLiteral("В журнале нет следующей страницы");
    page_->triggerAction(QWebEnginePage::Forward);
    return {};
}

QString WebEngineView::Stop()
{
    if (!page_)
        return ClosedText;
    page_->triggerAction(QWebEnginePage::Stop);
    return {};
}

QString WebEngineView::Refresh()
{
    if (!page_)
        return ClosedText;
    if (page_->url().isEmpty())
        return {};
    forcedCharacterSet_.clear();
    page_->triggerAction(QWebEnginePage::Reload);
    return {};
}

void WebEngineView::ExecEdit(EditCommand command)
{
    if (!HasDocument())
        return;
    switch (command) {
    case EditCommand::Cut: page_->triggerAction(QWebEnginePage::Cut); break;
    case EditCommand::Copy: page_->triggerAction(QWebEnginePage::Copy); break;
    case EditCommand::Paste: page_->triggerAction(QWebEnginePage::Paste); break;
    case EditCommand::SelectAll: page_->triggerAction(QWebEnginePage::SelectAll); break;
    }
}

QString WebEngineView::SavePage(const QString& path, SaveFormat format)
{
    if (!page_)
        return ClosedText;
    if (!HasDocument())
        return {};
    const QFileInfo target(path);
    if (!target.dir().exists())
        return QStringLiteral("Папка не существует: %1").arg(target.absolutePath());
    QWebEngineDownloadRequest::SavePageFormat engineFormat = QWebEngineDownloadRequest::SingleHtmlSaveFormat;
    if (format == SaveFormat::CompletePage)
        engineFormat = QWebEngineDownloadRequest::CompleteHtmlSaveFormat;
    else if (format == SaveFormat::Mhtml)
        engineFormat = QWebEngineDownloadRequest::MimeHtmlSaveFormat;
    page_->save(target.absoluteFilePath(), engineFormat);
    return {};
}

void WebEngineView::watchSave(QWebEngineDownloadRequest* download)
{
    const QPointer<QWebEngineDownloadRequest> request(download);
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, request] {
        if (!request || !request->isFinished())
            return;
        const QString path = QDir(request->downloadDirectory()).filePath(request->downloadFileName());
        const bool written = request->state() == QWebEngineDownloadRequest::DownloadCompleted;
        QString error;
        if (!written) {
            error = request->interruptReasonString();
            if (error.isEmpty())
                error = QStringLiteral("Страница не сохранена");
        }
        emit SaveFinished(this, path, error);
    });
}

QString WebEngineView::Print(QPrinter* printer)
{
    if (!widget_)
        return ClosedText;
    if (!HasDocument())
        return {};
    const QPointer<WebEngineView> self(this);
    QEventLoop loop;
    bool finished = false;
    bool printed = false;
    connect(widget_, &QWebEngineView::printFinished, &loop, [&](bool success) {
        finished = true;
        printed = success;
        loop.quit();
    });
    connect(widget_, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(kPrintLimitMs, &loop, &QEventLoop::quit);
    widget_->print(printer);
    if (!finished)
        loop.exec();
    if (!self || !finished)
        return self ? QStringLiteral("Печать не завершилась") : ClosedText;
    return printed ? QString() : QStringLiteral("Не удалось напечатать страницу");
}

void WebEngineView::FindText(const QString& text, bool backward, bool caseSensitive)
{
    if (!HasDocument())
        return;
    QWebEnginePage::FindFlags flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    if (caseSensitive)
        flags |= QWebEnginePage::FindCaseSensitively;
    page_->findText(text, flags);
}

QString WebEngineView::SourceAddress() const
{
    const QString address = LocationURL();
    return address.isEmpty() ? QString() : QStringLiteral("view-source:") + address;
}

void WebEngineView::ScrollTo(int x, int y)
{
    if (HasDocument())
        page_->runJavaScript(QStringLiteral("window.scrollTo(%1, %2)").arg(x).arg(y), QWebEngineScript::ApplicationWorld);
}

QString WebEngineView::CreateDesktopShortcut()
{
    if (!HasDocument())
        return {};
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return QStringLiteral("Папка рабочего стола недоступна");
    const QString base = shortcutBaseName(LocationName());
    QString path = QDir(folder).filePath(base + QStringLiteral(".desktop"));
    for (int n = 2; QFile::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1 (%2).desktop").arg(base).arg(n));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Link\nName=%1\nURL=%2\nIcon=text-html\n")
                              .arg(desktopValue(LocationName()), desktopValue(page_->url().toString(QUrl::FullyEncoded)));
    file.write(entry.toUtf8());
    if (!file.commit())
        return file.errorString();
    return {};
}

bool WebEngineView::SetCharacterSet(const QString& name)
{
    if (!HasDocument())
        return false;
    if (name == QLatin1String("_autodetect_all")) {
        page_->settings()->setDefaultTextEncoding(engineDefaultEncoding_);
        forcedCharacterSet_.clear();
        page_->triggerAction(QWebEnginePage::Reload);
        return true;
    }
    if (!isPlainCharsetName(name) || isReplacementLabel(name) || !QStringDecoder(name.toLatin1().constData()).isValid())
        return false;
    page_->settings()->setDefaultTextEncoding(name);
    forcedCharacterSet_ = name;
    // The bytes come again from the engine's cache or the server; the
    // document is replaced by their text in the chosen set.
    static const QString script = QStringLiteral(
        "(function (label) {"
        "  var request = new XMLHttpRequest();"
        "  request.open('GET', location.href);"
        "  request.responseType = 'arraybuffer';"
        "  request.onload = function () {"
        "    var text = new TextDecoder(label).decode(request.response);"
        "    document.open(); document.write(text); document.close();"
        "  };"
        "  request.send();"
        "})(%1)");
    page_->runJavaScript(script.arg(u'\'' + name + u'\''), QWebEngineScript::ApplicationWorld);
    return true;
}

QString WebEngineView::CharacterSet() const
{
    if (!HasDocument())
        return {};
    return forcedCharacterSet_.isEmpty() ? facts_.characterSet : forcedCharacterSet_;
}

BrowserView::ZoomRange WebEngineView::zoomRange() const
{
    return {0, int(std::size(kZoomFactors)) - 1};
}

int WebEngineView::Zoom() const
{
    return zoomLevel_;
}

void WebEngineView::setZoom(int level)
{
    const ZoomRange range = zoomRange();
    zoomLevel_ = std::clamp(level, range.low, range.high);
    if (page_)
        page_->setZoomFactor(zoomFactorOf(zoomLevel_));
}

qreal WebEngineView::zoomFactorOf(int level)
{
    return kZoomFactors[std::clamp(level, 0, int(std::size(kZoomFactors)) - 1)];
}

bool WebEngineView::FullScreen() const
{
    return fullScreenWindow_ != nullptr;
}

void WebEngineView::setFullScreen(bool on)
{
    if (on == FullScreen() || !widget_)
        return;
    if (!on) {
        leaveFullScreen();
        return;
    }
    // A window of its own that the view's widget moves into; this view and
    // the window that holds it stay as they are.
    auto* window = new QWidget(nullptr, Qt::Window);
    window->installEventFilter(this);
    window->setWindowTitle(LocationName());
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget_);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        leaveFullScreen();
        emit PropertyChange(this, QStringLiteral("FullScreen"));
    });
    fullScreenWindow_ = window;
    window->showFullScreen();
}

bool WebEngineView::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the full-screen window (by the desktop) ends full screen; the
    // page stays.
    if (watched == fullScreenWindow_ && event->type() == QEvent::Close) {
        event->ignore();
        QMetaObject::invokeMethod(this, [this] {
            leaveFullScreen();
            emit PropertyChange(this, QStringLiteral("FullScreen"));
        }, Qt::QueuedConnection);
        return true;
    }
    return BrowserView::eventFilter(watched, event);
}

void WebEngineView::leaveFullScreen()
{
    if (!fullScreenWindow_)
        return;
    if (widget_)
        layout()->addWidget(widget_);
    QWidget* window = fullScreenWindow_;
    fullScreenWindow_ = nullptr;
    window->deleteLater();
}

bool WebEngineView::JavaScriptEnabled() const
{
    return javaScriptEnabled_;
}

void WebEngineView::setJavaScriptEnabled(bool enabled)
{
    javaScriptEnabled_ = enabled;
    if (page_)
        page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
}

bool WebEngineView::PageSoundsMuted() const
{
    return soundsMuted_;
}

void WebEngineView::setPageSoundsMuted(bool muted)
{
    soundsMuted_ = muted;
    if (page_)
        page_->setAudioMuted(muted);
}

bool WebEngineView::RegisterAsBrowser() const
{
    return registerAsBrowser_;
}

void WebEngineView::setRegisterAsBrowser(bool on)
{
    registerAsBrowser_ = on;
}

BrowserView::ScriptErrorAction WebEngineView::scriptErrorAction() const
{
    return scriptErrorAction_;
}

void WebEngineView::setScriptErrorAction(ScriptErrorAction action)
{
    scriptErrorAction_ = action;
}

ProxySettings WebEngineView::proxySettings() const
{
    return proxy_;
}

void WebEngineView::setProxySettings(const ProxySettings& settings)
{
    proxy_ = settings;
}

QWebEnginePage* WebEngineView::page() const
{
    return page_;
}

void WebEngineView::releaseEngine()
{
    QWidget* window = fullScreenWindow_;
    fullScreenWindow_ = nullptr;
    delete widget_;
    delete page_;
    delete window;
}

void WebEngineView::onNavigationAsked(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame,
                                      bool* accept)
{
    if (!isMainFrame)
        return;
    const bool requestedContent = std::exchange(openingRequestedContent_, false);
    // Links within the page (#anchors) scroll without asking, so they stay in place.
    if (options_.testFlag(ForceOpenNewWindow) && type == QWebEnginePage::NavigationTypeLinkClicked
        && !requestedContent) {
        // The link never navigates this view; the new view, if any, goes there.
        *accept = false;
        openLinkInNewWindow(url);
        return;
    }
    bool cancel = false;
    emit BeforeNavigate2(this, url.toString(), isUserInitiated(type), &cancel);
    *accept = !cancel;
}

void WebEngineView::openLinkInNewWindow(const QUrl& url)
{
    bool cancel = false;
    BrowserView* target = nullptr;
    emit NewWindow2(this, true, &target, &cancel);
    if (cancel || !target || target == this)
        return;
    target->initialise();
    target->Navigate(url.toString(QUrl::FullyEncoded));
}

void WebEngineView::onNewWindowRequested(QWebEngineNewWindowRequest& request)
{
    bool cancel = false;
    BrowserView* target = nullptr;
    emit NewWindow2(this, request.isUserInitiated(), &target, &cancel);
    // An unhandled request falls through to createWindow, which refuses it.
    if (cancel || !target || target == this)
        return;
    target->initialise();
    auto* engineTarget = qobject_cast<WebEngineView*>(target);
    if (engineTarget && engineTarget->page_ && engineTarget->page_->profile() == page_->profile()) {
        engineTarget->openingRequestedContent_ = true;
        request.openIn(engineTarget->page_);
    }
    else if (!request.requestedUrl().isEmpty())
        target->Navigate(request.requestedUrl().toString(QUrl::FullyEncoded));
}

void WebEngineView::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        onLoadStarted();
    else {
        const bool succeeded = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
        onLoadFinished(succeeded || info.isErrorPage(), succeeded);
    }
}

void WebEngineView::onLoadStarted()
{
    ++loadSerial_;
    readyState_ = ReadyStateLoading;
    certificateError_ = false;
    busy_ = true;
    emit DownloadBegin(this);
    emit PropertyChange(this, QStringLiteral("Busy"));
}

void WebEngineView::onLoadProgress(int percent)
{
    // Late reports after the end would hide the end marker.
    if (busy_)
        emit ProgressChange(this, percent * (kProgressMax / 100), kProgressMax);
}

void WebEngineView::onLoadFinished(bool showsNewDocument, bool succeeded)
{
    busy_ = false;
    if (showsNewDocument) {
        hasDocument_ = true;
        lastLoadSucceeded_ = succeeded;
        forcedCharacterSet_.clear();
        scriptErrorReported_ = false;
        // Until the document has been examined only its address is known:
        // nothing of the document before it may stand for it meanwhile
        // (NavigateComplete2 handlers read the protocol).
        facts_ = {};
        if (succeeded)
            facts_.protocol = page_->url().scheme() + u':';
    }
    readyState_ = hasDocument_ ? ReadyStateInteractive : ReadyStateUninitialized;
    if (hasDocument_)
        examineDocument();
    emit PropertyChange(this, QStringLiteral("Busy"));
    if (showsNewDocument)
        emit NavigateComplete2(this, LocationURL());
    emitCommandStates();
    emit ProgressChange(this, -1, kProgressMax);
    emit DownloadComplete(this);
}

void WebEngineView::examineDocument()
{
    const int serial = loadSerial_;
    const QPointer<WebEngineView> self(this);
    static const QString script = QStringLiteral(
        "[document.contentType, location.protocol, document.characterSet, document.lastModified]");
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self, serial](const QVariant& result) {
        if (!self || serial != self->loadSerial_ || self->busy_)
            return;
        const QVariantList facts = result.toList();
        self->facts_ = {facts.value(0).toString(), facts.value(1).toString(), facts.value(2).toString(),
                        facts.value(3).toString()};
        self->readyState_ = ReadyStateComplete;
        emit self->DocumentComplete(self);
    });
}

void WebEngineView::onCertificateError(const QWebEngineCertificateError& error)
{
    // Not accepted: the engine shows its error page. Marked either way, so
    // no page of this load counts as secure.
    Q_UNUSED(error)
    certificateError_ = true;
}

void WebEngineView::onProxyAuthentication(const QUrl&, QAuthenticator* authenticator, const QString&)
{
    if (proxy_.UserName.isEmpty())
        return;
    authenticator->setUser(proxy_.UserName);
    authenticator->setPassword(proxy_.Password);
}

void WebEngineView::onConsoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString& message,
                                     int line, const QString& source)
{
    // Uncaught exceptions only: console.error() calls of the page are no errors.
    if (level != QWebEnginePage::ErrorMessageLevel || !message.startsWith(QLatin1String("Uncaught"))
        || scriptErrorAction_ != ScriptErrorAction::AskUser || scriptErrorReported_)
        return;
    scriptErrorReported_ = true;
    QMetaObject::invokeMethod(
        this, [this, message, line, source] { emit ScriptError(this, message, line, source); }, Qt::QueuedConnection);
}

void WebEngineView::changeEvent(QEvent* event)
{
    BrowserView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void WebEngineView::emitCommandStates()
{
    emit CommandStateChange(this, kCommandBack, page_->history()->canGoBack());
    emit CommandStateChange(this, kCommandForward, page_->history()->canGoForward());
}

void WebEngineView::applyTheme()
{
    if (page_)
        page_->setBackgroundColor(options_.testFlag(EnableThemes) ? palette().color(QPalette::Base) : QColor(Qt::white));
}

QString WebEngineView::displayTitle(const QString& title) const
{
    // The engine reports the address, shortened for display, as the title of
    // a page that has none; show the full address then.
    const QUrl url = page_ ? page_->url() : QUrl();
    const auto plain = QUrl::RemoveUserInfo | QUrl::StripTrailingSlash;
    const bool isAddress = title.isEmpty() || (url.isLocalFile() && title == url.fileName())
                           || QUrl::fromUserInput(title).adjusted(plain) == url.adjusted(plain);
    return isAddress ? LocationURL() : title;
}
