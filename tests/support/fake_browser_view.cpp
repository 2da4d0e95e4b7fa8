#include "support/fake_browser_view.h"

#include <QUrl>

FakeBrowserView::FakeBrowserView(QWidget* parent) : BrowserView(parent) {}

QString FakeBrowserView::LocationURL() const { return url_; }
QString FakeBrowserView::LocationName() const { return name_; }
bool FakeBrowserView::Busy() const { return busy_; }
int FakeBrowserView::ReadyState() const { return readyState_; }
bool FakeBrowserView::HasDocument() const { return hasDocument_; }
bool FakeBrowserView::IsHtmlDocument() const { return hasDocument_ && html_; }
QString FakeBrowserView::DocumentProtocol() const { return protocol_; }
bool FakeBrowserView::SecureConnection() const { return secure_; }

PageProperties FakeBrowserView::pageProperties() const
{
    PageProperties properties;
    if (!hasDocument_)
        return properties;
    properties.Title = name_;
    properties.Address = url_;
    properties.Protocol = protocol_;
    properties.MimeType = html_ ? QStringLiteral("text/html") : QStringLiteral("image/png");
    properties.CharacterSet = characterSet_;
    properties.Secure = secure_;
    return properties;
}

void FakeBrowserView::initialise() { ++initialiseCount_; }
BrowserView::UserInterfaceOptions FakeBrowserView::userInterfaceOptions() const { return options_; }
void FakeBrowserView::setUserInterfaceOptions(UserInterfaceOptions options) { options_ = options; }

QString FakeBrowserView::Navigate(const QString& address)
{
    navigations_ << address;
    return navigateError_;
}

QString FakeBrowserView::answer(const QString& operation, const QString& call)
{
    calls_ << call;
    for (qsizetype i = 0; i < errors_.size(); ++i) {
        if (errors_[i].first == operation)
            return errors_.takeAt(i).second;
    }
    return {};
}

QString FakeBrowserView::GoBack() { return answer(QStringLiteral("GoBack"), QStringLiteral("GoBack")); }
QString FakeBrowserView::GoForward() { return answer(QStringLiteral("GoForward"), QStringLiteral("GoForward")); }
QString FakeBrowserView::Stop() { return answer(QStringLiteral("Stop"), QStringLiteral("Stop")); }
QString FakeBrowserView::Refresh() { return answer(QStringLiteral("Refresh"), QStringLiteral("Refresh")); }

void FakeBrowserView::ExecEdit(EditCommand command)
{
    static const char* const names[] = {"Cut", "Copy", "Paste", "SelectAll"};
    calls_ << QStringLiteral("ExecEdit %1").arg(QString::fromLatin1(names[int(command)]));
}

QString FakeBrowserView::SavePage(const QString& path, SaveFormat format)
{
    return answer(QStringLiteral("SavePage"), QStringLiteral("SavePage %1 %2").arg(path).arg(int(format)));
}

QString FakeBrowserView::Print(QPrinter*) { return answer(QStringLiteral("Print"), QStringLiteral("Print")); }

void FakeBrowserView::FindText(const QString& text, bool backward, bool caseSensitive)
{
    calls_ << QStringLiteral("FindText %1 %2 %3").arg(text).arg(backward).arg(caseSensitive);
}

QString FakeBrowserView::SourceAddress() const
{
    return url_.isEmpty() ? QString() : QStringLiteral("view-source:") + url_;
}

void FakeBrowserView::ScrollTo(int x, int y) { calls_ << QStringLiteral("ScrollTo %1 %2").arg(x).arg(y); }

QString FakeBrowserView::CreateDesktopShortcut()
{
    return answer(QStringLiteral("CreateDesktopShortcut"), QStringLiteral("CreateDesktopShortcut"));
}

bool FakeBrowserView::SetCharacterSet(const QString& name)
{
    calls_ << QStringLiteral("SetCharacterSet %1").arg(name);
    if (name == QLatin1String("unknown"))
        return false;
    characterSet_ = name;
    return true;
}

QString FakeBrowserView::CharacterSet() const { return characterSet_; }
BrowserView::ZoomRange FakeBrowserView::zoomRange() const { return zoomRange_; }
int FakeBrowserView::Zoom() const { return zoom_; }

void FakeBrowserView::setZoom(int level)
{
    calls_ << QStringLiteral("setZoom %1").arg(level);
    zoom_ = level;
}

bool FakeBrowserView::FullScreen() const { return fullScreen_; }
void FakeBrowserView::setFullScreen(bool on) { fullScreen_ = on; }
bool FakeBrowserView::JavaScriptEnabled() const { return javaScript_; }
void FakeBrowserView::setJavaScriptEnabled(bool enabled) { javaScript_ = enabled; }
bool FakeBrowserView::PageSoundsMuted() const { return soundsMuted_; }
void FakeBrowserView::setPageSoundsMuted(bool muted) { soundsMuted_ = muted; }
bool FakeBrowserView::RegisterAsBrowser() const { return registerAsBrowser_; }
void FakeBrowserView::setRegisterAsBrowser(bool on) { registerAsBrowser_ = on; }
BrowserView::ScriptErrorAction FakeBrowserView::scriptErrorAction() const { return scriptErrorAction_; }
void FakeBrowserView::setScriptErrorAction(ScriptErrorAction action) { scriptErrorAction_ = action; }
ProxySettings FakeBrowserView::proxySettings() const { return proxy_; }
void FakeBrowserView::setProxySettings(const ProxySettings& settings) { proxy_ = settings; }

void FakeBrowserView::setLocationURL(const QString& address) { url_ = address; }
void FakeBrowserView::setLocationName(const QString& name) { name_ = name; }
void FakeBrowserView::setBusy(bool busy) { busy_ = busy; }
void FakeBrowserView::setReadyState(int state) { readyState_ = state; }
void FakeBrowserView::setHasDocument(bool has) { hasDocument_ = has; }
void FakeBrowserView::setHtmlDocument(bool html) { html_ = html; }
void FakeBrowserView::setDocumentProtocol(const QString& protocol) { protocol_ = protocol; }
void FakeBrowserView::setSecureConnection(bool secure) { secure_ = secure; }
void FakeBrowserView::setZoomRange(ZoomRange range) { zoomRange_ = range; }
void FakeBrowserView::setNavigateError(const QString& error) { navigateError_ = error; }
void FakeBrowserView::setError(const QString& operation, const QString& error) { errors_.append({operation, error}); }
QStringList FakeBrowserView::navigations() const { return navigations_; }
QStringList FakeBrowserView::calls() const { return calls_; }
int FakeBrowserView::initialiseCount() const { return initialiseCount_; }

bool FakeBrowserView::raiseBeforeNavigate(const QString& address, bool userInitiated)
{
    bool cancel = false;
    emit BeforeNavigate2(this, address, userInitiated, &cancel);
    return cancel;
}

BrowserView* FakeBrowserView::raiseNewWindow(bool userInitiated, bool* cancel)
{
    BrowserView* target = nullptr;
    bool cancelled = false;
    emit NewWindow2(this, userInitiated, &target, &cancelled);
    if (cancel)
        *cancel = cancelled;
    return target;
}

void FakeBrowserView::raiseStatusTextChange(const QString& text) { emit StatusTextChange(this, text); }
void FakeBrowserView::raiseDownloadComplete() { emit DownloadComplete(this); }
void FakeBrowserView::raiseCommandStateChange(int command, bool enable) { emit CommandStateChange(this, command, enable); }
void FakeBrowserView::raiseDownloadBegin() { emit DownloadBegin(this); }
void FakeBrowserView::raiseNavigateComplete(const QString& address) { emit NavigateComplete2(this, address); }
void FakeBrowserView::raiseProgressChange(int progress, int progressMax) { emit ProgressChange(this, progress, progressMax); }
void FakeBrowserView::raisePropertyChange(const QString& property) { emit PropertyChange(this, property); }
void FakeBrowserView::raiseTitleChange(const QString& text) { emit TitleChange(this, text); }
void FakeBrowserView::raiseFileDownload(const Moniker& moniker) { emit FileDownload(this, moniker); }

void FakeBrowserView::raiseDocumentComplete()
{
    readyState_ = ReadyStateComplete;
    emit DocumentComplete(this);
}

void FakeBrowserView::raiseSaveFinished(const QString& path, const QString& error) { emit SaveFinished(this, path, error); }
void FakeBrowserView::raiseFindTextResult(int activeMatch, int matches) { emit FindTextResult(this, activeMatch, matches); }

void FakeBrowserView::raiseScriptError(const QString& message, int line, const QString& source)
{
    emit ScriptError(this, message, line, source);
}

void FakeBrowserView::simulateLoad(const QString& address, const QString& title)
{
    busy_ = true;
    readyState_ = ReadyStateLoading;
    raiseDownloadBegin();
    raisePropertyChange(QStringLiteral("Busy"));
    raiseProgressChange(5000);
    url_ = address;
    raiseCommandStateChange(2, false);
    raiseCommandStateChange(1, false);
    name_ = title.isEmpty() ? address : title;
    raiseTitleChange(name_);
    busy_ = false;
    hasDocument_ = true;
    html_ = true;
    protocol_ = QUrl(address).scheme() + u':';
    readyState_ = ReadyStateInteractive;
    raisePropertyChange(QStringLiteral("Busy"));
    raiseNavigateComplete(address);
    raiseCommandStateChange(2, false);
    raiseCommandStateChange(1, false);
    raiseProgressChange(-1);
    raiseDownloadComplete();
    raiseDocumentComplete();
}
