#pragma once

#include <memory>

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include "app/typed_addresses.h"
#include "platform/desktop/app_paths.h"
#include "platform/net/moniker.h"
#include "settings/options_host.h"

class App;
class BrowserView;
class QAction;
class QActionGroup;
class QLineEdit;
class QPrinter;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;
class StatusPanels;
class TFindDialog;
class TIEAddress;
class TPagePropertiesDialog;
class TLinksBar;
class TProgressCyl;
class TSearchBox;
class TTabSheetEx;
class TabPages;
class SessionStore;
struct Session;
struct Platform;

// The main window: menus, navigation bar, links bar, tab pages, status bar.
// Creating it reads Window.ini; destroying it writes Window.ini. The open
// tabs are kept in a session file of their own (SessionStore) and come back
// at the next start. The settings dialog's rules reach it as their OptionsHost.
class TForm1 : public QMainWindow, public OptionsHost {
    Q_OBJECT
public:
    TForm1(App& app, Platform& platform, const AppPaths& paths, const QStringList& arguments);
    ~TForm1() override;

    // The page and view every page command acts on; null when no page is open.
    TTabSheetEx* activePage() const;
    BrowserView* activeView() const override;
    int pageCount() const;
    TTabSheetEx* page(int index) const;

    // A new active page "Открытие..." navigated to the address when it is
    // not empty. False when the engine refused the address (its text has
    // been shown in an error box).
    bool CreateNewTabBrowser(const QString& address);
    void New1Click();
    void Close1Click();
    void SyncActiveTab();
    void go1Click();
    void PerformFileOpen(const QString& path);
    // A later launch handed its command-line page over: it opens in a new
    // page as the command-line page does, and the window comes to the front
    // (only that when `page` is empty).
    void OpenHandedOverPage(const QString& page);
    void Exit1Click();

    // Event handlers shared by all views.
    void EmbeddedWB1BeforeNavigate2(BrowserView* sender, const QString& address, bool userInitiated,
                                    bool* cancel);
    void NewWindow2Event(BrowserView* sender, bool userInitiated, BrowserView** ppDisp, bool* cancel);
    void EmbeddedWB1FileDownload(BrowserView* sender, const Moniker& moniker);
    void WBStatusTextChange(BrowserView* sender, const QString& text);
    void WBDownloadComplete(BrowserView* sender);
    void WBCommandStateChange(BrowserView* sender, int command, bool enable);
    void WBDownloadBegin(BrowserView* sender);
    void WBNavigateComplete2(BrowserView* sender, const QString& address);
    void WBProgressChange(BrowserView* sender, int progress, int progressMax);
    void WBPropertyChange(BrowserView* sender, const QString& property);
    void WBTitleChange(BrowserView* sender, const QString& text);
    // The process that drew the page ended: that tab, and the window while
    // it is the active one, show so.
    void WBRendererEnded(BrowserView* sender);

    void UpdateStopState();
    // Panel 1 and the window icon: the zone of the active view's address.
    void UpdateZonePanel();
    // Panel 2 and the status bar's hint: whether the active page is secure.
    void UpdateSecurityPanel();
    // A script error of a page whose view asks the user about them.
    void WBScriptError(BrowserView* sender, const QString& message, int line, const QString& source);
    void WBSaveFinished(BrowserView* sender, const QString& path, const QString& error);
    void WBFindTextResult(BrowserView* sender, int activeMatch, int matches);

    // Page and window commands. Page commands act on the active view and
    // do nothing when no page is open; a failing engine call is shown in an
    // error box and ends its command.
    void open1Click();
    void save1Click();
    void Print1Click();
    void N32Click();          // page setup
    void N31Click();          // print preview
    void Offlinemode1Click();
    void N33Click();          // desktop shortcut
    void N36Click();          // page properties
    void Dshtpfnm1Click();    // cut
    void N3Click();           // copy
    void N9Click();           // paste
    void N11Click();          // select all
    void N10Click();          // find
    void Back1Click();
    void forward1Click();
    void stop1Click();
    void refresh1Click();
    void Home1Click();
    void N16Click();          // to the top
    void N22Click();          // to the bottom
    void N13Click(QAction* item);  // character set of the item
    void N21Click(QAction* item);  // text size of the item
    // The active page's own zoom, a step up or down or back to 100 %; the
    // text size's factor multiplies it.
    void ZoomIn1Click();
    void ZoomOut1Click();
    void ZoomReset1Click();
    void FullScreen1Click();
    void N44Click();          // navigation bar
    void N45Click();          // links bar
    void N38Click();          // status bar
    void N24Click();          // Internet options
    void HTML1Click();        // page source
    void N37Click();          // new mail
    void Downloads1Click();
    void N40Click();          // trusted zone
    void N46Click();          // restricted zone
    void N2Click();           // settings
    void N47Click();          // developer's site

    // The application title: the caption until a page sets it, and the
    // front of the caption a title change builds.
    static inline const QString ApplicationTitle = QStringLiteral("Veltrane");
    // Waits, running the event loop, until the view's page is complete.
    // False (at once) when it has nothing to load, when the view goes away
    // or the run ends meanwhile, or when the page has not completed within
    // the time-out.
    static bool waitForPage(BrowserView* view);
    // The engine's home page, which the settings dialog's "Применить"
    // writes (EngineHomePage).
    QString homePageAddress() const;
    // The developer's site: the "Developer Site" value of the program's key
    // (KeyNames), or the project's own address.
    QString developerSiteAddress() const;

    // The search: the engine chosen in the settings dialog opens its address
    // for the search box's text in the active view, then the cue plays.
    void TBSearchClick();
    // The links bar commands: add or remove the active page, clear all links.
    void AddLClick();
    void DelLClick();
    void ClearLClick();
    // Help: the About box's error report, and the About box, modal.
    void N35Click();
    void About1Click();

    // Plays the cue file from Data/Sounds when the sound switch is on.
    void PlayCue(const QString& fileName);

    // The settings dialog's rules on the navigation bar.
    void setBarItemVisible(BarItem item, bool visible) override;
    void setProgressTextShown(bool shown) override;
    void setProgressWidths(int panelWidth, int barWidth) override;

    // Controls that other windows and the settings rules reach.
    QToolBar* MenuBar1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    TLinksBar* LinksBar1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    StatusPanels* StatusBar1 = nullptr;
    TIEAddress* URL = nullptr;
    TProgressCyl* ProgressBar1 = nullptr;
    QWidget* PanelProgress = nullptr;
    QWidget* Panelsearch = nullptr;
    TSearchBox* SearchEdit1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;  // the links bar's context menu
    QAction* AddCurrentSiteToTheLinksList1 = nullptr;
    QAction* RemoveTheCurrentSiteFromTheLinksList1 = nullptr;
    QAction* ClearTheLinksList1 = nullptr;

    QAction* TBBack = nullptr;
    QAction* TBStop = nullptr;
    QAction* TBRefresh = nullptr;
    QAction* TBForward = nullptr;
    QAction* TBHome = nullptr;
    QAction* TBGo = nullptr;
    QAction* TBSearch = nullptr;
    QAction* Sep1 = nullptr;
    QAction* PanelProgressItem = nullptr;  // the tool-bar place of PanelProgress
    QAction* PanelsearchItem = nullptr;    // the tool-bar place of Panelsearch

    QAction* New1 = nullptr;
    QAction* Close1 = nullptr;
    QAction* open1 = nullptr;
    QAction* save1 = nullptr;
    QAction* Print1 = nullptr;
    QAction* N32 = nullptr;  // "Параметры печати"
    QAction* N31 = nullptr;  // "Предварительный просмотр"
    QAction* Offlinemode1 = nullptr;
    QAction* N33 = nullptr;  // "Отправить ярлык на рабочий стол"
    QAction* N36 = nullptr;  // "Свойства страницы"
    QAction* Exit1 = nullptr;
    QAction* Dshtpfnm1 = nullptr;  // "Вырезать"
    QAction* N3 = nullptr;   // "Копировать"
    QAction* N9 = nullptr;   // "Вставить"
    QAction* N11 = nullptr;  // "Выделить все"
    QAction* N10 = nullptr;  // "Найти..."
    QAction* Back1 = nullptr;
    QAction* forward1 = nullptr;
    QAction* stop1 = nullptr;
    QAction* refresh1 = nullptr;
    QAction* go1 = nullptr;
    QAction* FocusURL = nullptr;  // Ctrl+L, F6, Alt+D: the address box, its text selected
    QAction* ZoomIn1 = nullptr;     // Ctrl+Plus
    QAction* ZoomOut1 = nullptr;    // Ctrl+Minus
    QAction* ZoomReset1 = nullptr;  // Ctrl+0
    QAction* Home1 = nullptr;
    QAction* N16 = nullptr;  // "В начало страницы"
    QAction* N22 = nullptr;  // "В конец страницы"
    QActionGroup* EncodingGroup = nullptr;  // the items of "Кодировка", data: the set's name
    QList<QAction*> TextSizeItems;          // the items of "Размер текста", data: the size
    QAction* FullScreen1 = nullptr;
    QAction* N24 = nullptr;  // "Свойства интернета"
    QAction* HTML1 = nullptr;  // "Просмотр HTML кода"
    QAction* N37 = nullptr;  // "Создать сообщение"
    QAction* Downloads1 = nullptr;
    QAction* N40 = nullptr;  // "Добавить сайт в доверенную зону"
    QAction* N46 = nullptr;  // "Добавить сайт в зону ограничений"
    QAction* N47 = nullptr;  // "Сайт разработчика"
    QAction* AddL = nullptr;
    QAction* DelL = nullptr;
    QAction* ClearL = nullptr;
    QAction* N44 = nullptr;  // "Панель навигации"
    QAction* N45 = nullptr;  // "Панель закладок"
    QAction* N38 = nullptr;  // "Строка состояния"
    QAction* cbOpenNew = nullptr;
    QAction* tbBlock = nullptr;
    QAction* N2 = nullptr;   // "Настройки..."
    QAction* N35 = nullptr;  // "Сообщить об ошибке"
    QAction* About1 = nullptr;

    QString LastUrl;
    // The find window and the page properties window; made when first shown.
    TFindDialog* FindDialog = nullptr;
    TPagePropertiesDialog* PageProperties1 = nullptr;

    static QString defaultStartAddress();
    // What the first command-line argument opens: an existing file (its
    // absolute path) or an http, https or file address; empty for anything else.
    static QString commandLinePage(const QString& argument);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void fillFileMenu(QMenu* menu);
    void fillEditMenu(QMenu* menu);
    void fillNavigationMenu(QMenu* menu);
    void fillViewMenu(QMenu* menu);
    void fillServiceMenu(QMenu* menu);
    void fillHelpMenu(QMenu* menu);
    void connectNavigationButtons();
    void createTabMenu();
    void showError(const QString& text);
    // The address box's list of typed addresses, kept in the key store.
    void readTypedAddresses();
    void rememberTypedAddress(const QString& address);
    // Runs one navigation command: sync, the engine call, then the cue.
    void navigationCommand(QString (BrowserView::*call)(), const QString& cue);
    // The printer that keeps the print and page setup choices of the run.
    QPrinter* printer();
    void printOn(BrowserView* view, QPrinter* printer);
    void showZonePanel(const QString& zoneName);
    void createNavigationBar();
    void createLinksBar();
    void createZoomKeys();
    // Back and Forward as the page last heard them.
    void showNavigationState(const TTabSheetEx* page);
    void zoomActivePage(int steps);
    // Gives the links bar its status bar, view and menu, then lets it read the store.
    void setUpLinksBar();
    void createPageControl();
    void createStatusBar();
    QAction* addItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut = {});
    QAction* addCheckItem(QMenu* menu, const QString& caption, bool checked);
    QAction* addToolButton(const QString& themeIcon, int fallback, const QString& hint);

    void FormCreate();
    void FormShow();
    // The start action's page, or the last session's tabs, then the
    // command-line page.
    void openFirstPages(bool restoreAtOnce);
    // The tabs of `session` after those open, its active one active. False
    // when it has none.
    bool restoreSession(const Session& session);
    // After an unclean end that followed a restore: the user decides.
    void offerSession();
    void FormDestroy();
    // In a new page, with the window's first drawing held for it. False
    // when the engine refused the address: the page is then left empty and
    // the text is shown once the window is on screen.
    bool openStartPage(const QString& address);
    // The window's first drawing waits until the start page's request is
    // out, or a short while: drawing a window that holds an engine view the
    // first time keeps the UI thread for over 100 ms with software rendering,
    // and the engine needs that thread to send the request.
    void holdFirstPaint(const QString& address);
    void releaseFirstPaint();

    // A new active page of the tab layer, its view connected to the handlers.
    TTabSheetEx* createPage(const QString& caption);
    void connectView(BrowserView* view);
    void PageControl1Change();
    void closeDownloadPage(TTabSheetEx* page);
    // False when the engine refused; its text has been shown.
    bool navigateView(BrowserView* view, const QString& address);
    void showBar(QWidget* bar, bool visible);

    App& m_app;
    Platform& m_platform;
    AppPaths m_paths;
    QStringList m_arguments;
    TypedAddresses m_typedAddresses;
    bool m_shown = false;
    bool m_holdingFirstPaint = false;
    TabPages* m_pages = nullptr;
    SessionStore* m_session = nullptr;
    std::unique_ptr<QPrinter> m_printer;  // keeps the print and page setup choices
    QPointer<BrowserView> m_searchedView;  // where the find window's matches are highlighted
    QString m_zoneName;                   // of the last UpdateZonePanel
};
