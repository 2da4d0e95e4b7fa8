/*
 * Stands in for an engine view with plain member variables: getters return what the test or an
 * earlier call stored, and no page is ever loaded. Operations append a line to m_calls and many of
 * them go through answer(), which hands out errors queued by setError; Navigate keeps its own list
 * and its own error. The raise methods emit signals synchronously to directly connected handlers,
 * some updating state first so that a handler querying the view sees values that fit the event.
 * simulateLoad chains these into a full page load.
 */
#include "support/fake_browser_view.h"

#include <QUrl>

FakeBrowserView::FakeBrowserView(QWidget* parent) : BrowserView(parent) {}

QString FakeBrowserView::LocationURL() const { return m_url; }
QString FakeBrowserView::LocationName() const { return m_name; }
bool FakeBrowserView::Busy() const { return m_busy; }
int FakeBrowserView::ReadyState() const { return m_readyState; }
bool FakeBrowserView::HasDocument() const { return m_hasDocument; }
bool FakeBrowserView::IsHtmlDocument() const { return m_hasDocument && m_html; }
QString FakeBrowserView::DocumentProtocol() const { return m_protocol; }
bool FakeBrowserView::SecureConnection() const { return m_secure; }

PageProperties FakeBrowserView::pageProperties() const
{
    PageProperties properties;
    // Without a document the result stays default-constructed, whatever address, title or
    // character set has been stored.
    if (!m_hasDocument)
        return properties;
    properties.Title = m_name;
    properties.Address = m_url;
    properties.Protocol = m_protocol;
    properties.MimeType = m_html ? QStringLiteral("text/html") : QStringLiteral("image/png");
    properties.CharacterSet = m_characterSet;
    properties.Secure = m_secure;
    return properties;
}

void FakeBrowserView::initialise() { ++m_initialiseCount; }
BrowserView::UserInterfaceOptions FakeBrowserView::userInterfaceOptions() const { return m_options; }
void FakeBrowserView::setUserInterfaceOptions(UserInterfaceOptions options) { m_options = options; }

// Only logs the address: the location stays as it was and no event is raised, so a test follows up
// with simulateLoad or the raise methods. Unlike errors queued with setError, the error here isn't
// used up and comes back on each call until setNavigateError replaces it.
QString FakeBrowserView::Navigate(const QString& address)
{
    m_navigations << address;
    return m_navigateError;
}

// Logs the call before looking for an error, so a failing operation is recorded as well. The first
// queued error with this name is removed and returned. With "a" and then "b" queued for Print,
// three Print calls answer "a", "b" and an empty string, while errors for other operations stay
// queued.
QString FakeBrowserView::answer(const QString& operation, const QString& call)
{
    m_calls << call;
    for (qsizetype i = 0; i < m_errors.size(); ++i) {
        if (m_errors[i].first == operation)
            return m_errors.takeAt(i).second;
    }
    return {};
}

QByteArray FakeBrowserView::saveHistory() const { return m_history; }

bool FakeBrowserView::PageCrashed() const { return m_crashed; }

// The flag is set before the signal so that a handler asking PageCrashed already gets true.
// Nothing clears it afterwards, not even simulateLoad.
void FakeBrowserView::raiseRendererEnded()
{
    m_crashed = true;
    emit RendererEnded(this);
}

// The history is stored even when a queued error is returned, so saveHistory answers the new bytes
// after a failed restore too.
QString FakeBrowserView::restoreHistory(const QByteArray& history)
{
    m_history = history;
    return answer(QStringLiteral("restoreHistory"), QStringLiteral("restoreHistory ") + QString::fromLatin1(history));
}

void FakeBrowserView::setHistory(const QByteArray& history) { m_history = history; }

QString FakeBrowserView::GoBack() { return answer(QStringLiteral("GoBack"), QStringLiteral("GoBack")); }
QString FakeBrowserView::GoForward() { return answer(QStringLiteral("GoForward"), QStringLiteral("GoForward")); }
QString FakeBrowserView::Stop() { return answer(QStringLiteral("Stop"), QStringLiteral("Stop")); }
QString FakeBrowserView::Refresh() { return answer(QStringLiteral("Refresh"), QStringLiteral("Refresh")); }

void FakeBrowserView::ExecEdit(EditCommand command)
{
    // The command's numeric value indexes this table, so its order has to follow EditCommand, and
    // a new command needs an entry here.
    static const char* const names[] = {"Cut", "Copy", "Paste", "SelectAll"};
    m_calls << QStringLiteral("ExecEdit %1").arg(QString::fromLatin1(names[int(command)]));
}

QString FakeBrowserView::SavePage(const QString& path, SaveFormat format)
{
    // The format is logged as its enum number, so expected strings in tests depend on the order of
    // SaveFormat.
    return answer(QStringLiteral("SavePage"), QStringLiteral("SavePage %1 %2").arg(path).arg(int(format)));
}

QString FakeBrowserView::Print(QPrinter*) { return answer(QStringLiteral("Print"), QStringLiteral("Print")); }

QString FakeBrowserView::PrintToPdf(const QString& path, const QPageLayout& layout, const QPageRanges& ranges)
{
    // The three strings go to one arg() call, which substitutes them in a single pass; a percent
    // sign in the path is therefore not mistaken for a placeholder.
    return answer(QStringLiteral("PrintToPdf"), QStringLiteral("PrintToPdf %1 %2 %3")
                                                    .arg(path, layout.pageSize().key(), ranges.toString()));
}

void FakeBrowserView::FindText(const QString& text, bool backward, bool caseSensitive)
{
    // The flags are logged as 1 or 0: searching forward for "abc" with case sensitivity gives
    // "FindText abc 0 1".
    m_calls << QStringLiteral("FindText %1 %2 %3").arg(text).arg(backward).arg(caseSensitive);
}

QString FakeBrowserView::SourceAddress() const
{
    return m_url.isEmpty() ? QString() : QStringLiteral("view-source:") + m_url;
}

void FakeBrowserView::ScrollTo(int x, int y) { m_calls << QStringLiteral("ScrollTo %1 %2").arg(x).arg(y); }

QString FakeBrowserView::CreateDesktopShortcut()
{
    return answer(QStringLiteral("CreateDesktopShortcut"), QStringLiteral("CreateDesktopShortcut"));
}

bool FakeBrowserView::SetCharacterSet(const QString& name)
{
    m_calls << QStringLiteral("SetCharacterSet %1").arg(name);
    // A refused name is still logged, but the previous character set stays in force.
    if (name == QLatin1String("unknown"))
        return false;
    m_characterSet = name;
    return true;
}

QString FakeBrowserView::CharacterSet() const { return m_characterSet; }
BrowserView::ZoomRange FakeBrowserView::zoomRange() const { return m_zoomRange; }
int FakeBrowserView::Zoom() const { return m_zoom; }
qreal FakeBrowserView::PageZoom() const { return m_pageZoom; }

// Both zoom setters log the call as well as storing the value, so a test can check how often and
// in what order they were used.
void FakeBrowserView::setPageZoom(qreal factor)
{
    m_calls << QStringLiteral("setPageZoom %1").arg(factor);
    m_pageZoom = factor;
}

void FakeBrowserView::setZoom(int level)
{
    m_calls << QStringLiteral("setZoom %1").arg(level);
    m_zoom = level;
}

bool FakeBrowserView::FullScreen() const { return m_fullScreen; }
// This setter and those down to setProxySettings only store the value: they add nothing to calls()
// and raise no event, so tests check them through the getters.
void FakeBrowserView::setFullScreen(bool on) { m_fullScreen = on; }
bool FakeBrowserView::JavaScriptEnabled() const { return m_javaScript; }
void FakeBrowserView::setJavaScriptEnabled(bool enabled) { m_javaScript = enabled; }
bool FakeBrowserView::PageSoundsMuted() const { return m_soundsMuted; }
void FakeBrowserView::setPageSoundsMuted(bool muted) { m_soundsMuted = muted; }
bool FakeBrowserView::RegisterAsBrowser() const { return m_registerAsBrowser; }
void FakeBrowserView::setRegisterAsBrowser(bool on) { m_registerAsBrowser = on; }
BrowserView::ScriptErrorAction FakeBrowserView::scriptErrorAction() const { return m_scriptErrorAction; }
void FakeBrowserView::setScriptErrorAction(ScriptErrorAction action) { m_scriptErrorAction = action; }
ProxySettings FakeBrowserView::proxySettings() const { return m_proxy; }
void FakeBrowserView::setProxySettings(const ProxySettings& settings) { m_proxy = settings; }

// The test-side setters change state silently. A handler learns of the change only when the test
// raises the matching event afterwards.
void FakeBrowserView::setLocationURL(const QString& address) { m_url = address; }
void FakeBrowserView::setLocationName(const QString& name) { m_name = name; }
void FakeBrowserView::setBusy(bool busy) { m_busy = busy; }
void FakeBrowserView::setReadyState(int state) { m_readyState = state; }
void FakeBrowserView::setHasDocument(bool has) { m_hasDocument = has; }
void FakeBrowserView::setHtmlDocument(bool html) { m_html = html; }
void FakeBrowserView::setDocumentProtocol(const QString& protocol) { m_protocol = protocol; }
void FakeBrowserView::setSecureConnection(bool secure) { m_secure = secure; }
void FakeBrowserView::setZoomRange(ZoomRange range) { m_zoomRange = range; }
void FakeBrowserView::setNavigateError(const QString& error) { m_navigateError = error; }
// Errors are queued, not replaced. The operation must match exactly the name that the method
// passes to answer(); methods that log directly, such as ExecEdit, FindText and ScrollTo, never
// consult this queue.
void FakeBrowserView::setError(const QString& operation, const QString& error) { m_errors.append({operation, error}); }
QStringList FakeBrowserView::navigations() const { return m_navigations; }
QStringList FakeBrowserView::calls() const { return m_calls; }
int FakeBrowserView::initialiseCount() const { return m_initialiseCount; }

bool FakeBrowserView::raiseBeforeNavigate(const QString& address, bool userInitiated)
{
    // Handlers write through a pointer to this local, so they have to be connected directly and
    // finish before emit returns. With no handler the navigation counts as not cancelled.
    bool cancel = false;
    emit BeforeNavigate2(this, address, userInitiated, &cancel);
    return cancel;
}

// Returns the view a handler supplied, or null if none did. The cancel pointer may be null when
// the test doesn't care about that answer.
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
    // Set before the signal, so a handler reading ReadyState during DocumentComplete sees the
    // finished state.
    m_readyState = ReadyStateComplete;
    emit DocumentComplete(this);
}

void FakeBrowserView::raiseSaveFinished(const QString& path, const QString& error) { emit SaveFinished(this, path, error); }
void FakeBrowserView::raiseFindTextResult(int activeMatch, int matches) { emit FindTextResult(this, activeMatch, matches); }

void FakeBrowserView::raiseScriptError(const QString& message, int line, const QString& source)
{
    emit ScriptError(this, message, line, source);
}

// State changes are interleaved with the events on purpose, as handlers may query the view during
// each one. SecureConnection is left alone, even for an https address, so a test wanting a secure
// page calls setSecureConnection itself.
void FakeBrowserView::simulateLoad(const QString& address, const QString& title)
{
    // PropertyChange carries only the property's name, so the new value has to be in place before
    // it is raised.
    m_busy = true;
    m_readyState = ReadyStateLoading;
    raiseDownloadBegin();
    raisePropertyChange(QStringLiteral("Busy"));
    raiseProgressChange(5000);
    // Handlers of the events above still see the previous address; from here on they see the new
    // one.
    m_url = address;
    raiseCommandStateChange(2, false);
    raiseCommandStateChange(1, false);
    // An empty title falls back to the address, which then is both LocationName and the
    // TitleChange text.
    m_name = title.isEmpty() ? address : title;
    raiseTitleChange(m_name);
    // The document's properties are all in place before the second "Busy" event, so a handler that
    // refreshes on it finds a document that is no longer loading.
    m_busy = false;
    m_hasDocument = true;
    m_html = true;
    // The protocol keeps its colon: an https address gives "https:".
    m_protocol = QUrl(address).scheme() + u':';
    m_readyState = ReadyStateInteractive;
    raisePropertyChange(QStringLiteral("Busy"));
    raiseNavigateComplete(address);
    raiseCommandStateChange(2, false);
    raiseCommandStateChange(1, false);
    raiseProgressChange(-1);
    raiseDownloadComplete();
    // Comes last because it moves ReadyState from interactive to complete; the events before it
    // still report interactive.
    raiseDocumentComplete();
}
