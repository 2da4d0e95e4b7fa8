#pragma once

#include <QMainWindow>
#include <QStringList>

#include "app/app_paths.h"
#include "platform/moniker.h"

class App;
class BrowserView;
class QAction;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;
class StatusPanels;
class TIEAddress;
class TLinksBar;
class TProgressCyl;
class TSearchBox;
class TTabSheetEx;
struct Platform;

// The main window: menus, navigation bar, links bar, tab pages, status bar.
// Creating it reads Window.ini; destroying it writes Window.ini.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    TForm1(App& app, Platform& platform, const AppPaths& paths, const QStringList& arguments);
    ~TForm1() override;

    // The page and view every page command acts on; null when no page is open.
    TTabSheetEx* activePage() const;
    BrowserView* activeView() const;
    int pageCount() const;
    TTabSheetEx* page(int index) const;

    void CreateNewTabBrowser(const QString& address);
    void New1Click();
    void Close1Click();
    void SyncActiveTab();
    void go1Click();
    void PerformFileOpen(const QString& path);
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

    void UpdateStopState();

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
    QAction* Offlinemode1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Back1 = nullptr;
    QAction* forward1 = nullptr;
    QAction* stop1 = nullptr;
    QAction* go1 = nullptr;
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

    static QString defaultStartAddress();
    // What the first command-line argument opens: an existing file (its
    // absolute path) or an http, https or file address; empty for anything else.
    static QString commandLinePage(const QString& argument);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void createNavigationBar();
    void createLinksBar();
    // Gives the links bar its status bar, view and menu, then lets it read the store.
    void setUpLinksBar();
    void createPageControl();
    void createStatusBar();
    QAction* addItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut = {});
    QAction* addCheckItem(QMenu* menu, const QString& caption, bool checked);
    QAction* addToolButton(const QString& themeIcon, int fallback, const QString& hint);

    void FormCreate();
    void FormShow();
    void FormDestroy();

    TTabSheetEx* createPage(const QString& caption);
    void connectView(BrowserView* view);
    TTabSheetEx* pageOf(BrowserView* view) const;
    void setActivePage(TTabSheetEx* page);
    void PageControl1Change();
    void navigateView(BrowserView* view, const QString& address);
    void showBar(QWidget* bar, bool visible);

    App& m_app;
    Platform& m_platform;
    AppPaths m_paths;
    QStringList m_arguments;
    bool m_shown = false;
    bool m_switchingPages = false;
};
