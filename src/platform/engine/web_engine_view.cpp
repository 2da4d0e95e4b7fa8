/*
 * Drives one engine widget and its page behind the BrowserView interface. The engine is made only
 * by initialise(); until then the setters just keep their values, which initialise() applies.
 * Engine signals arrive in the handlers, which update the shared load state (busy flag, ready
 * state, document facts, load serial) and pass them on as BrowserView signals. Answers of the
 * document scripts come later and are dropped when the serial shows that another load has begun. A
 * certificate error or an ended renderer puts a notice in place of the widget until the next load
 * starts.
 */
#include "platform/engine/web_engine_view.h"

#include <utility>

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QDataStream>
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
#include <QUuid>
#include <QVBoxLayout>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <optional>
#include <array>

#include "platform/engine/certificate_error_page.h"
#include "platform/engine/crashed_page.h"
#include "platform/engine/typed_address.h"
#include "platform/engine/web_engine_page.h"

namespace {

constexpr int ProgressMax = 10000;
// The numbers that CommandStateChange carries for the two history commands.
constexpr int CommandForward = 1;
constexpr int CommandBack = 2;
// Indexed by the zoom level, 0 to 4, with 100 percent at level 2. zoomRange() takes its upper end
// from the array's length; a factor put in the middle changes what the levels after it mean.
constexpr qreal ZoomFactors[] = {0.5, 0.75, 1.0, 1.25, 1.5};
constexpr qreal MinZoomFactor = 0.25;
constexpr qreal MaxZoomFactor = 5.0;
// Printing a long page takes a while; past this the command gives up.
constexpr int PrintLimitMs = 300000;

const QString ClosedText = QStringLiteral("Браузер уже закрыт");
const QString AutomaticTextEncoding = QStringLiteral("utf-8");

// Wraps window.open in every frame before the page's own scripts run: each
// null it returns writes %1 to the console through a console.info taken
// before the page could replace it. The mark lives in the closure only.
const QString RefusedWindowScript = QStringLiteral(R"((() => {
    const open = window.open;
    const tell = console.info.bind(console);
    const mark = '%1';
    window.open = function (...args) {
        const opened = open.apply(this, args);
        if (opened === null)
            tell(mark);
        return opened;
    };
})();)");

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
    // SetCharacterSet() puts the name between single quotes in its script, so a name with a quote
    // or a backslash must not pass here.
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
    // simplified() joins the spaces put in above: "News/Sport" becomes "News Sport". A title of
    // dots alone ends up empty and gets the fallback name.
    name = name.simplified().left(80);
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("Ссылка") : name;
}

// A value of a desktop entry: one line, backslash escaped.
QString desktopValue(const QString& text)
{
    QString value = text;
    // The backslash goes first: done last, it would double the backslashes that the line-break
    // replacements have just put in.
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'\n', QStringLiteral("\\n"));
    value.replace(u'\r', QStringLiteral("\\r"));
    return value;
}

bool isUserInitiated(QWebEnginePage::NavigationType type)
{
    // Judged by the navigation type alone: a redirect and each type not listed count as not the
    // user's. BeforeNavigate2 carries the result.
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

CertificateProblem::Kind kindOf(QWebEngineCertificateError::Type type)
{
    switch (type) {
    case QWebEngineCertificateError::CertificateAuthorityInvalid: return CertificateProblem::Kind::UnknownIssuer;
    case QWebEngineCertificateError::CertificateDateInvalid: return CertificateProblem::Kind::Expired;
    case QWebEngineCertificateError::CertificateCommonNameInvalid: return CertificateProblem::Kind::WrongHost;
    case QWebEngineCertificateError::CertificateRevoked: return CertificateProblem::Kind::Revoked;
    default: return CertificateProblem::Kind::Other;
    }
}

QString certificateName(const QStringList& commonNames, const QStringList& organisations)
{
    const QString name = commonNames.join(QStringLiteral(", "));
    const QString organisation = organisations.join(QStringLiteral(", "));
    if (organisation.isEmpty() || organisation == name)
        return name.isEmpty() ? QStringLiteral("не указано") : name;
    return name.isEmpty() ? organisation : name + QStringLiteral(" (") + organisation + u')';
}

// An empty `leaf`, which onCertificateError() passes when the chain is empty, gives empty name
// lists and invalid dates; the warning then shows its "not stated" and "unknown" texts.
CertificateProblem problemOf(const QWebEngineCertificateError& error, const QSslCertificate& leaf)
{
    CertificateProblem problem;
    problem.kind = kindOf(error.type());
    problem.host = error.url().host();
    problem.subject = certificateName(leaf.subjectInfo(QSslCertificate::CommonName),
                                      leaf.subjectInfo(QSslCertificate::Organization));
    problem.issuer = certificateName(leaf.issuerInfo(QSslCertificate::CommonName),
                                     leaf.issuerInfo(QSslCertificate::Organization));
    problem.validFrom = leaf.effectiveDate();
    problem.validUntil = leaf.expiryDate();
    problem.overridable = error.isOverridable();
    problem.engineText = error.description();
    return problem;
}

} // namespace

// The profile and the set are borrowed and must outlive the view; the set must not be null, as
// onCertificateError() uses it unchecked. Views given the same set share the exceptions the user
// has allowed.
WebEngineView::WebEngineView(QWebEngineProfile* profile, QSet<QString>* allowedCertificates, QWidget* parent)
    : BrowserView(parent), m_profile(profile), m_allowedCertificates(allowedCertificates)
{
}

WebEngineView::~WebEngineView()
{
    releaseEngine();
}

QString WebEngineView::LocationURL() const
{
    if (!m_page)
        return {};
    // A window opened for a page's request may show its document's title
    // before the page names its address (Qt 6.8); the history's entry of
    // that document already has it.
    const QUrl address = m_page->url();
    return (address.isEmpty() ? m_page->history()->currentItem().url() : address).toString();
}

// While a notice covers the page, its title stands for the document's, so the tab and the
// full-screen window name what is really shown.
QString WebEngineView::LocationName() const
{
    if (m_notice)
        return m_noticeTitle;
    return m_page ? displayTitle(m_page->title()) : QString();
}

bool WebEngineView::Busy() const
{
    return m_busy;
}

int WebEngineView::ReadyState() const
{
    return m_page ? m_readyState : ReadyStateUninitialized;
}

// Becomes true when a load ends with a document or the engine's error page, and stays true while
// the next load runs.
bool WebEngineView::HasDocument() const
{
    return m_page && m_hasDocument;
}

bool WebEngineView::IsHtmlDocument() const
{
    return HasDocument()
           && (m_facts.mimeType == QLatin1String("text/html") || m_facts.mimeType == QLatin1String("application/xhtml+xml"));
}

QString WebEngineView::DocumentProtocol() const
{
    return HasDocument() ? m_facts.protocol : QString();
}

// Each condition is needed: an error page has an https address as well, and a certificate the user
// has allowed still leaves m_certificateError set until the next load starts.
bool WebEngineView::SecureConnection() const
{
    return HasDocument() && m_lastLoadSucceeded && !m_certificateError && m_page->url().scheme() == QLatin1String("https");
}

bool WebEngineView::PageCrashed() const
{
    return m_rendererEnded;
}

// A copy of the present state. Between the end of a load and the answer to examineDocument() the
// MIME type, character set and modification date are still empty.
PageProperties WebEngineView::pageProperties() const
{
    PageProperties properties;
    if (!HasDocument())
        return properties;
    properties.Title = LocationName();
    properties.Address = LocationURL();
    properties.Protocol = m_facts.protocol;
    properties.MimeType = m_facts.mimeType;
    properties.CharacterSet = CharacterSet();
    properties.LastModified = m_facts.lastModified;
    properties.Secure = SecureConnection();
    return properties;
}

// The first call makes the engine's widget and page; later ones return at once. The flag is not
// reset when the engine is released, so a closed view gets no second engine, and callers test
// m_page again after this call.
void WebEngineView::initialise()
{
    if (m_initialised)
        return;
    m_initialised = true;

    m_widget = new QWebEngineView(this);
    // Whether scripts may open windows is the profile's setting (the factory's).
    m_page = new WebEnginePage(m_profile, this);
    // A page that declares no set and is valid UTF-8 reads as UTF-8; the
    // engine's detection still finds the single-byte sets (Windows-1251,
    // KOI8-R) of other undeclared pages.
    m_page->settings()->setDefaultTextEncoding(AutomaticTextEncoding);
    m_widget->setPage(m_page);
    // Brings in what the setters kept while there was no page. This and the window script must
    // come before the first load: a document already created would not get the script.
    applySettings();
    watchRefusedWindows();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_widget);
    setFocusProxy(m_widget);

    // Direct, because the handler answers through the `accept` pointer: a queued call would come
    // after the engine had read the answer. The new-window request below is likewise valid only
    // during the signal.
    connect(m_page, &WebEnginePage::navigationAsked, this, &WebEngineView::onNavigationAsked, Qt::DirectConnection);
    connect(m_page, &QWebEnginePage::newWindowRequested, this, &WebEngineView::onNewWindowRequested,
            Qt::DirectConnection);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebEngineView::onLoadingChanged);
    connect(m_page, &QWebEnginePage::loadProgress, this, &WebEngineView::onLoadProgress);
    connect(m_page, &QWebEnginePage::urlChanged, this, &WebEngineView::onUrlChanged);
    connect(m_page, &QWebEnginePage::titleChanged, this, &WebEngineView::onTitleChanged);
    connect(m_page, &QWebEnginePage::linkHovered, this,
            [this](const QString& address) { emit StatusTextChange(this, address); });
    connect(m_page, &QWebEnginePage::certificateError, this, &WebEngineView::onCertificateError);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, &WebEngineView::onRendererTerminated);
    connect(m_page, &QWebEnginePage::proxyAuthenticationRequired, this, &WebEngineView::onProxyAuthentication);
    connect(m_page, &WebEnginePage::consoleMessage, this, &WebEngineView::onConsoleMessage);
    connect(m_page, &QWebEnginePage::findTextFinished, this, [this](const QWebEngineFindTextResult& result) {
        emit FindTextResult(this, result.activeMatch(), result.numberOfMatches());
    });
    applyTheme();
}

void WebEngineView::applySettings()
{
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, m_javaScriptEnabled);
    m_page->setAudioMuted(m_soundsMuted);
    applyZoom();
}

BrowserView::UserInterfaceOptions WebEngineView::userInterfaceOptions() const
{
    return m_options;
}

void WebEngineView::setUserInterfaceOptions(UserInterfaceOptions options)
{
    // ForceOpenNewWindow is read on every followed link. EnableThemes gives the
    // page the desktop palette's base colour where a document paints no
    // background of its own. EnableWindowedControls is kept but has nothing to
    // switch: the engine already draws the lists of drop-down controls as
    // windows of their own.
    m_options = options;
    applyTheme();
}

// Returns an error text, or an empty one when the load was started or the input was blank. A bad
// address is reported before initialise(), so it does not start the engine; a load that fails
// later shows only in the signals.
QString WebEngineView::Navigate(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url = AddressFromText(text);
    if (!url.isValid())
        return QStringLiteral("Недопустимый адрес: %1").arg(text);
    initialise();
    if (!m_page)
        return QStringLiteral("Браузер уже закрыт");
    m_page->load(url);
    return {};
}

// Gives the back/forward list in the engine's own stream format, for restoreHistory(); empty when
// there is no page or no entry. Neither side sets a stream version, so both use the default of the
// Qt in use.
QByteArray WebEngineView::saveHistory() const
{
    if (!m_page || m_page->history()->count() == 0)
        return {};
    QByteArray history;
    QDataStream out(&history, QIODevice::WriteOnly);
    out << *m_page->history();
    return history;
}

QString WebEngineView::restoreHistory(const QByteArray& history)
{
    initialise();
    if (!m_page)
        return ClosedText;
    QDataStream in(history);
    in >> *m_page->history();
    // The stream's status is what tells of bytes that are cut short or not a history.
    if (in.status() != QDataStream::Ok)
        return QStringLiteral("Не удалось прочитать журнал вкладки");
    return {};
}

QString WebEngineView::GoBack()
{
    if (!m_page)
        return ClosedText;
    // Asked first because triggerAction() returns nothing: without this test the caller would not
    // learn that there was no page to go to.
    if (!m_page->history()->canGoBack())
        return QStringLiteral("В журнале нет предыдущей страницы");
    m_page->triggerAction(QWebEnginePage::Back);
    return {};
}

QString WebEngineView::GoForward()
{
    if (!m_page)
        return ClosedText;
    if (!m_page->history()->canGoForward())
        return QStringLiteral("В журнале нет следующей страницы");
    m_page->triggerAction(QWebEnginePage::Forward);
    return {};
}

QString WebEngineView::Stop()
{
    if (!m_page)
        return ClosedText;
    m_page->triggerAction(QWebEnginePage::Stop);
    return {};
}

QString WebEngineView::Refresh()
{
    if (!m_page)
        return ClosedText;
    // A page without an address has nothing to reload; that is no error.
    if (m_page->url().isEmpty())
        return {};
    // The reload takes the document's own character set again, so CharacterSet() must stop naming
    // the chosen one.
    m_forcedCharacterSet.clear();
    m_page->triggerAction(QWebEnginePage::Reload);
    return {};
}

void WebEngineView::ExecEdit(EditCommand command)
{
    if (!HasDocument())
        return;
    switch (command) {
    case EditCommand::Cut: m_page->triggerAction(QWebEnginePage::Cut); break;
    case EditCommand::Copy: m_page->triggerAction(QWebEnginePage::Copy); break;
    case EditCommand::Paste: m_page->triggerAction(QWebEnginePage::Paste); break;
    case EditCommand::SelectAll: m_page->triggerAction(QWebEnginePage::SelectAll); break;
    }
}

// An empty result means that saving was started, or that there was no document to save. How the
// writing ended comes later as SaveFinished, from watchSave().
QString WebEngineView::SavePage(const QString& path, SaveFormat format)
{
    if (!m_page)
        return ClosedText;
    if (!HasDocument())
        return {};
    const QFileInfo target(path);
    if (!target.dir().exists())
        return QStringLiteral("Папка не существует: %1").arg(target.absolutePath());
    m_page->save(target.absoluteFilePath(), format == SaveFormat::Mhtml
                                                 ? QWebEngineDownloadRequest::MimeHtmlSaveFormat
                                                 : QWebEngineDownloadRequest::SingleHtmlSaveFormat);
    return {};
}

void WebEngineView::watchSave(QWebEngineDownloadRequest* download)
{
    // A guarded pointer, since the request is not owned here and may be gone when the handler
    // runs.
    const QPointer<QWebEngineDownloadRequest> request(download);
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, request] {
        if (!request || !request->isFinished())
            return;
        const QString path = QDir(request->downloadDirectory()).filePath(request->downloadFileName());
        const bool written = request->state() == QWebEngineDownloadRequest::DownloadCompleted;
        QString error;
        if (!written) {
            error = request->interruptReasonString();
            // SaveFinished tells failure by a non-empty error, so an interruption without a reason
            // gets a general text.
            if (error.isEmpty())
                error = QStringLiteral("Страница не сохранена");
        }
        emit SaveFinished(this, path, error);
    });
}

// Returns only when the engine has finished or waitForPrint() gives up; `printer` is in use during
// that time and must stay alive.
QString WebEngineView::Print(QPrinter* printer)
{
    if (!m_widget)
        return ClosedText;
    if (!HasDocument())
        return {};
    return waitForPrint([&](QObject* context, const std::function<void(bool)>& done) {
        connect(m_widget, &QWebEngineView::printFinished, context, done);
        m_widget->print(printer);
    });
}

QString WebEngineView::PrintToPdf(const QString& path, const QPageLayout& layout, const QPageRanges& ranges)
{
    if (!m_widget)
        return ClosedText;
    if (!HasDocument())
        return {};
    return waitForPrint([&](QObject* context, const std::function<void(bool)>& done) {
        // The page reports every finished PDF by its path; the comparison keeps the end of another
        // job from ending this wait.
        connect(m_page, &QWebEnginePage::pdfPrintingFinished, context, [done, path](const QString& file, bool success) {
            if (file == path)
                done(success);
        });
        m_page->printToPdf(path, layout, ranges);
    });
}

// Makes one blocking call of the engine's asynchronous printing: `start` connects `done` and
// begins the job, then a local event loop runs until `done`, the widget's destruction or the time
// limit. The loop is also the context of the connection, so a report that comes after the return
// no longer reaches `done`, whose captured locals are gone. Other events run meanwhile, and the
// view itself may be deleted, hence `self`.
QString WebEngineView::waitForPrint(
    const std::function<void(QObject* context, const std::function<void(bool)>& done)>& start)
{
    const QPointer<WebEngineView> self(this);
    QEventLoop loop;
    // Three states: no value means no report came, false a failed job, true a printed one.
    std::optional<bool> printed;
    connect(m_widget, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(PrintLimitMs, &loop, &QEventLoop::quit);
    start(&loop, [&](bool success) {
        printed = success;
        loop.quit();
    });
    // `done` may have been called inside start() already. A quit() before exec() has no effect, so
    // entering the loop then would wait for the full limit.
    if (!printed)
        loop.exec();
    if (!self)
        return ClosedText;
    if (!printed)
        return QStringLiteral("Печать не завершилась");
    return *printed ? QString() : QStringLiteral("Не удалось напечатать страницу");
}

// The matches are not returned here; they arrive as FindTextResult through the page's
// findTextFinished signal.
void WebEngineView::FindText(const QString& text, bool backward, bool caseSensitive)
{
    if (!HasDocument())
        return;
    QWebEnginePage::FindFlags flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    if (caseSensitive)
        flags |= QWebEnginePage::FindCaseSensitively;
    m_page->findText(text, flags);
}

QString WebEngineView::SourceAddress() const
{
    const QString address = LocationURL();
    return address.isEmpty() ? QString() : QStringLiteral("view-source:") + address;
}

void WebEngineView::ScrollTo(int x, int y)
{
    // In the application's own script world a page that has replaced window.scrollTo does not
    // affect the call.
    if (HasDocument())
        m_page->runJavaScript(QStringLiteral("window.scrollTo(%1, %2)").arg(x).arg(y), QWebEngineScript::ApplicationWorld);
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
    // Looks for a free name: "News.desktop", then "News (2).desktop", "News (3).desktop" and so
    // on.
    for (int n = 2; QFile::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1 (%2).desktop").arg(base).arg(n));
    // QSaveFile puts the file in place only at commit(), so a failed write leaves no half-written
    // link on the desktop.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Both values go in by one arg() call, so a "%2" in the title stays text.
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Link\nName=%1\nURL=%2\nIcon=text-html\n")
                              .arg(desktopValue(LocationName()), desktopValue(m_page->url().toString(QUrl::FullyEncoded)));
    file.write(entry.toUtf8());
    if (!file.commit())
        return file.errorString();
    return {};
}

// True means that the change was started, not that it has ended. The script reads the page as
// x-user-defined, which keeps every byte recoverable: 0xCF arrives as U+F7CF, `& 0xff` makes it
// 0xCF again, and TextDecoder reads that as "П" for windows-1251.
bool WebEngineView::SetCharacterSet(const QString& name)
{
    if (!HasDocument())
        return false;
    // Back to the automatic choice: the default set is restored and an ordinary reload decodes the
    // page anew, with the usual load signals.
    if (name == QLatin1String("_autodetect_all")) {
        m_page->settings()->setDefaultTextEncoding(AutomaticTextEncoding);
        m_forcedCharacterSet.clear();
        m_page->triggerAction(QWebEnginePage::Reload);
        return true;
    }
    if (!isPlainCharsetName(name) || isReplacementLabel(name) || !QStringDecoder(name.toLatin1().constData()).isValid())
        return false;
    // The default serves later documents that declare no set; the present one is rewritten by the
    // script below.
    m_page->settings()->setDefaultTextEncoding(name);
    m_forcedCharacterSet = name;
    // The bytes come again from the engine's cache or the server; the
    // document is replaced by their text in the chosen set. The request
    // waits, so that the end of the new document is known here: it ends as
    // a reload would, and its title (tab and window caption) follows.
    static const QString script = QStringLiteral(
        "(function (label) {"
        "  var request = new XMLHttpRequest();"
        "  request.open('GET', location.href, false);"
        "  request.overrideMimeType('text/plain; charset=x-user-defined');"
        "  request.send();"
        "  var bytes = new Uint8Array(request.responseText.length);"
        "  for (var i = 0; i < bytes.length; ++i) bytes[i] = request.responseText.charCodeAt(i) & 0xff;"
        "  var text = new TextDecoder(label).decode(bytes);"
        "  document.open(); document.write(text); document.close();"
        "  return true;"
        "})(%1)");
    const int serial = m_loadSerial;
    const QPointer<WebEngineView> self(this);
    m_busy = true;
    // From here onTitleChanged() holds back the passing titles of the rewriting, until a real
    // title comes or a load starts.
    m_rewritingDocument = true;
    m_rewrittenTitle.clear();
    emit DownloadBegin(this);
    emit PropertyChange(this, QStringLiteral("Busy"));
    m_page->runJavaScript(script.arg(u'\'' + name + u'\''), QWebEngineScript::ApplicationWorld,
                          [self, serial](const QVariant&) {
                              // A load that began meanwhile reports its own end.
                              if (!self || serial != self->m_loadSerial)
                                  return;
                              self->m_busy = false;
                              self->m_rewrittenTitle = self->LocationName();
                              emit self->PropertyChange(self, QStringLiteral("Busy"));
                              emit self->TitleChange(self, self->m_rewrittenTitle);
                              emit self->ProgressChange(self, -1, ProgressMax);
                              emit self->DownloadComplete(self);
                          });
    return true;
}

QString WebEngineView::CharacterSet() const
{
    if (!HasDocument())
        return {};
    // The facts date from the load; after a rewriting in a chosen set, that set is the true one.
    return m_forcedCharacterSet.isEmpty() ? m_facts.characterSet : m_forcedCharacterSet;
}

BrowserView::ZoomRange WebEngineView::zoomRange() const
{
    return {0, int(std::size(ZoomFactors)) - 1};
}

int WebEngineView::Zoom() const
{
    return m_zoomLevel;
}

void WebEngineView::setZoom(int level)
{
    const ZoomRange range = zoomRange();
    // A level outside the range is moved to its nearest end: 9 becomes 4 and -1 becomes 0.
    m_zoomLevel = std::clamp(level, range.low, range.high);
    applyZoom();
}

qreal WebEngineView::PageZoom() const
{
    return m_pageZoom;
}

void WebEngineView::setPageZoom(qreal factor)
{
    // Kept as given; only the product with the level's factor is limited, so PageZoom() returns
    // what was set.
    m_pageZoom = factor;
    applyZoom();
}

// The two zooms multiply: level 3 (1.25) with a page zoom of 2.0 gives 2.5, while level 4 (1.5)
// with 4.0 would give 6.0 and is held at 5.0.
void WebEngineView::applyZoom()
{
    // The engine ignores a factor outside its range.
    if (m_page)
        m_page->setZoomFactor(std::clamp(zoomFactorOf(m_zoomLevel) * m_pageZoom, MinZoomFactor, MaxZoomFactor));
}

qreal WebEngineView::zoomFactorOf(int level)
{
    return ZoomFactors[std::clamp(level, 0, int(std::size(ZoomFactors)) - 1)];
}

bool WebEngineView::FullScreen() const
{
    return m_fullScreenWindow != nullptr;
}

// Emits no PropertyChange itself: the caller knows what it asked for. Only the ways out that the
// caller did not choose, Escape and closing the window, report the change.
void WebEngineView::setFullScreen(bool on)
{
    if (on == FullScreen() || !m_widget)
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
    // Adding the widget to this layout also makes it a child of the new window, out of the view's
    // own layout.
    layout->addWidget(m_widget);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        leaveFullScreen();
        emit PropertyChange(this, QStringLiteral("FullScreen"));
    });
    m_fullScreenWindow = window;
    window->showFullScreen();
}

bool WebEngineView::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the full-screen window (by the desktop) ends full screen; the
    // page stays.
    if (watched == m_fullScreenWindow && event->type() == QEvent::Close) {
        // The close is refused and the leaving queued, because leaveFullScreen() moves the widget
        // out of the very window whose event is being handled and discards that window.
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
    if (!m_fullScreenWindow)
        return;
    // The widget must move back before the window goes, or it would be deleted with it as its
    // child.
    if (m_widget)
        layout()->addWidget(m_widget);
    QWidget* window = m_fullScreenWindow;
    m_fullScreenWindow = nullptr;
    // Deleted later, since the call can come from the window's own Escape shortcut.
    window->deleteLater();
}

bool WebEngineView::JavaScriptEnabled() const
{
    return m_javaScriptEnabled;
}

void WebEngineView::setJavaScriptEnabled(bool enabled)
{
    m_javaScriptEnabled = enabled;
    if (m_page)
        m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
}

bool WebEngineView::PageSoundsMuted() const
{
    return m_soundsMuted;
}

void WebEngineView::setPageSoundsMuted(bool muted)
{
    m_soundsMuted = muted;
    if (m_page)
        m_page->setAudioMuted(muted);
}

bool WebEngineView::RegisterAsBrowser() const
{
    return m_registerAsBrowser;
}

void WebEngineView::setRegisterAsBrowser(bool on)
{
    m_registerAsBrowser = on;
}

BrowserView::ScriptErrorAction WebEngineView::scriptErrorAction() const
{
    return m_scriptErrorAction;
}

void WebEngineView::setScriptErrorAction(ScriptErrorAction action)
{
    m_scriptErrorAction = action;
}

ProxySettings WebEngineView::proxySettings() const
{
    return m_proxy;
}

// Does not switch the proxy of the engine; the record's user name and password answer the proxy's
// question in onProxyAuthentication().
void WebEngineView::setProxySettings(const ProxySettings& settings)
{
    m_proxy = settings;
}

QWebEnginePage* WebEngineView::page() const
{
    return m_page;
}

// The order matters. The window pointer is cleared first, so eventFilter() no longer reacts to
// that window. In full screen the widget is the window's child: deleted first, it leaves the
// window, which can then go without deleting it twice. The page goes after the widget that shows
// it, and must go before its profile does. A view never initialised passes through, as deleting
// null does nothing.
void WebEngineView::releaseEngine()
{
    QWidget* window = m_fullScreenWindow;
    m_fullScreenWindow = nullptr;
    delete m_widget;
    delete m_page;
    delete window;
}

void WebEngineView::onNavigationAsked(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame,
                                      bool* accept)
{
    // Frames inside the page navigate without a question to the window.
    if (!isMainFrame)
        return;
    // Reading the flag clears it, so only the first main-frame navigation after
    // onNewWindowRequested() is exempt. Without that, ForceOpenNewWindow could send a link opened
    // in a new window on to yet another one.
    const bool requestedContent = std::exchange(m_openingRequestedContent, false);
    // Links within the page (#anchors) scroll without asking, so they stay in place.
    if (m_options.testFlag(ForceOpenNewWindow) && type == QWebEnginePage::NavigationTypeLinkClicked
        && !requestedContent) {
        // The link never navigates this view; the new view, if any, goes there.
        *accept = false;
        openLinkInNewWindow(url);
        return;
    }
    bool cancel = false;
    emit BeforeNavigate2(this, url.toString(), isUserInitiated(type), &cancel);
    *accept = !cancel;
    // A local PDF opens in the engine's viewer in its tab; one from the
    // network stays a download, which the user names in the request dialog.
    // The engine reads the switch when the answer arrives.
    if (*accept)
        m_page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, url.isLocalFile());
}

// The NewWindow2 handler supplies the view through `target`. When it cancels, gives none or gives
// this view back, the link is dropped: the caller has already refused the navigation here.
void WebEngineView::openLinkInNewWindow(const QUrl& url)
{
    bool cancel = false;
    BrowserView* target = nullptr;
    emit NewWindow2(this, true, &target, &cancel);
    if (cancel || !target || target == this)
        return;
    target->initialise();
    // The engine's own address of a followed link is one that Navigate takes.
    static_cast<void>(target->Navigate(url.toString(QUrl::FullyEncoded)));
}

void WebEngineView::onNewWindowRequested(QWebEngineNewWindowRequest& request)
{
    bool cancel = false;
    BrowserView* target = nullptr;
    emit NewWindow2(this, request.isUserInitiated(), &target, &cancel);
    // An unhandled request falls through to createWindow, which refuses it.
    if (cancel || !target || target == this)
        return;
    // Must come before m_page is tested, since a view just made has no page yet.
    target->initialise();
    auto* engineTarget = qobject_cast<WebEngineView*>(target);
    // openIn() carries over the request itself, with its tie to the opening page, but needs an
    // engine page of the same profile. For other views only the address can be passed on, and an
    // empty one is not.
    if (engineTarget && engineTarget->m_page && engineTarget->m_page->profile() == m_page->profile()) {
        // Set before openIn(), which may bring the navigation question at once.
        engineTarget->m_openingRequestedContent = true;
        request.openIn(engineTarget->m_page);
    }
    else if (!request.requestedUrl().isEmpty())
        static_cast<void>(target->Navigate(request.requestedUrl().toString(QUrl::FullyEncoded)));
}

void WebEngineView::watchRefusedWindows()
{
    // A random mark for each view, so that an ordinary console message of a page does not equal it
    // by chance; onConsoleMessage() compares against it.
    m_refusalMark = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QWebEngineScript script;
    script.setName(QStringLiteral("refused-windows"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The page's scripts use the window.open of the main world; a wrapper in another world would
    // not be seen by them.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(RefusedWindowScript.arg(m_refusalMark));
    m_page->scripts().insert(script);
}

void WebEngineView::onScriptWindowRefused()
{
    // Only the profile's blocking refuses inside the engine, where no
    // new-window request is raised; the window hears of it as a script's
    // request. Nothing can open any more: a view handed back gets nothing.
    if (m_page->settings()->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows))
        return;
    bool cancel = false;
    BrowserView* target = nullptr;
    emit NewWindow2(this, false, &target, &cancel);
}

void WebEngineView::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        onLoadStarted();
    else {
        const bool succeeded = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
        // An error page counts as a new document but not as a success. A load stopped before it
        // showed anything is neither, and the document before it stays.
        onLoadFinished(succeeded || info.isErrorPage(), succeeded);
    }
}

void WebEngineView::onTitleChanged(const QString& title)
{
    if (m_rewritingDocument) {
        // document.open() leaves the document without a title for a moment:
        // the engine reports its address then.
        const QString shown = displayTitle(title);
        if (shown == LocationURL() || shown == m_rewrittenTitle)
            return;
        // The first title that is neither the address nor the one already announced ends the
        // filtering and is passed on.
        m_rewritingDocument = false;
    }
    emit TitleChange(this, m_notice ? m_noticeTitle : displayTitle(title));
}

void WebEngineView::onLoadStarted()
{
    // From here answers of scripts started for the document before are stale; examineDocument()
    // and SetCharacterSet() compare their saved number with this one.
    ++m_loadSerial;
    m_rewritingDocument = false;
    hideNotice();
    m_readyState = ReadyStateLoading;
    m_certificateError = false;
    // The new document's scripts may fail before its load has ended (newer
    // engines run a page's timers before its end is reported).
    m_scriptErrorReported = false;
    m_busy = true;
    emit DownloadBegin(this);
    emit PropertyChange(this, QStringLiteral("Busy"));
}

// Percent are scaled to ProgressMax: 37 becomes 3700 of 10000.
void WebEngineView::onLoadProgress(int percent)
{
    // Late reports after the end would hide the end marker.
    if (m_busy)
        emit ProgressChange(this, percent * (ProgressMax / 100), ProgressMax);
}

void WebEngineView::onLoadFinished(bool showsNewDocument, bool succeeded)
{
    // Cleared before examineDocument(), whose answer is ignored while the view is busy, and before
    // the signals, so their handlers see the load as ended.
    m_busy = false;
    if (showsNewDocument) {
        m_hasDocument = true;
        m_lastLoadSucceeded = succeeded;
        m_forcedCharacterSet.clear();
        // Until the document has been examined only its address is known:
        // nothing of the document before it may stand for it meanwhile
        // (NavigateComplete2 handlers read the protocol).
        m_facts = {};
        if (succeeded)
            m_facts.protocol = m_page->url().scheme() + u':';
    }
    m_readyState = m_hasDocument ? ReadyStateInteractive : ReadyStateUninitialized;
    // Done even when the load showed nothing new: onLoadStarted() has set the state to loading,
    // and only the answer brings it back to complete.
    if (m_hasDocument)
        examineDocument();
    emit PropertyChange(this, QStringLiteral("Busy"));
    if (showsNewDocument)
        emit NavigateComplete2(this, LocationURL());
    emitCommandStates();
    // Progress -1 is the end marker; onLoadProgress() sends nothing after it until the view is
    // busy again.
    emit ProgressChange(this, -1, ProgressMax);
    emit DownloadComplete(this);
}

// Asks the document for its facts by script. The answer comes later, so the state stays
// interactive until then, and DocumentComplete is emitted from the callback.
void WebEngineView::examineDocument()
{
    const int serial = m_loadSerial;
    const QPointer<WebEngineView> self(this);
    static const QString script = QStringLiteral(
        "[document.contentType, location.protocol, document.characterSet, document.lastModified]");
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self, serial](const QVariant& result) {
        if (!self || serial != self->m_loadSerial || self->m_busy)
            return;
        const QVariantList facts = result.toList();
        // The order is that of the script's array. value() gives an empty entry where one is
        // lacking, so a script without a result leaves empty texts and the document still becomes
        // complete.
        self->m_facts = {facts.value(0).toString(), facts.value(1).toString(), facts.value(2).toString(),
                        facts.value(3).toString()};
        self->m_readyState = ReadyStateComplete;
        emit self->DocumentComplete(self);
    });
}

void WebEngineView::onCertificateError(const QWebEngineCertificateError& error)
{
    // Marked whether accepted or not, so no page of this load counts as secure.
    m_certificateError = true;
    const QList<QSslCertificate> chain = error.certificateChain();
    const QSslCertificate leaf = chain.isEmpty() ? QSslCertificate() : chain.constFirst();
    const CertificateProblem problem = problemOf(error, leaf);
    // An exception holds for one host, one certificate and one type of error. A changed
    // certificate, or another error with the same one, gives a different key and is asked about
    // again.
    const QString key = error.url().host() + u' ' + QString::fromLatin1(leaf.digest(QCryptographicHash::Sha256).toHex())
                        + u' ' + QString::number(int(error.type()));
    if (problem.mayGoOn() && m_allowedCertificates->contains(key)) {
        // Accepting needs an object that is not const; the copy stands for the same pending
        // decision.
        QWebEngineCertificateError accepted = error;
        accepted.acceptCertificate();
        return;
    }
    // Refused: the engine ends the load on its error page, which the notice
    // covers. Only the page's own site gets a notice, not a part of the page
    // from another one.
    if (error.url().host() != m_page->requestedUrl().host() && error.url().host() != m_page->url().host())
        return;
    auto* notice = new CertificateErrorPage(problem, this);
    connect(notice, &CertificateErrorPage::goOnRequested, this, [this, key] {
        // Stored before the reload, whose certificate error then finds the key and is accepted
        // above.
        m_allowedCertificates->insert(key);
        // A view with a document always reloads; the page shows how it went.
        static_cast<void>(Refresh());
    });
    showNotice(notice, CertificateErrorPage::Title);
}

void WebEngineView::onRendererTerminated(QWebEnginePage::RenderProcessTerminationStatus status)
{
    // A normal end of the process is no crash and gets no notice.
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    const QString reason = status == QWebEnginePage::KilledTerminationStatus    ? QStringLiteral("был остановлен")
                           : status == QWebEnginePage::CrashedTerminationStatus ? QStringLiteral("аварийно завершился")
                                                                                : QStringLiteral("завершился с ошибкой");
    auto* notice = new CrashedPage(LocationURL(), reason, this);
    connect(notice, &CrashedPage::reloadRequested, this, [this] { static_cast<void>(Refresh()); });
    // Set before the signals, so that their handlers already find the view idle and PageCrashed()
    // true.
    m_busy = false;
    m_readyState = ReadyStateUninitialized;
    m_rendererEnded = true;
    showNotice(notice, CrashedPage::Title);
    emit PropertyChange(this, QStringLiteral("Busy"));
    emit TitleChange(this, LocationName());
    emit RendererEnded(this);
}

// The view owns the notice as its parent, and there is at most one: a new notice deletes the one
// before. The layout and the widget must exist, so initialise() has to have run.
void WebEngineView::showNotice(QWidget* notice, const QString& title)
{
    delete m_notice;
    m_notice = notice;
    m_noticeTitle = title;
    layout()->addWidget(notice);
    m_widget->hide();
    notice->show();
}

void WebEngineView::hideNotice()
{
    // Cleared even without a notice, so PageCrashed() is false from the start of any new load.
    m_rendererEnded = false;
    if (!m_notice)
        return;
    // Deleted later, because the load may have been started by a click on the notice's own button,
    // which is still being handled.
    m_notice->deleteLater();
    m_notice = nullptr;
    m_noticeTitle.clear();
    m_widget->show();
}

void WebEngineView::onProxyAuthentication(const QUrl&, QAuthenticator* authenticator, const QString&)
{
    // Without a stored user name the authenticator is left as it came, with no credentials from
    // this view.
    if (m_proxy.UserName.isEmpty())
        return;
    authenticator->setUser(m_proxy.UserName);
    authenticator->setPassword(m_proxy.Password);
}

void WebEngineView::onConsoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString& message,
                                     int line, const QString& source)
{
    if (message == m_refusalMark) {
        onScriptWindowRefused();
        return;
    }
    // Uncaught exceptions only: console.error() calls of the page are no errors.
    if (level != QWebEnginePage::ErrorMessageLevel || !message.startsWith(QLatin1String("Uncaught"))
        || m_scriptErrorAction != ScriptErrorAction::AskUser || m_scriptErrorReported)
        return;
    // One report for each load; onLoadStarted() allows the next.
    m_scriptErrorReported = true;
    // Queued, so that a handler that opens a dialog does not run inside the engine's own callback.
    QMetaObject::invokeMethod(
        this, [this, message, line, source] { emit ScriptError(this, message, line, source); }, Qt::QueuedConnection);
}

void WebEngineView::changeEvent(QEvent* event)
{
    BrowserView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void WebEngineView::onUrlChanged()
{
    emitCommandStates();
    // A jump inside a complete document (an #anchor, a script's pushState)
    // loads nothing: it completes here, so that the address follows it.
    if (!m_busy && m_readyState == ReadyStateComplete)
        emit NavigateComplete2(this, LocationURL());
}

// Called after a change of address and after the end of a load, the points where the place in the
// history may have moved.
void WebEngineView::emitCommandStates()
{
    emit CommandStateChange(this, CommandBack, m_page->history()->canGoBack());
    emit CommandStateChange(this, CommandForward, m_page->history()->canGoForward());
}

void WebEngineView::applyTheme()
{
    // Without EnableThemes the ground is white whatever the desktop's colours are.
    if (m_page)
        m_page->setBackgroundColor(m_options.testFlag(EnableThemes) ? palette().color(QPalette::Base) : QColor(Qt::white));
}

QString WebEngineView::displayTitle(const QString& title) const
{
    // The engine reports the address, shortened for display, as the title of
    // a page that has none; show the full address then.
    const QUrl url = m_page ? m_page->url() : QUrl();
    const auto plain = QUrl::RemoveUserInfo | QUrl::StripTrailingSlash;
    const bool isAddress = title.isEmpty() || (url.isLocalFile() && title == url.fileName())
                           || QUrl::fromUserInput(title).adjusted(plain) == url.adjusted(plain);
    return isAddress ? LocationURL() : title;
}
