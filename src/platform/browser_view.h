#pragma once

#include <QFlags>
#include <QString>
#include <QWidget>

#include "platform/moniker.h"

// One embedded browser engine instance, the content of one tab page.
// The events are signals; every handler receives the view that raised it.
// Handlers run on the UI thread; out-parameters must be set before the
// handler returns (all connections to them are direct).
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

    using QWidget::QWidget;

    // Address of the loaded page.
    virtual QString LocationURL() const = 0;
    // Title of the loaded page, or its address when it has none.
    virtual QString LocationName() const = 0;
    virtual bool Busy() const = 0;

    // The run-time initialisation step; runs once before the view is used.
    virtual void initialise() = 0;

    virtual UserInterfaceOptions userInterfaceOptions() const = 0;
    virtual void setUserInterfaceOptions(UserInterfaceOptions options) = 0;

    // Starts loading the address; blank text is ignored. Returns the
    // engine's error text when it refuses to start, else an empty string.
    virtual QString Navigate(const QString& address) = 0;

signals:
    // Before every navigation of this view. `cancel` vetoes it.
    void BeforeNavigate2(BrowserView* sender, const QString& address, bool userInitiated, bool* cancel);
    void StatusTextChange(BrowserView* sender, const QString& text);
    // A page asks for a new window. The handler sets `cancel`, or hands back
    // the view that shows the requested content through `ppDisp`.
    // `userInitiated` is false for scripts and timers without a user gesture.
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
    // A file download was handed over. The engine's own download has been
    // refused; the moniker requests the same resource with the page's session.
    // Raised from the event loop after the engine's request has been decided,
    // so its handler may open dialogs.
    void FileDownload(BrowserView* sender, const Moniker& moniker);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(BrowserView::UserInterfaceOptions)
