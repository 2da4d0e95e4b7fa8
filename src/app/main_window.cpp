/*
 * Runs the browser's main window: it builds the bars and the tab control, carries user commands to
 * the active page's view and brings the views' events back into the window. The constructor builds
 * the widgets and loads the saved state, the first show event opens the first pages, and the
 * destructor saves. Commands reach a view through Navigate, whose returned text is empty on
 * success and an error otherwise. SyncActiveTab then copies the view's address, title and history
 * state into the window. Page captions also serve as state: NewTabCaption marks an empty page
 * waiting for an address.
 */
#include "app/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "about/about_dialog.h"
#include <QPrinter>

#include "app/address_box.h"
#include "app/app.h"
#include "app/progress_cyl.h"
#include "app/session_store.h"
#include "app/status_panels.h"
#include "app/tab_page.h"
#include "app/tab_pages.h"
#include "app/window_state.h"
#include "bookmarks/links_bar.h"
#include "downloads/download_form.h"
#include "platform/desktop/dialogs.h"
#include "platform/desktop/theme_icon.h"
#include "platform/desktop/wave_player.h"
#include "platform/engine/browser_view.h"
#include "platform/engine/browser_view_factory.h"
#include "platform/engine/typed_address.h"
#include "platform/platform.h"
#include "platform/storage/zones.h"
#include "search/search_box.h"
#include "settings/options_dialog.h"

namespace {

// Caption of a page whose navigation has been asked for. SyncActiveTab replaces it with the view's
// own name. It must differ from NewTabCaption, which go1Click and restoreSession take as the mark
// of an empty page.
const QString OpeningCaption = QStringLiteral("Открытие...");
// What the address box holds for no address: a run that ends on a page never
// navigated saves it as its last address.
const QString EmptyAddress = QStringLiteral("http://");
// The longest the first drawing waits for the start page's request.
constexpr int FirstPaintHoldMs = 300;
// A run restored after an unclean end that itself ends uncleanly sooner
// than this is taken for a page that brings the browser down.
constexpr int SessionSurvivalMs = 60000;

} // namespace

// The central layout comes first, because the create steps add their bars to it, and their order
// is the order on screen from top to bottom. FormCreate comes last, as it sets marks and
// visibility on the finished widgets. App creates this window before the others, so nothing called
// from here may reach them through m_app.
TForm1::TForm1(App& app, Platform& platform, const AppPaths& paths, const QStringList& arguments)
    : m_app(app), m_platform(platform), m_paths(paths), m_arguments(arguments), m_typedAddresses(platform.keys)
{
    setWindowTitle(ApplicationTitle);
    resize(870, 640);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    createMenus();
    createNavigationBar();
    createLinksBar();
    createPageControl();
    createStatusBar();
    setUpLinksBar();
    m_session = new SessionStore(*m_pages, m_paths.config, SessionSurvivalMs, this);
    connect(m_session, &SessionStore::saveFailed, this, [this](const QString& path, const QString& reason) {
        showError(QStringLiteral("Не удалось сохранить открытые вкладки в %1: %2").arg(path, reason));
    });
    FormCreate();
}

// App has already destroyed the other windows by now, so nothing called from here may use m_app.
// The child widgets still exist, and FormDestroy reads the state to save from them.
TForm1::~TForm1()
{
    FormDestroy();
}

QString TForm1::defaultStartAddress()
{
    return QStringLiteral("https://www.wikipedia.org/");
}

// `fallback` is a QStyle::StandardPixmap passed as an int; its icon goes to ThemeIcon beside the
// theme name. The hint becomes both the action's text and its tooltip.
QAction* TForm1::addToolButton(const QString& themeIcon, int fallback, const QString& hint)
{
    const QIcon icon = ThemeIcon(themeIcon, style()->standardIcon(QStyle::StandardPixmap(fallback)));
    auto* action = ToolBar1->addAction(icon, hint);
    action->setToolTip(hint);
    return action;
}

void TForm1::createNavigationBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(24, 24));
    centralWidget()->layout()->addWidget(ToolBar1);

    TBBack = addToolButton(QStringLiteral("go-previous"), QStyle::SP_ArrowBack, QStringLiteral("Назад"));
    TBStop = addToolButton(QStringLiteral("process-stop"), QStyle::SP_BrowserStop, QStringLiteral("Стоп"));
    TBRefresh = addToolButton(QStringLiteral("view-refresh"), QStyle::SP_BrowserReload, QStringLiteral("Обновить"));
    TBForward = addToolButton(QStringLiteral("go-next"), QStyle::SP_ArrowForward, QStringLiteral("Вперед"));
    TBHome = addToolButton(QStringLiteral("go-home"), QStyle::SP_DirHomeIcon, QStringLiteral("Домашняя страница"));
    // There is no page yet, so there is nothing to go back to, forward to or stop.
    // showNavigationState sets Back and Forward later from the active page.
    TBBack->setEnabled(false);
    TBStop->setEnabled(false);
    TBForward->setEnabled(false);
    ToolBar1->addSeparator();

    URL = new TIEAddress(ToolBar1);
    URL->setObjectName(QStringLiteral("URL"));
    URL->setMinimumSize(314, 22);
    URL->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    URL->setEditText(EmptyAddress);
    ToolBar1->addWidget(URL);
    // Without an active page the request is dropped. The address enters the typed list only after
    // the view has accepted it, so a refused one is never stored.
    connect(URL, &TIEAddress::navigateRequested, this, [this](const QString& address) {
        if (BrowserView* view = activeView(); view && navigateView(view, address))
            rememberTypedAddress(address);
    });
    // The keys users know from other browsers; no menu item of its own.
    FocusURL = new QAction(this);
    FocusURL->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::Key_F6), QKeySequence(Qt::ALT | Qt::Key_D)});
    addAction(FocusURL);
    connect(FocusURL, &QAction::triggered, URL, &TIEAddress::focusAndSelect);
    createZoomKeys();

    TBGo = addToolButton(QStringLiteral("go-jump"), QStyle::SP_CommandLink, QStringLiteral("Перейти"));
    connect(TBGo, &QAction::triggered, this, &TForm1::go1Click);

    PanelProgress = new QWidget(ToolBar1);
    PanelProgress->setFixedWidth(126);
    ProgressBar1 = new TProgressCyl(PanelProgress);
    ProgressBar1->setGeometry(1, 3, 124, 24);
    PanelProgress->setFixedHeight(30);
    // A widget in a QToolBar is shown and hidden through the action addWidget returns, not through
    // the widget itself, so that action is kept.
    PanelProgressItem = ToolBar1->addWidget(PanelProgress);

    Sep1 = ToolBar1->addSeparator();

    Panelsearch = new QWidget(ToolBar1);
    Panelsearch->setFixedSize(122, 30);
    SearchEdit1 = new TSearchBox(Panelsearch);
    SearchEdit1->setGeometry(1, 4, 120, 21);
    PanelsearchItem = ToolBar1->addWidget(Panelsearch);
    TBSearch = addToolButton(QStringLiteral("edit-find"), QStyle::SP_FileDialogContentsView, QStringLiteral("Поиск"));
    connectNavigationButtons();
    connect(SearchEdit1, &TSearchBox::searchRequested, this, &TForm1::TBSearchClick);
    connect(TBSearch, &QAction::triggered, this, &TForm1::TBSearchClick);
}

// These actions have no menu item or button; adding them to the window is what makes their
// shortcuts work. Main keyboard and keypad sequences share one action, so both reach the same
// handler.
void TForm1::createZoomKeys()
{
    const auto key = [this](const QList<QKeySequence>& keys, void (TForm1::*handler)()) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        addAction(action);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // "+" is "=" without Shift on most keyboards; the keypad has its own keys.
    ZoomIn1 = key({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
                   QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus)},
                  &TForm1::ZoomIn1Click);
    ZoomOut1 = key({QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus)},
                   &TForm1::ZoomOut1Click);
    ZoomReset1 = key({QKeySequence(Qt::CTRL | Qt::Key_0), QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_0)},
                     &TForm1::ZoomReset1Click);
}

void TForm1::createLinksBar()
{
    LinksBar1 = new TLinksBar(m_platform.keys, m_platform.dialogs, this);
    LinksBar1->setObjectName(QStringLiteral("LinksBar1"));
    LinksBar1->MaxCaptionLength = 20;
    // Hidden until FormCreate applies the visibility saved in Window.ini.
    LinksBar1->hide();
    centralWidget()->layout()->addWidget(LinksBar1);
}

void TForm1::createPageControl()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true);
    centralWidget()->layout()->addWidget(PageControl1);
    m_pages = new TabPages(PageControl1, m_platform.views, this);
    connect(m_pages, &TabPages::activated, this, &TForm1::PageControl1Change);

    createTabMenu();
    // Over the tabs, and over the tab control itself, also when it holds no page.
    for (QWidget* area : {static_cast<QWidget*>(PageControl1->tabBar()), static_cast<QWidget*>(PageControl1)}) {
        area->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(area, &QWidget::customContextMenuRequested, this, [this, area](const QPoint& at) {
            // The menu acts on the active page: the tab clicked becomes it,
            // so that "Закрыть" closes that tab.
            if (area == PageControl1->tabBar()) {
                // tabAt gives -1 beside the tabs; the active page then stays the one the menu acts
                // on.
                if (const int index = PageControl1->tabBar()->tabAt(at); index >= 0)
                    PageControl1->setCurrentIndex(index);
            }
            // The click position is relative to the widget that was clicked, tab bar or tab
            // control, so that same widget has to translate it to the screen.
            PopupMenu1->popup(area->mapToGlobal(at));
        });
    }
}

void TForm1::createStatusBar()
{
    StatusBar1 = new StatusPanels({450, 200, 300, 50}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    centralWidget()->layout()->addWidget(StatusBar1);
}

void TForm1::showBar(QWidget* bar, bool visible)
{
    bar->setVisible(visible);
}

// Window.ini ---------------------------------------------------------------

void TForm1::FormCreate()
{
    const WindowState state = WindowState::load(m_platform.inis, m_paths.windowIni(), defaultStartAddress());
    move(state.bounds.topLeft());
    resize(state.bounds.size());

    cbOpenNew->setChecked(state.newWindow);
    Offlinemode1->setChecked(state.offline);
    // The restored mark holds for the views too.
    Offlinemode1Click();
    // Kept for openFirstPages, which runs only at the first showing and falls back on this address
    // when the last page is wanted and no tabs are restored.
    LastUrl = state.last;
    readTypedAddresses();

    N38->setChecked(state.statusBar);
    N44->setChecked(state.navigationBar);
    N45->setChecked(state.linksBar);
    showBar(StatusBar1, N38->isChecked());
    showBar(ToolBar1, N44->isChecked());
    showBar(LinksBar1, N45->isChecked());
}

// Called from the destructor body, before Qt deletes the child widgets that the state is read
// from.
void TForm1::FormDestroy()
{
    m_session->end();
    LastUrl = URL->currentText();
    WindowState state;
    // pos() counts the window frame and size() does not, which is the same pair that move() and
    // resize() take in FormCreate. A minimised window supplies its normal geometry instead, so the
    // next run does not start from the minimised one.
    state.bounds = isMinimized() ? normalGeometry() : QRect(pos(), size());
    state.newWindow = cbOpenNew->isChecked();
    state.offline = Offlinemode1->isChecked();
    state.last = LastUrl;
    state.statusBar = N38->isChecked();
    state.navigationBar = N44->isChecked();
    state.linksBar = N45->isChecked();
    // The message gets no parent window, because this window is already being destroyed.
    if (!state.save(m_platform.inis, m_paths.windowIni()))
        m_platform.dialogs.message(nullptr, QStringLiteral("Unable to write to %1").arg(m_paths.windowIni()),
                                   Dialogs::Icon::Error);
}

// A failed read is reported but does not stop the start: the box then gets whatever the list
// holds, which is empty if the read filled in nothing.
void TForm1::readTypedAddresses()
{
    QStringList addresses;
    const KeyStoreStatus status = m_typedAddresses.read(&addresses);
    if (!status.isOk())
        showError(QStringLiteral("Не удалось прочитать набранные адреса: %1").arg(status.message()));
    URL->setTypedAddresses(addresses);
}

void TForm1::rememberTypedAddress(const QString& address)
{
    // The store is written only when the list changed: going to the same address twice in a row
    // writes it once. After a failed write the box still keeps the address for this run.
    if (!URL->remember(address))
        return;
    const KeyStoreStatus status = m_typedAddresses.write(URL->typedAddresses());
    if (!status.isOk())
        showError(QStringLiteral("Не удалось сохранить набранные адреса: %1").arg(status.message()));
}

// Start-up and shutdown ----------------------------------------------------

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events come again whenever a hidden window is shown, but the first pages must open
    // once. The flag is set before FormShow, so a show event delivered while that is still running
    // cannot start it again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Runs at the first showing rather than in the constructor, since the start action is read from
// the settings dialog, which App creates after this window. There are three cases: restore at once
// after an unclean end, ask the user after a crash loop, or follow the start action.
void TForm1::FormShow()
{
    const SessionStore::Previous& previous = m_session->previous();
    const bool hasSession = !previous.session.tabs.isEmpty();
    // After an unclean end the tabs come back whatever the start action,
    // unless that end followed such a restore: then the user is asked.
    const bool restoreAtOnce = previous.unclean && !previous.crashLoop && hasSession;
    openFirstPages(restoreAtOnce);
    if (previous.crashLoop && hasSession) {
        // The question waits for the event loop, so it is not opened from inside the show event.
        // offerSession calls begin itself once there is an answer, hence the return.
        QTimer::singleShot(0, this, &TForm1::offerSession);
        return;
    }
    // Marking the run and writing the session wait until the first page's
    // request is out, or a short while when there is none: the engine needs
    // this thread to send it.
    const auto begin = [session = QPointer<SessionStore>(m_session), restoreAtOnce] {
        if (session)
            session->begin(restoreAtOnce);
    };
    // The callback and the timer both lead to begin, so it can be called twice in one run; the
    // timer covers a start that sends no request, such as an empty page. The callback is held
    // outside this window and therefore guards the store with a QPointer, while the timer is
    // dropped together with its context object.
    m_platform.views.afterFirstRequest(begin);
    QTimer::singleShot(FirstPaintHoldMs, m_session, begin);
}

// A forced restore bypasses the start action. The early returns also skip the command-line page,
// so after a refused start address no further page is opened.
void TForm1::openFirstPages(bool restoreAtOnce)
{
    const Session& session = m_session->previous().session;
    if (restoreAtOnce) {
        restoreSession(session);
    } else {
        // A start page the engine refuses ends the sequence, as any refused
        // navigation ends its command.
        switch (m_app.options().startAction()) {
        case StartAction::HomePage:
            if (!openStartPage(m_app.options().Edit1->text()))
                return;
            break;
        case StartAction::LastPage:
            // The one address of Window.ini when there are no tabs to bring
            // back, or when bringing them back may bring the browser down.
            if (m_session->previous().unclean || !restoreSession(session)) {
                if (!openStartPage(LastUrl))
                    return;
            }
            break;
        case StartAction::EmptyPage:
            New1Click();
            break;
        case StartAction::None:
            break;
        }
    }

    // Entry 0 of an argument list names the program, so the page to open is entry 1; later entries
    // are ignored. It opens in a tab of its own after the start pages.
    if (m_arguments.size() > 1) {
        const QString page = commandLinePage(m_arguments.at(1));
        if (!page.isEmpty())
            PerformFileOpen(page);
    }
}

// Returns false only when the session has no tabs; a tab that cannot be loaded still gets its page
// and counts as restored. `session.active` must be a valid index into the tabs.
bool TForm1::restoreSession(const Session& session)
{
    if (session.tabs.isEmpty())
        return false;
    // Drawing is held only while the window has no page. When offerSession calls this, start pages
    // may already be on screen and should stay live.
    if (pageCount() == 0)
        holdFirstPaint(session.tabs.at(session.active).address);
    // Restored tabs are counted from the pages already open: with one start page present and
    // session.active at 2, the active page is number 1 + 2 = 3.
    const int first = pageCount();
    for (const SessionTab& tab : session.tabs) {
        TTabSheetEx* page = createPage(tab.title.isEmpty() ? OpeningCaption : tab.title);
        // A history the engine cannot read still brings the page back.
        if (!tab.history.isEmpty() && page->Browser->restoreHistory(tab.history).isEmpty())
            continue;
        // Reached when the tab has no history or the view refused it. If the address is empty or
        // refused as well, the page is marked as an empty one.
        if (tab.address.isEmpty() || !page->Browser->Navigate(tab.address).isEmpty())
            page->setCaption(TTabSheetEx::NewTabCaption);
    }
    TTabSheetEx* active = page(first + session.active);
    m_pages->setActive(active);
    // The active page ended up empty, so no request of its own will end the hold on drawing. It is
    // released here, and the box waits for an address as it does for a new tab.
    if (active->caption() == TTabSheetEx::NewTabCaption) {
        releaseFirstPaint();
        URL->setEditText(QStringLiteral("http://"));
        URL->focusAndSelect();
    } else {
        SyncActiveTab();
    }
    return true;
}

// The new run is marked only after the answer, and begin is told whether the tabs came back. On a
// yes they are added behind the pages that the start action has already opened.
void TForm1::offerSession()
{
    const bool restore = m_platform.dialogs.ask(this, QStringLiteral("Восстановить вкладки?")) == Dialogs::Answer::Yes;
    if (restore)
        restoreSession(m_session->previous().session);
    m_session->begin(restore);
}

bool TForm1::openStartPage(const QString& address)
{
    if (address.trimmed().compare(EmptyAddress, Qt::CaseInsensitive) == 0) {
        New1Click();
        return true;
    }
    holdFirstPaint(address);
    TTabSheetEx* page = createPage(OpeningCaption);
    const QString error = address.isEmpty() ? QString() : page->Browser->Navigate(address);
    if (error.isEmpty()) {
        SyncActiveTab();
        return true;
    }
    // A start address the engine refuses leaves an empty page, as "Создать
    // вкладку" makes one, with the text in the box to put right. The error box waits until the
    // window is on screen: opened from inside its first showing, it would
    // lie beneath it.
    releaseFirstPaint();
    page->setCaption(TTabSheetEx::NewTabCaption);
    URL->setEditText(address);
    URL->focusAndSelect();
    QTimer::singleShot(0, this, [this, error] { showError(error); });
    return false;
}

// Stops the window from drawing until the first request is out or FirstPaintHoldMs has passed,
// because drawing would occupy the thread the engine needs to send it. Addresses other than http
// and https are not held. The hold must be in place before Navigate, or the request could leave
// unnoticed.
void TForm1::holdFirstPaint(const QString& address)
{
    const QString scheme = AddressFromText(address).scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    m_holdingFirstPaint = true;
    setUpdatesEnabled(false);
    m_platform.views.afterFirstRequest([window = QPointer<TForm1>(this)] {
        if (window)
            window->releaseFirstPaint();
    });
    QTimer::singleShot(FirstPaintHoldMs, this, &TForm1::releaseFirstPaint);
}

void TForm1::releaseFirstPaint()
{
    // The engine's callback, the timer and the failure paths can all arrive here. The first one
    // turns drawing back on, and the flag makes the later ones do nothing.
    if (!m_holdingFirstPaint)
        return;
    m_holdingFirstPaint = false;
    setUpdatesEnabled(true);
}

// Turns an argument into something Navigate can take, or into an empty string. An existing file is
// tried first and made absolute, so "page.html" becomes a full path. A file address must name an
// existing file, and other addresses pass only as http or https: an ftp address or a host name
// without a scheme gives an empty string.
QString TForm1::commandLinePage(const QString& argument)
{
    if (QFileInfo(argument).isFile())
        return QFileInfo(argument).absoluteFilePath();
    // The desktop hands addresses over too ("Exec=veltrane %u").
    const QUrl address(argument, QUrl::StrictMode);
    if (address.isLocalFile())
        return QFileInfo(address.toLocalFile()).isFile() ? address.toLocalFile() : QString();
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
               ? address.toString()
               : QString();
}

void TForm1::PerformFileOpen(const QString& path)
{
    if (CreateNewTabBrowser(path))
        SyncActiveTab();
}

// An empty page asks only for the window to be brought to the front.
void TForm1::OpenHandedOverPage(const QString& page)
{
    if (!page.isEmpty())
        PerformFileOpen(page);
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TForm1::Exit1Click()
{
    close();
}

// Nothing is saved here; Window.ini is written by FormDestroy when App destroys the window.
void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the run even while other windows are open.
    event->accept();
    QCoreApplication::quit();
}

// Pages ---------------------------------------------------------------------

TTabSheetEx* TForm1::activePage() const
{
    return m_pages->active();
}

BrowserView* TForm1::activeView() const
{
    TTabSheetEx* page = activePage();
    return page ? page->Browser : nullptr;
}

int TForm1::pageCount() const
{
    return m_pages->count();
}

TTabSheetEx* TForm1::page(int index) const
{
    return m_pages->page(index);
}

// Pages have to be made here rather than with m_pages->add alone, or their view's events would not
// reach the window. Callers such as NewWindow2Event take activePage() for the page just made, so
// add must leave the new page active.
TTabSheetEx* TForm1::createPage(const QString& caption)
{
    TTabSheetEx* page = m_pages->add(caption);
    connectView(page->Browser);
    return page;
}

// All views share these handlers, and the sender argument tells them which view is meant. The
// connections must stay direct: handlers write their answers through pointers such as `cancel` and
// `ppDisp`, which the view reads as soon as the signal returns.
void TForm1::connectView(BrowserView* view)
{
    connect(view, &BrowserView::BeforeNavigate2, this, &TForm1::EmbeddedWB1BeforeNavigate2);
    connect(view, &BrowserView::StatusTextChange, this, &TForm1::WBStatusTextChange);
    connect(view, &BrowserView::NewWindow2, this, &TForm1::NewWindow2Event);
    connect(view, &BrowserView::DownloadComplete, this, &TForm1::WBDownloadComplete);
    connect(view, &BrowserView::CommandStateChange, this, &TForm1::WBCommandStateChange);
    connect(view, &BrowserView::DownloadBegin, this, &TForm1::WBDownloadBegin);
    connect(view, &BrowserView::NavigateComplete2, this, &TForm1::WBNavigateComplete2);
    connect(view, &BrowserView::ProgressChange, this, &TForm1::WBProgressChange);
    connect(view, &BrowserView::PropertyChange, this, &TForm1::WBPropertyChange);
    connect(view, &BrowserView::TitleChange, this, &TForm1::WBTitleChange);
    connect(view, &BrowserView::FileDownload, this, &TForm1::EmbeddedWB1FileDownload);
    connect(view, &BrowserView::ScriptError, this, &TForm1::WBScriptError);
    connect(view, &BrowserView::SaveFinished, this, &TForm1::WBSaveFinished);
    connect(view, &BrowserView::FindTextResult, this, &TForm1::WBFindTextResult);
    connect(view, &BrowserView::RendererEnded, this, &TForm1::WBRendererEnded);
}

// An empty address makes a page without navigating and counts as success. On false, navigateView
// has already shown the error, so callers just stop.
bool TForm1::CreateNewTabBrowser(const QString& address)
{
    TTabSheetEx* page = createPage(OpeningCaption);
    return address.isEmpty() || navigateView(page->Browser, address);
}

void TForm1::New1Click()
{
    // Back and Forward are the new page's, not those of the page before.
    showNavigationState(createPage(TTabSheetEx::NewTabCaption));
    URL->setEditText(EmptyAddress);
    // An empty page waits for an address.
    URL->focusAndSelect();
}

// The closed page's neighbour or no page at all may be active afterwards; in the latter case
// SyncActiveTab changes nothing.
void TForm1::Close1Click()
{
    TTabSheetEx* closing = activePage();
    if (!closing)
        return;
    m_pages->remove(closing);
    // The window shows the page that is active now, not the closed one.
    SyncActiveTab();
    PlayCue(QStringLiteral("Close.wav"));
}

void TForm1::PageControl1Change()
{
    SyncActiveTab();
}

// Call this after a change of the active page or an accepted navigation. It overwrites the page's
// caption too, so OpeningCaption gives way to the name the view reports.
void TForm1::SyncActiveTab()
{
    TTabSheetEx* page = activePage();
    if (!page)
        return;
    URL->setEditText(page->Browser->LocationURL());
    page->setCaption(page->Browser->LocationName());
    setWindowTitle(page->Browser->LocationName());
    showNavigationState(page);
}

// Keeps each menu item and its toolbar button in the same state. `page` must not be null.
void TForm1::showNavigationState(const TTabSheetEx* page)
{
    forward1->setEnabled(page->CanGoForward);
    TBForward->setEnabled(page->CanGoForward);
    Back1->setEnabled(page->CanGoBack);
    TBBack->setEnabled(page->CanGoBack);
}

// True means only that the view accepted the address, not that the page has loaded. A refusal has
// been shown to the user by the time this returns, so callers need no message of their own.
bool TForm1::navigateView(BrowserView* view, const QString& address)
{
    const QString error = view->Navigate(address);
    if (!error.isEmpty())
        m_platform.dialogs.message(this, error, Dialogs::Icon::Error);
    return error.isEmpty();
}

void TForm1::go1Click()
{
    if (!activePage())
        return;
    const QString address = URL->currentText();
    // A refused navigation ends Go: the box keeps the text to put right.
    if (activePage()->caption() != TTabSheetEx::NewTabCaption) {
        // A page already in use is either left alone, with the address opened in a new tab, or
        // navigated in place, as cbOpenNew says.
        const bool started = cbOpenNew->isChecked() ? CreateNewTabBrowser(address)
                                                    : navigateView(activeView(), address);
        if (!started)
            return;
        SyncActiveTab();
    }
    // An empty page takes the address itself even when cbOpenNew is set, so no unused tab is left
    // behind. The caption is read again here because SyncActiveTab may have changed it.
    if (activePage()->caption() == TTabSheetEx::NewTabCaption) {
        if (!navigateView(activeView(), address))
            return;
        SyncActiveTab();
    }
    rememberTypedAddress(address);
}

// View events -----------------------------------------------------------------

void TForm1::EmbeddedWB1BeforeNavigate2(BrowserView* sender, const QString& address, bool, bool* cancel)
{
    // Pop-up blocking acts on new-window requests only (NewWindow2Event);
    // vetoing every navigation here would make the browser unusable.
    *cancel = false;
    // Pages of restricted sites run without their scripts.
    sender->setJavaScriptEnabled(m_platform.zones.zoneOf(QUrl(address)) != Zones::Zone::Restricted);
}

// Answers the engine's request for a new window. With blocking on, a request the user did not
// start is cancelled; otherwise a new tab is made and its view handed back through `ppDisp`.
void TForm1::NewWindow2Event(BrowserView* sender, bool userInitiated, BrowserView** ppDisp, bool* cancel)
{
    if (tbBlock->isChecked() && !userInitiated) {
        *cancel = true;
    } else {
        // The opener and the current address are read before the new tab is made, since after that
        // activeView() is the new view.
        TTabSheetEx* opener = m_pages->pageOf(sender);
        const QString address = activeView() ? activeView()->LocationURL() : QString();
        // Refused: no view goes back to the engine, and the request ends here.
        if (!CreateNewTabBrowser(address))
            return;
        // These marks let EmbeddedWB1FileDownload recognise a tab that was opened only to start a
        // download, so that it can close the tab and return to the opener.
        activePage()->AwaitingFirstDocument = true;
        activePage()->Opener = opener;
        activePage()->OpenerAddress = sender->LocationURL();
        *ppDisp = activeView();
        SyncActiveTab();
    }
    // Played for a blocked request as well as for an opened tab, but not after a refused
    // navigation.
    PlayCue(QStringLiteral("NewWindow.wav"));
}

void TForm1::EmbeddedWB1FileDownload(BrowserView* sender, const Moniker& moniker)
{
    // The moniker arrives const, so the referrer is corrected in a copy. A new tab's download
    // whose referrer is missing or equals the file's own address gets the address of the page that
    // opened the tab.
    Moniker handed = moniker;
    TTabSheetEx* page = m_pages->pageOf(sender);
    if (page && page->AwaitingFirstDocument) {
        if (handed.referrer.isEmpty() || handed.referrer == handed.address.toString())
            handed.referrer = page->OpenerAddress;
        // Not from inside the view's own event.
        QTimer::singleShot(0, this, [this, closing = QPointer<TTabSheetEx>(page)] { closeDownloadPage(closing); });
    }
    m_app.downloadForm().TakeOverDownload(handed);
}

void TForm1::closeDownloadPage(TTabSheetEx* page)
{
    // The page may have been closed between the event and the timer; the QPointer passed in is
    // then null.
    if (!page)
        return;
    // The opener is copied out first, because the page must not be read once it has been removed.
    // It is a QPointer, as the opener may itself have been closed already.
    const QPointer<TTabSheetEx> opener = page->Opener;
    m_pages->remove(page);
    if (opener)
        m_pages->setActive(opener);
    SyncActiveTab();
}

// Needs the settings dialog, which App creates last and destroys first, so no cue may be played
// from this window's constructor or destructor. The folder already ends in a slash: "Close.wav"
// becomes Data/Sounds/Close.wav under the home folder.
void TForm1::PlayCue(const QString& fileName)
{
    if (!m_app.options().CheckBox15->isChecked())
        return;
    m_platform.wave.play(m_paths.soundsFolder() + fileName);
}
