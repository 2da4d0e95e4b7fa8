#pragma once

#include <QList>
#include <QStringList>

#include "platform/engine/browser_view.h"

// A scripted browser view: its properties are set by the test, its calls
// are recorded, and each event is raised on command, returning what the
// handlers set in its out-parameters.
class FakeBrowserView : public BrowserView {
    Q_OBJECT
public:
    explicit FakeBrowserView(QWidget* parent = nullptr);

    QString LocationURL() const override;
    QString LocationName() const override;
    bool Busy() const override;
    int ReadyState() const override;
    bool HasDocument() const override;
    bool IsHtmlDocument() const override;
    QString DocumentProtocol() const override;
    bool SecureConnection() const override;
    PageProperties pageProperties() const override;
    void initialise() override;
    UserInterfaceOptions userInterfaceOptions() const override;
    void setUserInterfaceOptions(UserInterfaceOptions options) override;
    // Records the address and answers the scripted error text.
    QString Navigate(const QString& address) override;
    // Each records its name ("GoBack", ...) in calls() and answers the
    // scripted error text of that name.
    bool PageCrashed() const override;
    QByteArray saveHistory() const override;
    QString restoreHistory(const QByteArray& history) override;
    QString GoBack() override;
    QString GoForward() override;
    QString Stop() override;
    QString Refresh() override;
    void ExecEdit(EditCommand command) override;
    [[nodiscard]] QString SavePage(const QString& path, SaveFormat format) override;
    QString Print(QPrinter* printer) override;
    QString PrintToPdf(const QString& path, const QPageLayout& layout, const QPageRanges& ranges) override;
    void FindText(const QString& text, bool backward, bool caseSensitive) override;
    QString SourceAddress() const override;
    void ScrollTo(int x, int y) override;
    QString CreateDesktopShortcut() override;
    // Accepts every name but "unknown".
    bool SetCharacterSet(const QString& name) override;
    QString CharacterSet() const override;
    ZoomRange zoomRange() const override;
    int Zoom() const override;
    // Records the level as given, unclamped.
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

    void setLocationURL(const QString& address);
    void setLocationName(const QString& name);
    void setBusy(bool busy);
    void setReadyState(int state);
    void setHasDocument(bool has);
    void setHtmlDocument(bool html);
    void setDocumentProtocol(const QString& protocol);
    void setSecureConnection(bool secure);
    void setZoomRange(ZoomRange range);
    // Sets PageCrashed and raises RendererEnded.
    void raiseRendererEnded();
    // What saveHistory answers; restoreHistory sets it too.
    void setHistory(const QByteArray& history);
    // What the next Navigate calls answer (empty: success).
    void setNavigateError(const QString& error);
    // What the next call of the named operation answers ("GoBack", "Print", ...).
    void setError(const QString& operation, const QString& error);

    // Every Navigate call so far, blank ones too, in order.
    QStringList navigations() const;
    // Every other operation call, as "Name" or "Name arguments", in order.
    QStringList calls() const;
    int initialiseCount() const;

    // Each raises the event once; the return value is the out-parameter.
    bool raiseBeforeNavigate(const QString& address, bool userInitiated = true); // cancel
    BrowserView* raiseNewWindow(bool userInitiated, bool* cancel);               // ppDisp
    void raiseStatusTextChange(const QString& text);
    void raiseDownloadComplete();
    void raiseCommandStateChange(int command, bool enable);
    void raiseDownloadBegin();
    void raiseNavigateComplete(const QString& address);
    void raiseProgressChange(int progress, int progressMax = 10000);
    void raisePropertyChange(const QString& property);
    void raiseTitleChange(const QString& text);
    void raiseFileDownload(const Moniker& moniker);
    // Sets ReadyState 4 and raises DocumentComplete.
    void raiseDocumentComplete();
    void raiseSaveFinished(const QString& path, const QString& error);
    void raiseFindTextResult(int activeMatch, int matches);
    void raiseScriptError(const QString& message, int line, const QString& source);

    // Plays a whole successful load of `address` titled `title` in the order
    // the engine adapter reports one: DownloadBegin, PropertyChange("Busy"),
    // ProgressChange(5000), CommandStateChange 2 and 1, TitleChange,
    // PropertyChange("Busy"),
    // NavigateComplete2, CommandStateChange 2 and 1 (both false),
    // ProgressChange(-1), DownloadComplete, DocumentComplete. Sets the
    // properties on the way: an HTML document, protocol from the address.
    void simulateLoad(const QString& address, const QString& title);

private:
    QString answer(const QString& operation, const QString& call);

    QString m_url;
    QString m_name;
    bool m_busy = false;
    int m_readyState = ReadyStateUninitialized;
    bool m_hasDocument = false;
    bool m_html = false;
    QString m_protocol;
    bool m_secure = false;
    ZoomRange m_zoomRange{0, 4};
    int m_zoom = 2;
    qreal m_pageZoom = 1.0;
    bool m_fullScreen = false;
    bool m_javaScript = true;
    bool m_soundsMuted = false;
    bool m_registerAsBrowser = false;
    ScriptErrorAction m_scriptErrorAction = ScriptErrorAction::Continue;
    ProxySettings m_proxy;
    QString m_characterSet;
    QString m_navigateError;
    QList<std::pair<QString, QString>> m_errors;
    QStringList m_navigations;
    QByteArray m_history;
    bool m_crashed = false;
    QStringList m_calls;
    int m_initialiseCount = 0;
    UserInterfaceOptions m_options;
};
