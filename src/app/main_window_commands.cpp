// The main window's page and window commands.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "app/app.h"
#include "app/find_dialog.h"
#include "app/main_window.h"
#include "app/page_properties_dialog.h"
#include "app/status_panels.h"
#include "bookmarks/links_bar.h"
#include "downloads/download_form.h"
#include "platform/desktop/dialogs.h"
#include "platform/desktop/shell.h"
#include "platform/engine/browser_view.h"
#include "platform/engine/browser_view_factory.h"
#include "platform/net/url_service.h"
#include "platform/platform.h"
#include "platform/storage/key_store.h"
#include "platform/storage/zones.h"
#include "settings/engine_home_page.h"
#include "settings/key_names.h"
#include "settings/options_dialog.h"

namespace {

// A page that has not completed by then is given up on by the command.
constexpr int PageWaitLimitMs = 30000;

const QString DefaultHomePage = QStringLiteral("about:blank");
const QString DefaultDeveloperSite = QStringLiteral("https://veltrane.example/");
const QString NotSecureText =
    QStringLiteral("Only sites with https:// prefix (secured sites) can be added to the trusted sites list zone!");

// The saved form follows the typed name, so what is chosen is what is
// written: ".mht"/".mhtml" a web archive, anything else the page's HTML
// document itself, one file.
BrowserView::SaveFormat saveFormatFor(const QString& path)
{
    // QFileInfo::suffix gives only what follows the last dot, and lowering it makes the test
    // ignore case: "News.MHT" and "a.b.mhtml" become web archives, while "a.mht.html" is saved as
    // a single HTML file.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mht") || suffix == QLatin1String("mhtml"))
        return BrowserView::SaveFormat::Mhtml;
    return BrowserView::SaveFormat::SingleFile;
}

} // namespace

// Navigate, SavePage, Print and the other engine commands return the text of their error, empty on
// success. Callers test for an empty text first, so this is reached only when there is something
// to say.
void TForm1::showError(const QString& text)
{
    m_platform.dialogs.message(this, text, Dialogs::Icon::Error);
}

// Waiting ---------------------------------------------------------------------

bool TForm1::waitForPage(BrowserView* view)
{
    const QPointer<BrowserView> guard(view);
    // One deadline covers the whole wait, not each round. If DownloadComplete wakes the loop after
    // 12 s and the page is still not complete, the next round's timer gets the remaining 18 s.
    const QDeadlineTimer deadline(PageWaitLimitMs);
    while (guard && guard->ReadyState() != BrowserView::ReadyStateComplete) {
        if (guard->ReadyState() == BrowserView::ReadyStateUninitialized || deadline.hasExpired())
            return false;
        // A new loop for each round also takes its connections and its timer with it when it goes
        // out of scope, so an old wake-up cannot end a later round.
        QEventLoop loop;
        connect(guard, &BrowserView::DocumentComplete, &loop, &QEventLoop::quit);
        connect(guard, &BrowserView::DownloadComplete, &loop, &QEventLoop::quit);
        // Without this the loop would sleep on until the time-out after the view is gone. The
        // guard is null by then, which ends the while and gives false.
        connect(guard, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::chrono::milliseconds(deadline.remainingTime()), &loop, &QEventLoop::quit);
        // Once the run's end is asked for, no event loop runs any more.
        if (loop.exec() < 0)
            return false;
    }
    return !guard.isNull();
}

// Navigation ------------------------------------------------------------------

void TForm1::navigationCommand(QString (BrowserView::*call)(), const QString& cue)
{
    BrowserView* view = activeView();
    if (!view)
        return;
    SyncActiveTab();
    const QString error = (view->*call)();
    if (!error.isEmpty()) {
        showError(error);
        return;
    }
    PlayCue(cue);
}

void TForm1::Back1Click()
{
    navigationCommand(&BrowserView::GoBack, QStringLiteral("Navigation.wav"));
}

void TForm1::forward1Click()
{
    navigationCommand(&BrowserView::GoForward, QStringLiteral("Navigation.wav"));
}

void TForm1::stop1Click()
{
    navigationCommand(&BrowserView::Stop, QStringLiteral("Stop.wav"));
}

void TForm1::refresh1Click()
{
    navigationCommand(&BrowserView::Refresh, QStringLiteral("Refresh.wav"));
}

QString TForm1::homePageAddress() const
{
    const QString address = EngineHomePage::Read(m_platform.keys);
    // Trimming serves only the test: a value of nothing but spaces counts as unset and gives the
    // default, any other is returned exactly as stored.
    return address.trimmed().isEmpty() ? DefaultHomePage : address;
}

// Follows the same order as navigationCommand, written out because Navigate takes an address and
// so does not fit that method's pointer type.
void TForm1::Home1Click()
{
    BrowserView* view = activeView();
    if (!view)
        return;
    SyncActiveTab();
    const QString error = view->Navigate(homePageAddress());
    if (!error.isEmpty()) {
        showError(error);
        return;
    }
    PlayCue(QStringLiteral("Home.wav"));
}

// File ------------------------------------------------------------------------

void TForm1::open1Click()
{
    const QString path = m_platform.dialogs.openFileName(
        this, QStringLiteral("Открыть страницу"), QString(),
        QStringLiteral("Все страницы|*.htm;*.html;*.php;*.php3;*.php4|Все файлы|*.*"));
    if (path.isEmpty())
        return;
    // On a refusal CreateNewTabBrowser has already shown the error, so nothing is added here.
    if (CreateNewTabBrowser(QFileInfo(path).absoluteFilePath()))
        SyncActiveTab();
}

void TForm1::save1Click()
{
    BrowserView* view = activeView();
    if (!view)
        return;
    QString path = m_platform.dialogs.saveFileName(this, QStringLiteral("Сохранить страницу"), QString(),
                                                   QStringLiteral("Веб страница HTML|*.html|Все файлы|*.*"),
                                                   QStringLiteral("html"), Dialogs::Replacing::DialogAsks);
    if (path.isEmpty())
        return;
    // A name typed without an extension is a web page, whatever the dialog did.
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')))
        path += QStringLiteral(".html");
    // The wait below runs the event loop, so the view may be deleted before the save. After
    // waitForPage returned true the guard is known to be set, which is why it is used without
    // another test.
    const QPointer<BrowserView> guard(view);
    if (waitForPage(view) && guard->HasDocument()) {
        // The format is worked out from the final path, after ".html" may have been added: "page"
        // has become "page.html" and is saved as a single file.
        const QString error = guard->SavePage(path, saveFormatFor(path));
        if (!error.isEmpty())
            showError(error);
    }
    SyncActiveTab();
}

// Made on first use and then kept, so that what is chosen in the page setup or print dialog is
// still there for the next print or preview. The window owns the object; callers must not delete
// it.
QPrinter* TForm1::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

void TForm1::printOn(BrowserView* view, QPrinter* target)
{
    // Into a PDF file the engine writes a PDF of its own: its text stays
    // text, searchable and small, where drawing on the printer gives
    // pictures of the pages.
    const bool toPdfFile = target->outputFormat() == QPrinter::PdfFormat && !target->outputFileName().isEmpty();
    const QString error = toPdfFile
                              ? view->PrintToPdf(target->outputFileName(), target->pageLayout(), target->pageRanges())
                              : view->Print(target);
    if (!error.isEmpty())
        showError(error);
}

void TForm1::Print1Click()
{
    BrowserView* view = activeView();
    if (!view)
        return;
    const QPointer<BrowserView> guard(view);
    if (!waitForPage(view) || !guard->IsHtmlDocument())
        return;
    // The guard is tested a second time because the page can close while the dialog is open.
    // Cancelling prints nothing.
    if (m_platform.dialogs.printDialog(this, printer()) && guard)
        printOn(guard, printer());
}

void TForm1::N32Click()
{
    BrowserView* view = activeView();
    if (!view)
        return;
    const QPointer<BrowserView> guard(view);
    // Nothing is printed here; the dialog's choices stay in the shared printer, where Print1Click
    // and N31Click find them.
    if (waitForPage(view) && guard->IsHtmlDocument())
        m_platform.dialogs.pageSetupDialog(this, printer());
}

void TForm1::N31Click()
{
    BrowserView* view = activeView();
    if (!view || !view->IsHtmlDocument())
        return;
    const QPointer<BrowserView> guard(view);
    QString error;
    // The callback writes to a local variable, so printPreview must be done with it before it
    // returns. Each drawing overwrites the text, so only the outcome of the last one is shown,
    // after the preview. If the view goes away meanwhile, the drawing is skipped.
    m_platform.dialogs.printPreview(this, printer(), [guard, &error](QPrinter* target) {
        if (guard)
            error = guard->Print(target);
    });
    if (!error.isEmpty())
        showError(error);
}

void TForm1::Offlinemode1Click()
{
    // For the whole process: the pages and this program's own downloads.
    m_platform.views.setOffline(Offlinemode1->isChecked());
    m_platform.urls.SetOffline(Offlinemode1->isChecked());
    // Draws the panel again with the zone name remembered from the last UpdateZonePanel; the mode
    // has changed but the address has not, so the zone need not be looked up again.
    showZonePanel(m_zoneName);
}

void TForm1::N33Click()
{
    BrowserView* view = activeView();
    if (!view)
        return;
    const QString error = view->CreateDesktopShortcut();
    if (!error.isEmpty())
        showError(error);
}

void TForm1::N36Click()
{
    BrowserView* view = activeView();
    if (!view || !view->IsHtmlDocument())
        return;
    // The dialog is made once and reused; each call fills it anew with the active page's
    // properties and zone.
    if (!PageProperties1)
        PageProperties1 = new TPagePropertiesDialog(this);
    const Zones::Zone zone = m_platform.zones.zoneOf(QUrl(view->LocationURL()));
    PageProperties1->showProperties(view->pageProperties(), m_platform.zones.displayName(zone));
}

// Edit ------------------------------------------------------------------------

void TForm1::Dshtpfnm1Click()
{
    if (BrowserView* view = activeView())
        view->ExecEdit(BrowserView::EditCommand::Cut);
}

void TForm1::N3Click()
{
    if (BrowserView* view = activeView())
        view->ExecEdit(BrowserView::EditCommand::Copy);
}

void TForm1::N9Click()
{
    if (BrowserView* view = activeView())
        view->ExecEdit(BrowserView::EditCommand::Paste);
}

void TForm1::N11Click()
{
    if (BrowserView* view = activeView())
        view->ExecEdit(BrowserView::EditCommand::SelectAll);
}

void TForm1::N10Click()
{
    BrowserView* view = activeView();
    if (!view || !view->IsHtmlDocument())
        return;
    // The connections are made together with the dialog, once. Making them at each opening would
    // run every search several times.
    if (!FindDialog) {
        FindDialog = new TFindDialog(this);
        connect(FindDialog, &TFindDialog::findRequested, this,
                [this](const QString& text, bool backward, bool caseSensitive) {
                    // The view is looked up at each search, not when the window opens, so a search
                    // goes to the page that is active at that moment.
                    if (BrowserView* target = activeView()) {
                        m_searchedView = target;
                        target->FindText(text, backward, caseSensitive);
                    }
                });
        // The highlights of the matches go with the window.
        connect(FindDialog, &TFindDialog::closed, this, [this] {
            // The exchange empties the member before the engine is called. m_searchedView is a
            // QPointer, so a page closed since the search gives null here and nothing is called;
            // otherwise the empty text ends the search in that view.
            if (BrowserView* searched = std::exchange(m_searchedView, nullptr))
                searched->FindText(QString(), false, false);
        });
    }
    FindDialog->show();
    FindDialog->raise();
    FindDialog->activateWindow();
    FindDialog->FindEdit->setFocus();
}

// View ------------------------------------------------------------------------

void TForm1::N16Click()
{
    BrowserView* view = activeView();
    // Making a guard from a null view is allowed; the test for null comes first in the condition
    // below.
    const QPointer<BrowserView> guard(view);
    if (view && waitForPage(view) && guard->IsHtmlDocument())
        guard->ScrollTo(0, 0);
}

void TForm1::N22Click()
{
    BrowserView* view = activeView();
    const QPointer<BrowserView> guard(view);
    // The largest 32-bit int serves as a position beyond the end of the page, so its height need
    // not be asked for first.
    if (view && waitForPage(view) && guard->IsHtmlDocument())
        guard->ScrollTo(0, 2147483647);
}

void TForm1::N13Click(QAction* item)
{
    // The group has moved the mark already.
    BrowserView* view = activeView();
    if (!view)
        return;
    const QPointer<BrowserView> guard(view);
    const QPointer<QAction> marked(item);
    if (!waitForPage(view) || !guard->IsHtmlDocument())
        return;
    if (guard->SetCharacterSet(item->data().toString()) && marked)
        marked->setChecked(true);
}

void TForm1::N21Click(QAction* item)
{
    BrowserView* view = activeView();
    if (!view || view->Busy()) {
        // The click has toggled the item; the marks stay as they were.
        item->setChecked(!item->isChecked());
        return;
    }
    // The sizes are a plain list, not an exclusive group, so the marks are set by hand. This also
    // puts the mark back when the size already chosen is clicked again, as that click has just
    // cleared it.
    for (QAction* size : std::as_const(TextSizeItems))
        size->setChecked(size == item);
    const BrowserView::ZoomRange range = view->zoomRange();
    // The engine's range may be narrower than the menu: with a range of 0 to 3, an item of 4 sets
    // 3.
    view->setZoom(std::clamp(item->data().toInt(), range.low, range.high));
}

void TForm1::ZoomIn1Click()
{
    zoomActivePage(1);
}

void TForm1::ZoomOut1Click()
{
    zoomActivePage(-1);
}

void TForm1::ZoomReset1Click()
{
    if (BrowserView* view = activeView())
        view->setPageZoom(1.0);
}

// Only the sign of the argument counts: a positive one moves to the next larger entry, anything
// else to the next smaller one, a single entry at a time.
void TForm1::zoomActivePage(int steps)
{
    BrowserView* view = activeView();
    if (!view)
        return;
    // The steps other browsers take, so that a step back returns to where
    // the step came from.
    static constexpr qreal Steps[] = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                      1.25, 1.5,  1.75, 2.0, 2.5,  3.0, 4.0, 5.0};
    // The 0.001 in the searches below absorbs rounding in the factor the engine returns: 0.6699
    // counts as 0.67, so a step up gives 0.75 and not 0.67 again. A factor between two entries
    // moves to its neighbour, 1.2 up to 1.25 or down to 1.1.
    const qreal current = view->PageZoom();
    const qreal* next = nullptr;
    if (steps > 0)
        next = std::find_if(std::begin(Steps), std::end(Steps), [&](qreal step) { return step > current + 0.001; });
    else {
        const auto below = std::find_if(std::rbegin(Steps), std::rend(Steps), [&](qreal step) { return step < current - 0.001; });
        // Searching from the back finds the largest entry below the current one. A miss is turned
        // into std::end, so that the one test below covers both directions: at 5.0 a step up, and
        // at 0.25 a step down, change nothing.
        next = below == std::rend(Steps) ? std::end(Steps) : &*below;
    }
    if (next != std::end(Steps))
        view->setPageZoom(*next);
}

void TForm1::FullScreen1Click()
{
    if (BrowserView* view = activeView())
        view->setFullScreen(FullScreen1->isChecked());
}

// A checkable action has changed its mark before its click handler runs, so isChecked is already
// the wanted state, here and in the handlers of the other two bars.
void TForm1::N44Click()
{
    showBar(ToolBar1, N44->isChecked());
}

void TForm1::N45Click()
{
    showBar(LinksBar1, N45->isChecked());
}

void TForm1::N38Click()
{
    showBar(StatusBar1, N38->isChecked());
}

// Service ---------------------------------------------------------------------

void TForm1::N24Click()
{
    // The settings dialog holds what this system offers of the Internet
    // options: home page, proxy, cache.
    BrowserView* view = activeView();
    if (view && view->IsHtmlDocument())
        N2Click();
}

void TForm1::HTML1Click()
{
    BrowserView* view = activeView();
    if (!view || !view->IsHtmlDocument())
        return;
    // The source is opened as a page of its own, leaving the active one as it is. An empty address
    // means the view has no source to offer, and no page is made.
    const QString address = view->SourceAddress();
    if (address.isEmpty())
        return;
    if (CreateNewTabBrowser(address))
        SyncActiveTab();
}

void TForm1::N37Click()
{
    // The address names no recipient and leaves subject and body empty. The message is written in
    // the system's mail program, so only a failure to open it can be reported here.
    if (!m_platform.shell.openUrl(QUrl(QStringLiteral("mailto:?subject=") + QStringLiteral("&body="))))
        showError(QStringLiteral("Не удалось открыть почтовую программу"));
}

void TForm1::Downloads1Click()
{
    TDownloadForm& downloads = m_app.downloadForm();
    // Showing a window that is already visible does not bring it forward, so raise and
    // activateWindow follow.
    downloads.show();
    downloads.raise();
    downloads.activateWindow();
}

void TForm1::N40Click()
{
    BrowserView* view = activeView();
    if (!view)
        return;
    switch (m_platform.zones.addTrustedSite(QUrl(view->LocationURL()))) {
    case Zones::AddResult::Added:
        break;
    // An address without a host cannot be an https site either, so both cases get the same text.
    case Zones::AddResult::NotSecure:
    case Zones::AddResult::NoHost:
        m_platform.dialogs.message(this, NotSecureText, Dialogs::Icon::Error);
        break;
    case Zones::AddResult::StoreFailed:
        showError(QStringLiteral("Не удалось записать сайт в список надежных узлов"));
        break;
    }
}

void TForm1::N46Click()
{
    BrowserView* view = activeView();
    if (!view)
        return;
    // An address without a site (a file, an empty page) has nothing to restrict.
    if (m_platform.zones.addRestrictedSite(QUrl(view->LocationURL())) == Zones::AddResult::StoreFailed)
        showError(QStringLiteral("Не удалось записать сайт в список ограниченных узлов"));
}

void TForm1::N2Click()
{
    m_app.options().exec();
}

// Help ------------------------------------------------------------------------

QString TForm1::developerSiteAddress() const
{
    QString address;
    // A failed read and a blank value are treated alike, so the caller always gets an address to
    // open. A stored value is returned untrimmed.
    if (!m_platform.keys.readString(KeyStore::Root::CurrentUser, KeyNames::MainKey, KeyNames::DeveloperSiteValue, &address).isOk()
        || address.trimmed().isEmpty())
        return DefaultDeveloperSite;
    return address;
}

void TForm1::N47Click()
{
    // The site goes to the system's handler for web addresses through the shell, not into a new
    // page of this window.
    if (!m_platform.shell.openUrl(QUrl(developerSiteAddress())))
        showError(QStringLiteral("Не удалось открыть сайт разработчика"));
}
