// The main window's handlers of the views' events and the status display.
#include <QUrl>

#include "app/find_dialog.h"
#include "app/main_window.h"
#include "app/progress_cyl.h"
#include "app/status_panels.h"
#include "app/tab_page.h"
#include "app/tab_pages.h"
#include "platform/desktop/dialogs.h"
#include "platform/engine/browser_view.h"
#include "platform/engine/browser_view_factory.h"
#include "platform/platform.h"
#include "platform/storage/zones.h"

namespace {

constexpr int CommandForward = 1;
constexpr int CommandBack = 2;
const QString SecureHint = QStringLiteral("It is a secure web page.");
const QString OfflineText = QStringLiteral("Автономный режим");

} // namespace

void TForm1::WBStatusTextChange(BrowserView*, const QString& text)
{
    StatusBar1->setSimpleText(text);
}

// Acts on the active view whichever view sent the event; that view takes the keyboard focus only
// if it holds a document.
void TForm1::WBDownloadComplete(BrowserView*)
{
    if (BrowserView* view = activeView(); view && view->HasDocument())
        view->setFocus();
    // A page whose drawing process ended is not complete.
    ProgressBar1->setPosition(activeView() && activeView()->PageCrashed() ? 0 : 100);
    SyncActiveTab();
    PlayCue(QStringLiteral("Complete.wav"));
}

// Whether Back and Forward are possible is kept on the sender's own tab page, so a background
// tab's change is stored too. The buttons are not touched here, and a view without a tab is
// ignored.
void TForm1::WBCommandStateChange(BrowserView* sender, int command, bool enable)
{
    TTabSheetEx* page = m_pages->pageOf(sender);
    if (!page)
        return;
    if (command == CommandForward)
        page->CanGoForward = enable;
    else if (command == CommandBack)
        page->CanGoBack = enable;
}

void TForm1::WBDownloadBegin(BrowserView*)
{
    UpdateStopState();
}

void TForm1::WBNavigateComplete2(BrowserView* sender, const QString&)
{
    // The flag belongs to the view that navigated, even one in the background, whereas the two
    // panels below are recomputed from the active view.
    if (TTabSheetEx* page = m_pages->pageOf(sender))
        page->AwaitingFirstDocument = false;
    UpdateZonePanel();
    UpdateSecurityPanel();
    // A jump inside the active page's complete document ends no load,
    // whose end would show its address and its Back and Forward.
    if (sender == activeView() && sender->ReadyState() == BrowserView::ReadyStateComplete)
        SyncActiveTab();
}

void TForm1::WBProgressChange(BrowserView*, int progress, int progressMax)
{
    UpdateStopState();
    // A progress below 1 or a maximum below 2 gives no usable share and clears both the bar and
    // the panel. The product is widened to 64 bits before the division, so large counts do not
    // overflow int: 3000 of 12000 sets the bar to 25.
    if (progress >= 1 && progressMax >= 2) {
        ProgressBar1->setPosition(int(qint64(progress) * 100 / progressMax));
        StatusBar1->setText(3, QStringLiteral("Загрузка: %1 %").arg(progress / 100));
    } else {
        ProgressBar1->setPosition(0);
        StatusBar1->setText(3, QString());
    }
}

void TForm1::WBPropertyChange(BrowserView*, const QString&)
{
    UpdateStopState();
    // A view leaves full screen by itself on Esc; the mark follows it.
    if (BrowserView* view = activeView())
        FullScreen1->setChecked(view->FullScreen());
}

void TForm1::WBTitleChange(BrowserView*, const QString& text)
{
    // The window title is built from the active view's name, not from the event's text, so a
    // background page cannot rename the window.
    if (BrowserView* view = activeView())
        setWindowTitle(ApplicationTitle + QStringLiteral(" - ") + view->LocationName());
    StatusBar1->setText(0, text);
}

void TForm1::WBRendererEnded(BrowserView* sender)
{
    TTabSheetEx* page = m_pages->pageOf(sender);
    if (!page)
        return;
    page->setCaption(sender->LocationName());
    // A background tab only gets its new caption; the bar, the panels and the buttons describe the
    // active page and stay as they are.
    if (sender != activeView())
        return;
    ProgressBar1->setPosition(0);
    StatusBar1->setText(3, QString());
    StatusBar1->setText(0, sender->LocationName());
    SyncActiveTab();
    UpdateStopState();
    UpdateSecurityPanel();
}

// Busy() is asked afresh on each call and drives the toolbar button and the menu item alike; with
// no active view both keep their last state.
void TForm1::UpdateStopState()
{
    BrowserView* view = activeView();
    if (!view)
        return;
    TBStop->setEnabled(view->Busy());
    stop1->setEnabled(view->Busy());
}

void TForm1::UpdateZonePanel()
{
    BrowserView* view = activeView();
    if (!view)
        return;
    const Zones::Zone zone = m_platform.zones.zoneOf(QUrl(view->LocationURL()));
    showZonePanel(m_platform.zones.displayName(zone));
    setWindowIcon(QIcon(m_platform.zones.icon(zone).pixmap(16, 16)));
}

// m_zoneName keeps the bare name, without the offline mark. An empty name while offline gives just
// the offline text, with no separator before it.
void TForm1::showZonePanel(const QString& zoneName)
{
    // Offline mode shows beside the zone, where it is seen whatever the width.
    m_zoneName = zoneName;
    QString text = zoneName;
    if (m_platform.views.isOffline())
        text = text.isEmpty() ? OfflineText : text + QStringLiteral(" | ") + OfflineText;
    StatusBar1->setText(1, text);
}

void TForm1::UpdateSecurityPanel()
{
    BrowserView* view = activeView();
    if (!view)
        return;
    // The address alone proves nothing: the document must have come over
    // https, with a certificate the engine found valid.
    const bool secure = view->LocationURL().contains(QLatin1String("https://"))
                        && view->DocumentProtocol() == QLatin1String("https:") && view->SecureConnection();
    // Text and hint change together, so the hint does not outlive the mark.
    StatusBar1->setText(2, secure ? QStringLiteral("SSL") : QString());
    StatusBar1->setToolTip(secure ? SecureHint : QString());
}

void TForm1::WBScriptError(BrowserView* sender, const QString& message, int line, const QString& source)
{
    // The script has gone on already; the box says what failed and where.
    if (sender->scriptErrorAction() != BrowserView::ScriptErrorAction::AskUser)
        return;
    // The two strings go in with one arg call, which replaces its places in a single pass, so a %3
    // inside the script's message stays as it is.
    m_platform.dialogs.message(this,
                               QStringLiteral("На этой странице произошла ошибка сценария.\n\n"
                                              "Строка: %1\nОшибка: %2\nАдрес: %3")
                                   .arg(line)
                                   .arg(message, source),
                               Dialogs::Icon::Warning);
}

void TForm1::WBSaveFinished(BrowserView*, const QString& path, const QString& error)
{
    // An empty error means the page was saved, and nothing is shown.
    if (!error.isEmpty())
        showError(QStringLiteral("Не удалось сохранить страницу в %1:\n%2").arg(path, error));
}

void TForm1::WBFindTextResult(BrowserView* sender, int activeMatch, int matches)
{
    // The dialog may not exist yet or may be hidden, and a count from a background page would
    // belong to another text.
    if (FindDialog && FindDialog->isVisible() && sender == activeView())
        FindDialog->showResult(activeMatch, matches);
}
