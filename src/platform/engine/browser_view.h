#pragma once

#include <QByteArray>
#include <QFlags>
#include <QPageLayout>
#include <QPageRanges>
#include <QString>
#include <QWidget>

#include "platform/engine/page_properties.h"
#include "platform/engine/proxy_settings.h"
#include "platform/net/moniker.h"

class QPrinter;

// One embedded browser engine instance, the content of one tab page.
// The events are signals; every handler receives the view that raised it.
// Handlers run on the UI thread; out-parameters must be set before the
// handler returns (all connections to them are direct).
//
// Operations that return a QString return the engine's error text when the
// engine refused or failed, and an empty string on success. Operations on
// the document do nothing when the view has none.
class BrowserView : public QWidget {
    Q_OBJECT
public:
    // Host options; the values are the engine host flags of the same meaning.
    enum UserInterfaceOption {
        ForceOpenNewWindow = 0x20,         // a followed link asks for a new window
        EnableThemes = 0x40000,            // controls in pages follow the desktop theme
        EnableWindowedControls = 0x10000000,
    };
    Q_DECLARE_FLAGS(UserInterfaceOptions, UserInterfaceOption)

    // ReadyState values.
    enum { ReadyStateUninitialized = 0, ReadyStateLoading = 1, ReadyStateInteractive = 3, ReadyStateComplete = 4 };
    enum class EditCommand { Cut, Copy, Paste, SelectAll };
    enum class SaveFormat {
        SingleFile,    // the HTML of the page alone
        Mhtml,         // one web-archive file
    };
    enum class ScriptErrorAction { Continue, AskUser };
    struct ZoomRange {
        int low;
        int high;
    };

    using QWidget::QWidget;

    // Address of the loaded page.
    virtual QString LocationURL() const = 0;
    // Title of the loaded page, or its address when it has none.
    virtual QString LocationName() const = 0;
    virtual bool Busy() const = 0;
    // 0 before the first navigation (nothing to load), 1 while loading, 3
    // while the ended load's document is being examined, 4 when complete.
    // The change to 4 raises DocumentComplete.
    virtual int ReadyState() const = 0;
    // Whether a load ended on a document (a page, a picture, an error page).
    virtual bool HasDocument() const = 0;
    // Whether that document is HTML (or XHTML); known when ReadyState is 4.
    virtual bool IsHtmlDocument() const = 0;
    // The protocol of the document's location ("https:"); known at 4.
    virtual QString DocumentProtocol() const = 0;
    // Whether the document came over https with a certificate the engine
    // found valid (a certificate error, accepted or not, makes it insecure).
    virtual bool SecureConnection() const = 0;
    // Whether the process that drew the page has ended (killed, crashed, out
    // of memory) and the view shows that instead; until the next load.
    virtual bool PageCrashed() const = 0;
    virtual PageProperties pageProperties() const = 0;

    // The run-time initialisation step; runs once before the view is used.
    virtual void initialise() = 0;

    virtual UserInterfaceOptions userInterfaceOptions() const = 0;
    virtual void setUserInterfaceOptions(UserInterfaceOptions options) = 0;

    // Starts loading the address; blank text is ignored. Returns the
    // engine's error text when it refuses to start, else an empty string.
    [[nodiscard]] virtual QString Navigate(const QString& address) = 0;
    // The back/forward history and its current entry as the engine writes
    // them; empty before the first navigation.
    virtual QByteArray saveHistory() const = 0;
    // Replaces the history with one saveHistory() gave and loads its current
    // entry. The engine's error text when it cannot read it.
    [[nodiscard]] virtual QString restoreHistory(const QByteArray& history) = 0;
    // Fail when there is no such history entry.
    [[nodiscard]] virtual QString GoBack() = 0;
    [[nodiscard]] virtual QString GoForward() = 0;
    [[nodiscard]] virtual QString Stop() = 0;
    // Reloads the document; nothing to do before the first navigation.
    [[nodiscard]] virtual QString Refresh() = 0;

    virtual void ExecEdit(EditCommand command) = 0;
    // Starts saving the document to `path`; SaveFinished reports the end.
    [[nodiscard]] virtual QString SavePage(const QString& path, SaveFormat format) = 0;
    // Prints the document on `printer` and returns when done (the event loop
    // runs meanwhile). Fails when the view goes away or the engine fails.
    [[nodiscard]] virtual QString Print(QPrinter* printer) = 0;
    // Writes the document into the PDF file at `path` the way the engine
    // lays it out (text stays text) and returns when done.
    [[nodiscard]] virtual QString PrintToPdf(const QString& path, const QPageLayout& layout, const QPageRanges& ranges) = 0;
    // Highlights the next match; FindTextResult reports the matches. An
    // empty text takes the highlights away.
    virtual void FindText(const QString& text, bool backward, bool caseSensitive) = 0;
    // The address that shows this page's markup in a view of its own.
    virtual QString SourceAddress() const = 0;
    // Scrolls the document's window to the position (clamped by the page).
    virtual void ScrollTo(int x, int y) = 0;
    // Creates a desktop link to the page.
    [[nodiscard]] virtual QString CreateDesktopShortcut() = 0;

    // Renders the document again in the named character set;
    // "_autodetect_all" returns to the engine's detection. False when the
    // name is unknown or the view has no document.
    virtual bool SetCharacterSet(const QString& name) = 0;
    virtual QString CharacterSet() const = 0;

    // Text sizes as zoom levels, 0 (smallest) .. 4 (largest), 2 is 100 %.
    virtual ZoomRange zoomRange() const = 0;
    virtual int Zoom() const = 0;
    // Clamps the level into zoomRange().
    virtual void setZoom(int level) = 0;
    // The page's own zoom, which the text size's factor multiplies; 1 shows
    // the text size as it is.
    virtual qreal PageZoom() const = 0;
    virtual void setPageZoom(qreal factor) = 0;

    virtual bool FullScreen() const = 0;
    // Shows the page alone on the whole screen; Esc ends it (PropertyChange
    // "FullScreen" follows). The window that holds the view keeps its size.
    virtual void setFullScreen(bool on) = 0;

    // Whether the page's own scripts run; applies to the next navigation.
    virtual bool JavaScriptEnabled() const = 0;
    virtual void setJavaScriptEnabled(bool enabled) = 0;
    virtual bool PageSoundsMuted() const = 0;
    virtual void setPageSoundsMuted(bool muted) = 0;
    // A stored flag; it changes nothing else.
    virtual bool RegisterAsBrowser() const = 0;
    virtual void setRegisterAsBrowser(bool on) = 0;
    // AskUser raises ScriptError for the first script error of each document.
    virtual ScriptErrorAction scriptErrorAction() const = 0;
    virtual void setScriptErrorAction(ScriptErrorAction action) = 0;
    // The credentials of the record answer the proxy's questions for this
    // view's requests; which proxy is used is the factory's (applyProxy).
    virtual ProxySettings proxySettings() const = 0;
    virtual void setProxySettings(const ProxySettings& settings) = 0;

signals:
    // Before every navigation of this view. `cancel` vetoes it.
    void BeforeNavigate2(BrowserView* sender, const QString& address, bool userInitiated, bool* cancel);
    void StatusTextChange(BrowserView* sender, const QString& text);
    // A page asks for a new window. The handler sets `cancel`, or hands back
    // the view that shows the requested content through `ppDisp`.
    // `userInitiated` is false for scripts and timers without a user gesture.
    // A script's window that the factory's blocking refused is raised too,
    // after the refusal: only `cancel` fits it.
    void NewWindow2(BrowserView* sender, bool userInitiated, BrowserView** ppDisp, bool* cancel);
    void DownloadComplete(BrowserView* sender);
    // Command 1: forward, 2: back, -1: all commands.
    void CommandStateChange(BrowserView* sender, int command, bool enable);
    void DownloadBegin(BrowserView* sender);
    void NavigateComplete2(BrowserView* sender, const QString& address);
    // Progress out of ProgressMax (10000); -1 when loading ended.
    void ProgressChange(BrowserView* sender, int progress, int progressMax);
    void PropertyChange(BrowserView* sender, const QString& property);
    void TitleChange(BrowserView* sender, const QString& text);
    // A file download was handed over. The moniker requests the same resource
    // with the page's session; the engine's own download has been refused,
    // except for a resource that cannot be requested again, which the engine
    // downloads into a private folder (the moniker's engineDownload).
    // Raised from the event loop after the engine's request has been decided,
    // so its handler may open dialogs.
    void FileDownload(BrowserView* sender, const Moniker& moniker);
    // The process that drew the page ended; the view says so and offers to
    // load it again (PageCrashed() is true, LocationName() says so).
    void RendererEnded(BrowserView* sender);
    // ReadyState became 4: the document and its facts are known.
    void DocumentComplete(BrowserView* sender);
    // A SavePage ended; `error` is empty when the file was written.
    void SaveFinished(BrowserView* sender, const QString& path, const QString& error);
    // The matches of the last FindText; `activeMatch` counts from 1, 0 for none.
    void FindTextResult(BrowserView* sender, int activeMatch, int matches);
    // A script of the page failed (only under ScriptErrorAction::AskUser).
    // Raised from the event loop, so its handler may open dialogs.
    void ScriptError(BrowserView* sender, const QString& message, int line, const QString& source);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(BrowserView::UserInterfaceOptions)
