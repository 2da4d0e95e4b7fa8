#pragma once

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

#include "platform/browser_view.h"

class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWebEngineView;
class WebEnginePage;

// A BrowserView on the real engine: a QWebEngineView filling this widget,
// showing a WebEnginePage of the profile handed in.
//
// Events, raised on the UI thread while the engine reports:
//   load started   -> DownloadBegin, PropertyChange("Busy")
//   loadProgress   -> ProgressChange(0..10000, 10000) while busy
//   urlChanged     -> CommandStateChange(2, back), CommandStateChange(1, forward)
//   load ended     -> PropertyChange("Busy"), NavigateComplete2 (when it
//                     ended on a document: the page or the engine's error
//                     page), CommandStateChange 2 and 1,
//                     ProgressChange(-1, 10000), DownloadComplete
//   titleChanged   -> TitleChange;  linkHovered -> StatusTextChange
//   main-frame navigation request -> BeforeNavigate2 (or NewWindow2 for a
//                     followed link under ForceOpenNewWindow)
//   newWindowRequested -> NewWindow2
// FileDownload is raised by the factory, which owns the profile's downloads.
class WebEngineView : public BrowserView {
    Q_OBJECT
public:
    // `profile` must outlive the view's page; the factory that made the view
    // calls releaseEngine() before it deletes the profile.
    WebEngineView(QWebEngineProfile* profile, QWidget* parent);
    ~WebEngineView() override;

    QString LocationURL() const override;
    QString LocationName() const override;
    bool Busy() const override;

    // Creates the engine page and widget and wires them; later calls do
    // nothing. Navigate() runs it when it has not run yet.
    void initialise() override;

    UserInterfaceOptions userInterfaceOptions() const override;
    void setUserInterfaceOptions(UserInterfaceOptions options) override;

    QString Navigate(const QString& address) override;

    // The engine page; null before initialise() and after releaseEngine().
    QWebEnginePage* page() const;
    // Deletes the engine page and widget; the view stays empty from then on.
    void releaseEngine();

protected:
    void changeEvent(QEvent* event) override;

private:
    void onNavigationAsked(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame, bool* accept);
    void openLinkInNewWindow(const QUrl& url);
    void onNewWindowRequested(QWebEngineNewWindowRequest& request);
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onLoadStarted();
    void onLoadProgress(int percent);
    // `showsNewDocument`: the load ended on a page of its own, the requested
    // one or the engine's error page for it (not stopped, vetoed or turned
    // into a download).
    void onLoadFinished(bool showsNewDocument);
    void emitCommandStates();
    void applyTheme();
    QString displayTitle(const QString& title) const;

    QWebEngineProfile* profile_;
    QPointer<QWebEngineView> widget_;
    QPointer<WebEnginePage> page_;
    UserInterfaceOptions options_;
    bool initialised_ = false;
    bool busy_ = false;
    // Set while a page's new-window request is opening in this view: its
    // first followed-link navigation is the requested content, not a new link.
    bool openingRequestedContent_ = false;
};
