#pragma once

#include <functional>

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWebEnginePage>

#include "platform/engine/browser_view.h"

class QAuthenticator;
class QSslCertificate;
class QWebEngineCertificateError;
class QWebEngineDownloadRequest;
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
//                     ProgressChange(-1, 10000), DownloadComplete; then,
//                     once the document has been examined, DocumentComplete
//   titleChanged   -> TitleChange;  linkHovered -> StatusTextChange
//   main-frame navigation request -> BeforeNavigate2 (or NewWindow2 for a
//                     followed link under ForceOpenNewWindow)
//   newWindowRequested -> NewWindow2
// FileDownload is raised by the factory, which owns the profile's downloads;
// the factory hands save-page downloads to watchSave().
//
// The document is examined by a script in an isolated world, which runs
// whether or not the page's own scripts may.
class WebEngineView : public BrowserView {
    Q_OBJECT
public:
    // `profile` must outlive the view's page; the factory that made the view
    // calls releaseEngine() before it deletes the profile. `allowedCertificates`
    // (the factory's, shared by its views, kept for the run only) holds the
    // certificates the user chose to go on with despite their error.
    WebEngineView(QWebEngineProfile* profile, QSet<QString>* allowedCertificates, QWidget* parent);
    ~WebEngineView() override;

    QString LocationURL() const override;
    QString LocationName() const override;
    bool Busy() const override;
    int ReadyState() const override;
    bool HasDocument() const override;
    bool IsHtmlDocument() const override;
    QString DocumentProtocol() const override;
    bool SecureConnection() const override;
    bool PageCrashed() const override;
    PageProperties pageProperties() const override;

    // Creates the engine page and widget and wires them; later calls do
    // nothing. Navigate() runs it when it has not run yet.
    void initialise() override;

    UserInterfaceOptions userInterfaceOptions() const override;
    void setUserInterfaceOptions(UserInterfaceOptions options) override;

    [[nodiscard]] QString Navigate(const QString& address) override;
    QByteArray saveHistory() const override;
    [[nodiscard]] QString restoreHistory(const QByteArray& history) override;
    [[nodiscard]] QString GoBack() override;
    [[nodiscard]] QString GoForward() override;
    [[nodiscard]] QString Stop() override;
    [[nodiscard]] QString Refresh() override;

    void ExecEdit(EditCommand command) override;
    [[nodiscard]] QString SavePage(const QString& path, SaveFormat format) override;
    // Waits for the engine's printFinished; `printer` must outlive the view.
    [[nodiscard]] QString Print(QPrinter* printer) override;
    // Waits for the engine's pdfPrintingFinished of the file.
    [[nodiscard]] QString PrintToPdf(const QString& path, const QPageLayout& layout, const QPageRanges& ranges) override;
    void FindText(const QString& text, bool backward, bool caseSensitive) override;
    QString SourceAddress() const override;
    void ScrollTo(int x, int y) override;
    // A freedesktop link file in the desktop folder, named after the title.
    [[nodiscard]] QString CreateDesktopShortcut() override;

    // Reads the document's bytes again and renders them decoded in the
    // named set (the engine's own detection would otherwise override any
    // default); the set also becomes the default for undeclared pages.
    bool SetCharacterSet(const QString& name) override;
    QString CharacterSet() const override;

    ZoomRange zoomRange() const override;
    int Zoom() const override;
    void setZoom(int level) override;
    qreal PageZoom() const override;
    void setPageZoom(qreal factor) override;

    bool FullScreen() const override;
    void setFullScreen(bool on) override;

    bool JavaScriptEnabled() const override;
    void setJavaScriptEnabled(bool enabled) override;
    bool PageSoundsMuted() const override;
    void setPageSoundsMuted(bool muted) override;
    bool RegisterAsBrowser() const override;
    void setRegisterAsBrowser(bool on) override;
    ScriptErrorAction scriptErrorAction() const override;
    void setScriptErrorAction(ScriptErrorAction action) override;
    ProxySettings proxySettings() const override;
    void setProxySettings(const ProxySettings& settings) override;

    // The engine page; null before initialise() and after releaseEngine().
    QWebEnginePage* page() const;
    // Deletes the engine page and widget; the view stays empty from then on.
    void releaseEngine();
    // Reports the end of a save-page download of this view as SaveFinished.
    void watchSave(QWebEngineDownloadRequest* download);

    // The zoom factor of each text size level, smallest first.
    static qreal zoomFactorOf(int level);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct DocumentFacts {
        QString mimeType;
        QString protocol;
        QString characterSet;
        QString lastModified;
    };

    void onNavigationAsked(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame, bool* accept);
    void openLinkInNewWindow(const QUrl& url);
    void onNewWindowRequested(QWebEngineNewWindowRequest& request);
    void watchRefusedWindows();
    void onScriptWindowRefused();
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onTitleChanged(const QString& title);
    void onLoadStarted();
    void onLoadProgress(int percent);
    // `showsNewDocument`: the load ended on a page of its own, the requested
    // one or the engine's error page for it (not stopped, vetoed or turned
    // into a download).
    void onLoadFinished(bool showsNewDocument, bool succeeded);
    void examineDocument();
    void onCertificateError(const QWebEngineCertificateError& error);
    void onRendererTerminated(QWebEnginePage::RenderProcessTerminationStatus status);
    // Shows `notice` in place of the engine's drawing until the next load.
    void showNotice(QWidget* notice, const QString& title);
    void hideNotice();
    void onProxyAuthentication(const QUrl& url, QAuthenticator* authenticator, const QString& proxyHost);
    void onConsoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString& message, int line,
                          const QString& source);
    void leaveFullScreen();
    // Runs `start`, which connects the end of a print job to `done` with
    // `context` and starts it, then the event loop until the job ends, the
    // view goes away or the time limit passes.
    QString waitForPrint(const std::function<void(QObject* context, const std::function<void(bool)>& done)>& start);
    void onUrlChanged();
    void emitCommandStates();
    void applyTheme();
    void applySettings();
    // The text size's factor times the page's own zoom, within the engine's range.
    void applyZoom();
    QString displayTitle(const QString& title) const;

    QWebEngineProfile* m_profile;
    QPointer<QWebEngineView> m_widget;
    QPointer<WebEnginePage> m_page;
    QPointer<QWidget> m_fullScreenWindow;
    QSet<QString>* m_allowedCertificates;
    QPointer<QWidget> m_notice;      // a crashed page or a certificate error
    QString m_noticeTitle;
    bool m_rendererEnded = false;
    UserInterfaceOptions m_options;
    bool m_initialised = false;
    bool m_busy = false;
    // Set while a page's new-window request is opening in this view: its
    // first followed-link navigation is the requested content, not a new link.
    bool m_openingRequestedContent = false;
    // What this view's pages write to the console for each window.open that
    // the engine refused; no page learns it.
    QString m_refusalMark;

    int m_readyState = ReadyStateUninitialized;
    int m_loadSerial = 0;            // tells a late examination from the current one
    bool m_hasDocument = false;
    bool m_lastLoadSucceeded = false;
    bool m_certificateError = false; // during the load of the current document
    DocumentFacts m_facts;
    QString m_forcedCharacterSet;
    // The document is being written again in a chosen set: the title it
    // had until then stands, and the engine's late reports of the same title
    // (document.open empties it for a moment) are no change.
    bool m_rewritingDocument = false;
    QString m_rewrittenTitle;
    int m_zoomLevel = 2;
    qreal m_pageZoom = 1.0;
    bool m_javaScriptEnabled = true;
    bool m_soundsMuted = false;
    bool m_registerAsBrowser = false;
    ScriptErrorAction m_scriptErrorAction = ScriptErrorAction::Continue;
    bool m_scriptErrorReported = false; // for the current document
    ProxySettings m_proxy;
};
