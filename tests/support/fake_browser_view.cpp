#include "support/fake_browser_view.h"

FakeBrowserView::FakeBrowserView(QWidget* parent) : BrowserView(parent) {}

QString FakeBrowserView::LocationURL() const { return url_; }
QString FakeBrowserView::LocationName() const { return name_; }
bool FakeBrowserView::Busy() const { return busy_; }
void FakeBrowserView::initialise() { ++initialiseCount_; }
BrowserView::UserInterfaceOptions FakeBrowserView::userInterfaceOptions() const { return options_; }
void FakeBrowserView::setUserInterfaceOptions(UserInterfaceOptions options) { options_ = options; }

QString FakeBrowserView::Navigate(const QString& address)
{
    navigations_ << address;
    return navigateError_;
}

void FakeBrowserView::setLocationURL(const QString& address) { url_ = address; }
void FakeBrowserView::setLocationName(const QString& name) { name_ = name; }
void FakeBrowserView::setBusy(bool busy) { busy_ = busy; }
void FakeBrowserView::setNavigateError(const QString& error) { navigateError_ = error; }
QStringList FakeBrowserView::navigations() const { return navigations_; }
int FakeBrowserView::initialiseCount() const { return initialiseCount_; }

bool FakeBrowserView::raiseBeforeNavigate(const QString& address, bool userInitiated)
{
    bool cancel = false;
    emit BeforeNavigate2(this, address, userInitiated, &cancel);
    return cancel;
}

BrowserView* FakeBrowserView::raiseNewWindow(bool userInitiated, bool* cancel)
{
    BrowserView* target = nullptr;
    bool cancelled = false;
    emit NewWindow2(this, userInitiated, &target, &cancelled);
    if (cancel)
        *cancel = cancelled;
    return target;
}

void FakeBrowserView::raiseStatusTextChange(const QString& text) { emit StatusTextChange(this, text); }
void FakeBrowserView::raiseDownloadComplete() { emit DownloadComplete(this); }
void FakeBrowserView::raiseCommandStateChange(int command, bool enable) { emit CommandStateChange(this, command, enable); }
void FakeBrowserView::raiseDownloadBegin() { emit DownloadBegin(this); }
void FakeBrowserView::raiseNavigateComplete(const QString& address) { emit NavigateComplete2(this, address); }
void FakeBrowserView::raiseProgressChange(int progress, int progressMax) { emit ProgressChange(this, progress, progressMax); }
void FakeBrowserView::raisePropertyChange(const QString& property) { emit PropertyChange(this, property); }
void FakeBrowserView::raiseTitleChange(const QString& text) { emit TitleChange(this, text); }
void FakeBrowserView::raiseFileDownload(const Moniker& moniker) { emit FileDownload(this, moniker); }

void FakeBrowserView::simulateLoad(const QString& address, const QString& title)
{
    busy_ = true;
    raiseDownloadBegin();
    raisePropertyChange(QStringLiteral("Busy"));
    raiseProgressChange(5000);
    url_ = address;
    raiseCommandStateChange(2, false);
    raiseCommandStateChange(1, false);
    name_ = title.isEmpty() ? address : title;
    raiseTitleChange(name_);
    busy_ = false;
    raisePropertyChange(QStringLiteral("Busy"));
    raiseNavigateComplete(address);
    raiseCommandStateChange(2, false);
    raiseCommandStateChange(1, false);
    raiseProgressChange(-1);
    raiseDownloadComplete();
}
