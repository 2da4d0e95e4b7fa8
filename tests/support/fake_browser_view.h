#pragma once

#include <QStringList>

#include "platform/browser_view.h"

// A scripted browser view: its properties are set by the test, its Navigate
// calls are recorded, and each event is raised on command, returning what
// the handlers set in its out-parameters.
class FakeBrowserView : public BrowserView {
    Q_OBJECT
public:
    explicit FakeBrowserView(QWidget* parent = nullptr);

    QString LocationURL() const override;
    QString LocationName() const override;
    bool Busy() const override;
    void initialise() override;
    UserInterfaceOptions userInterfaceOptions() const override;
    void setUserInterfaceOptions(UserInterfaceOptions options) override;
    // Records the address and answers the scripted error text.
    QString Navigate(const QString& address) override;

    void setLocationURL(const QString& address);
    void setLocationName(const QString& name);
    void setBusy(bool busy);
    // What the next Navigate calls answer (empty: success).
    void setNavigateError(const QString& error);

    // Every Navigate call so far, blank ones too, in order.
    QStringList navigations() const;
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

    // Plays a whole successful load of `address` titled `title` in the order
    // the engine adapter reports one: DownloadBegin, PropertyChange("Busy"),
    // ProgressChange(5000), CommandStateChange 2 and 1, TitleChange,
    // PropertyChange("Busy"),
    // NavigateComplete2, CommandStateChange 2 and 1 (both false),
    // ProgressChange(-1), DownloadComplete. Sets the properties on the way.
    void simulateLoad(const QString& address, const QString& title);

private:
    QString url_;
    QString name_;
    bool busy_ = false;
    QString navigateError_;
    QStringList navigations_;
    int initialiseCount_ = 0;
    UserInterfaceOptions options_;
};
