#include "platform/web_engine_view.h"

#include <utility>

#include <QEvent>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <array>

#include "platform/web_engine_page.h"

namespace {

constexpr int kProgressMax = 10000;
constexpr int kCommandForward = 1;
constexpr int kCommandBack = 2;

// Schemes that the text of an address may start with; anything else before
// a colon ("localhost:8080", "example.com:81/x") is a host with a port.
bool isKnownScheme(const QString& scheme)
{
    static constexpr std::array<QLatin1StringView, 11> known = {
        QLatin1StringView("http"),  QLatin1StringView("https"),       QLatin1StringView("file"),
        QLatin1StringView("ftp"),   QLatin1StringView("about"),       QLatin1StringView("data"),
        QLatin1StringView("blob"),  QLatin1StringView("view-source"), QLatin1StringView("javascript"),
        QLatin1StringView("mailto"), QLatin1StringView("qrc"),
    };
    const QString lower = scheme.toLower();
    return std::find(known.begin(), known.end(), lower) != known.end();
}

QString schemeOf(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    return scheme.match(text).captured(1);
}

// The address a typed text stands for: a missing scheme means http, a path
// from the root means a local file. Invalid when no usable address results
// (a network address needs a valid host).
QUrl addressFromText(const QString& text)
{
    if (text.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(text);
    const QUrl url = isKnownScheme(schemeOf(text)) ? QUrl(text, QUrl::TolerantMode)
                                                   : QUrl(QStringLiteral("http://") + text, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    const bool needsHost = scheme == QLatin1String("http") || scheme == QLatin1String("https")
                           || scheme == QLatin1String("ftp");
    if (!url.isValid() || (needsHost && url.host().isEmpty()))
        return {};
    return url;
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

void WebEngineView::initialise()
{
    if (initialised_)
        return;
    initialised_ = true;

    widget_ = new QWebEngineView(this);
    page_ = new WebEnginePage(profile_, this);
    // Pop-ups reach NewWindow2, whose handler decides about them.
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    widget_->setPage(page_);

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
    applyTheme();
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
    const QUrl url = addressFromText(text);
    if (!url.isValid())
        return QStringLiteral("Недопустимый адрес: %1").arg(text);
    initialise();
    if (!page_)
        return QStringLiteral("Браузер уже закрыт");
    page_->load(url);
    return {};
}

QWebEnginePage* WebEngineView::page() const
{
    return page_;
}

void WebEngineView::releaseEngine()
{
    delete widget_;
    delete page_;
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
    else
        onLoadFinished(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus || info.isErrorPage());
}

void WebEngineView::onLoadStarted()
{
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

void WebEngineView::onLoadFinished(bool showsNewDocument)
{
    busy_ = false;
    emit PropertyChange(this, QStringLiteral("Busy"));
    if (showsNewDocument)
        emit NavigateComplete2(this, LocationURL());
    emitCommandStates();
    emit ProgressChange(this, -1, kProgressMax);
    emit DownloadComplete(this);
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
