// The main window's menus and the page and window commands.
#include <chrono>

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

// An empty page: Home1Click always has an address to navigate to, even when no home page is
// stored.
const QString DefaultHomePage = QStringLiteral("about:blank");
const QString DefaultDeveloperSite = QStringLiteral("https://veltrane.example/");
const QString NotSecureText =
    QStringLiteral("Only sites with https:// prefix (secured sites) can be added to the trusted sites list zone!");

// One row of the "Кодировка" submenu. The caption is read as UTF-8 and the name as Latin-1;
// fillViewMenu tests the caption, not the name, to tell a separator from an item.
struct Encoding {
    const char* caption;
    const char* name;  // nullptr: a separator
};

// "Chinese Traditional (Big5)" carries the set its caption names.
const Encoding Encodings[] = {
    {"Автоматически", "_autodetect_all"},
    {nullptr, nullptr},
    {"Central European (ISO)", "iso-8859-2"},
    {"Western European (ISO)", "iso-8859-1"},
    {"Unicode (UTF-8)", "utf-8"},
    {nullptr, nullptr},
    {"Arabic (Windows)", "windows-1256"},
    {"Baltic (Windows)", "windows-1257"},
    {"Chinese Simplified (GB2312)", "gb2312"},
    {"Chinese Traditional (Big5)", "big5"},
    {"Greek (Windows)", "windows-1253"},
    {"Korean (ISO)", "iso-2022-kr"},
    {"Thai (Windows)", "windows-874"},
    {"Turkish (Windows)", "windows-1254"},
};

// One row of the "Размер текста" submenu; the size becomes the item's data, which N21Click turns
// into a zoom step.
struct TextSize {
    const char* caption;
    int size;
};

// Menu order, largest first. The sizes are requests: N21Click clamps each to the range the view
// reports, so a view ending at 3 gets 3 for "Очень большой" as well as for "Большой".
const TextSize TextSizes[] = {
    {"Очень большой", 4}, {"Большой", 3}, {"Средний", 2}, {"Маленький", 1}, {"Очень маленький", 0},
};

// The saved form follows the typed name, so what is chosen is what is
// written: ".mht"/".mhtml" a web archive, anything else the complete page.
BrowserView::SaveFormat saveFormatFor(const QString& path)
{
    // The part after the last dot counts, in any case: "news.2.MHT" gives "mht" and a web archive,
    // "news.mht.html" gives "html" and the complete page.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mht") || suffix == QLatin1String("mhtml"))
        return BrowserView::SaveFormat::Mhtml;
    // Also the result for names with an unknown suffix or none, so a caller need not check the
    // suffix first.
    return BrowserView::SaveFormat::CompletePage;
}

} // namespace

// Menus ---------------------------------------------------------------------

void TForm1::fillFileMenu(QMenu* menu)
{
    // The items are made in the order they appear in the menu, and their pointers are kept in
    // members because handlers and other code reach them later. They must all be set before the
    // connect calls below use them.
    New1 = addItem(menu, QStringLiteral("Создать вкладку"), QKeySequence(Qt::CTRL | Qt::Key_N));
    Close1 = addItem(menu, QStringLiteral("Закрыть вкладку"), QKeySequence(Qt::CTRL | Qt::Key_W));
    menu->addSeparator();
    open1 = addItem(menu, QStringLiteral("Открыть страницу..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    save1 = addItem(menu, QStringLiteral("Сохранить страницу..."), QKeySequence(Qt::CTRL | Qt::Key_S));
    menu->addSeparator();
    Print1 = addItem(menu, QStringLiteral("Печать..."), QKeySequence(Qt::CTRL | Qt::Key_P));
    N32 = addItem(menu, QStringLiteral("Параметры печати"));
    N31 = addItem(menu, QStringLiteral("Предварительный просмотр"));
    menu->addSeparator();
    // A check item: Qt has already flipped the mark when triggered is emitted, so
    // Offlinemode1Click reads the new state from isChecked().
    Offlinemode1 = addCheckItem(menu, QStringLiteral("Автономный режим"), false);
    N33 = addItem(menu, QStringLiteral("Отправить ярлык на рабочий стол"));
    N36 = addItem(menu, QStringLiteral("Свойства страницы"));
    menu->addSeparator();
    Exit1 = addItem(menu, QStringLiteral("Выход"), QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(New1, &QAction::triggered, this, &TForm1::New1Click);
    connect(Close1, &QAction::triggered, this, &TForm1::Close1Click);
    connect(open1, &QAction::triggered, this, &TForm1::open1Click);
    connect(save1, &QAction::triggered, this, &TForm1::save1Click);
    connect(Print1, &QAction::triggered, this, &TForm1::Print1Click);
    connect(N32, &QAction::triggered, this, &TForm1::N32Click);
    connect(N31, &QAction::triggered, this, &TForm1::N31Click);
    // The triggered signal comes from a user's choice and not from setChecked(), so code that sets
    // this mark must also pass the mode on itself.
    connect(Offlinemode1, &QAction::triggered, this, &TForm1::Offlinemode1Click);
    connect(N33, &QAction::triggered, this, &TForm1::N33Click);
    connect(N36, &QAction::triggered, this, &TForm1::N36Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
}

void TForm1::fillEditMenu(QMenu* menu)
{
    Dshtpfnm1 = addItem(menu, QStringLiteral("Вырезать"));
    N3 = addItem(menu, QStringLiteral("Копировать"));
    N9 = addItem(menu, QStringLiteral("Вставить"));
    menu->addSeparator();
    N11 = addItem(menu, QStringLiteral("Выделить все"));
    N10 = addItem(menu, QStringLiteral("Найти..."), QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(Dshtpfnm1, &QAction::triggered, this, &TForm1::Dshtpfnm1Click);
    connect(N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(N9, &QAction::triggered, this, &TForm1::N9Click);
    connect(N11, &QAction::triggered, this, &TForm1::N11Click);
    connect(N10, &QAction::triggered, this, &TForm1::N10Click);
}

void TForm1::fillNavigationMenu(QMenu* menu)
{
    Back1 = addItem(menu, QStringLiteral("Назад"), QKeySequence(Qt::CTRL | Qt::Key_Left));
    forward1 = addItem(menu, QStringLiteral("Вперед"), QKeySequence(Qt::CTRL | Qt::Key_Right));
    stop1 = addItem(menu, QStringLiteral("Остановить"), QKeySequence(Qt::CTRL | Qt::Key_Space));
    refresh1 = addItem(menu, QStringLiteral("Обновить"), QKeySequence(Qt::CTRL | Qt::Key_F2));
    // setShortcuts replaces the whole list, the shortcut given to addItem included, so Ctrl+F2 has
    // to be repeated beside F5.
    refresh1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F2), QKeySequence(Qt::Key_F5)});
    menu->addSeparator();
    go1 = addItem(menu, QStringLiteral("Перейти"));
    // Qt treats the main Return key and the keypad's Enter as two keys, so each needs its own
    // sequence.
    go1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    // The action is attached to the window too, so its shortcuts do not depend on the menu alone.
    addAction(go1);
    Home1 = addItem(menu, QStringLiteral("Домой"), QKeySequence(Qt::CTRL | Qt::Key_H));
    // A new window has no history to move through and nothing to stop, so these three start
    // disabled.
    Back1->setEnabled(false);
    forward1->setEnabled(false);
    stop1->setEnabled(false);
    connect(Back1, &QAction::triggered, this, &TForm1::Back1Click);
    connect(forward1, &QAction::triggered, this, &TForm1::forward1Click);
    connect(stop1, &QAction::triggered, this, &TForm1::stop1Click);
    connect(refresh1, &QAction::triggered, this, &TForm1::refresh1Click);
    connect(go1, &QAction::triggered, this, &TForm1::go1Click);
    connect(Home1, &QAction::triggered, this, &TForm1::Home1Click);
}

void TForm1::fillViewMenu(QMenu* menu)
{
    N16 = addItem(menu, QStringLiteral("В начало страницы"), QKeySequence(Qt::CTRL | Qt::Key_Home));
    N22 = addItem(menu, QStringLiteral("В конец страницы"), QKeySequence(Qt::CTRL | Qt::Key_End));
    connect(N16, &QAction::triggered, this, &TForm1::N16Click);
    connect(N22, &QAction::triggered, this, &TForm1::N22Click);
    menu->addSeparator();

    QMenu* encodings = menu->addMenu(QStringLiteral("Кодировка"));
    // The group spans the separators of the submenu, so one mark is shared by all the sets. The
    // window is its parent and deletes it.
    EncodingGroup = new QActionGroup(this);
    // Clicking the marked item unmarks it.
    EncodingGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // Separators go into the submenu but not into the group, so the group's actions are exactly
    // the rows that have a set name.
    for (const Encoding& encoding : Encodings) {
        if (!encoding.caption) {
            encodings->addSeparator();
            continue;
        }
        QAction* item = addCheckItem(encodings, QString::fromUtf8(encoding.caption), false);
        // The data is what N13Click hands to the view; the caption is never parsed.
        item->setData(QString::fromLatin1(encoding.name));
        EncodingGroup->addAction(item);
    }
    // The first action is "Автоматически" because the table starts with it; a row put before it
    // would become the initial mark. setChecked() does not emit the group's triggered signal, so
    // no view is asked to change here.
    EncodingGroup->actions().constFirst()->setChecked(true);
    // One connection serves every item, as the signal carries the clicked action. It is emitted
    // also when the click took the mark off, which N13Click relies on to put it back.
    connect(EncodingGroup, &QActionGroup::triggered, this, &TForm1::N13Click);

    QMenu* sizes = menu->addMenu(QStringLiteral("Размер текста"));
    // These items are in no action group, so N21Click keeps their marks exclusive by hand. No size
    // is marked at first.
    for (const TextSize& size : TextSizes) {
        QAction* item = addCheckItem(sizes, QString::fromUtf8(size.caption), false);
        item->setData(size.size);
        TextSizeItems.append(item);
        // The action's own signal carries the checked state and not the item, so the lambda
        // captures the item. Passing the window as context ends the connection when the window is
        // destroyed.
        connect(item, &QAction::triggered, this, [this, item] { N21Click(item); });
    }
    menu->addSeparator();

    FullScreen1 = addCheckItem(menu, QStringLiteral("На весь экран"), false);
    connect(FullScreen1, &QAction::triggered, this, &TForm1::FullScreen1Click);
    QMenu* bars = menu->addMenu(QStringLiteral("Панели инструментов"));
    // These are the marks at creation: navigation and status bar on, links bar off. Setting a mark
    // later from code does not show or hide the bar, since the handlers listen to triggered.
    N44 = addCheckItem(bars, QStringLiteral("Панель навигации"), true);
    N45 = addCheckItem(bars, QStringLiteral("Панель закладок"), false);
    N38 = addCheckItem(bars, QStringLiteral("Строка состояния"), true);
    connect(N44, &QAction::triggered, this, &TForm1::N44Click);
    connect(N45, &QAction::triggered, this, &TForm1::N45Click);
    connect(N38, &QAction::triggered, this, &TForm1::N38Click);
}

void TForm1::fillServiceMenu(QMenu* menu)
{
    N24 = addItem(menu, QStringLiteral("Свойства интернета"));
    HTML1 = addItem(menu, QStringLiteral("Просмотр HTML кода"));
    N37 = addItem(menu, QStringLiteral("Создать сообщение"));
    Downloads1 = addItem(menu, QStringLiteral("Загрузки"), QKeySequence(Qt::CTRL | Qt::Key_D));
    QMenu* security = menu->addMenu(QStringLiteral("Безопасность"));
    N40 = addItem(security, QStringLiteral("Добавить сайт в доверенную зону"));
    N46 = addItem(security, QStringLiteral("Добавить сайт в зону ограничений"));
    menu->addSeparator();
    cbOpenNew = addCheckItem(menu, QStringLiteral("Открывать в новом окне"), true);
    // Connected below through toggled and not triggered, so a mark set from code reaches the views
    // as well. toggled is emitted on a change, so setting the mark to the value it already has
    // sends nothing.
    tbBlock = addCheckItem(menu, QStringLiteral("Блокировать всплывающие окна"), false);
    menu->addSeparator();
    N2 = addItem(menu, QStringLiteral("Настройки..."), QKeySequence(Qt::CTRL | Qt::Key_F10));
    connect(N24, &QAction::triggered, this, &TForm1::N24Click);
    connect(HTML1, &QAction::triggered, this, &TForm1::HTML1Click);
    connect(N37, &QAction::triggered, this, &TForm1::N37Click);
    connect(Downloads1, &QAction::triggered, this, &TForm1::Downloads1Click);
    connect(N40, &QAction::triggered, this, &TForm1::N40Click);
    connect(N46, &QAction::triggered, this, &TForm1::N46Click);
    connect(N2, &QAction::triggered, this, &TForm1::N2Click);
    // The mark holds for every view at once, those already open included.
    connect(tbBlock, &QAction::toggled, this, [this](bool blocked) { m_platform.views.setPopUpsBlocked(blocked); });
}

void TForm1::fillHelpMenu(QMenu* menu)
{
    N47 = addItem(menu, QStringLiteral("Сайт разработчика"));
    N35 = addItem(menu, QStringLiteral("Сообщить об ошибке"));
    menu->addSeparator();
    About1 = addItem(menu, QStringLiteral("О программе"));
    connect(N47, &QAction::triggered, this, &TForm1::N47Click);
    connect(N35, &QAction::triggered, this, &TForm1::N35Click);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
}

// The buttons run the same handlers as the menu items, so both give the same cue and error box.
// The tool buttons must exist before this is called; TBGo and TBSearch are not connected here.
void TForm1::connectNavigationButtons()
{
    connect(TBBack, &QAction::triggered, this, &TForm1::Back1Click);
    connect(TBStop, &QAction::triggered, this, &TForm1::stop1Click);
    connect(TBRefresh, &QAction::triggered, this, &TForm1::refresh1Click);
    connect(TBForward, &QAction::triggered, this, &TForm1::forward1Click);
    connect(TBHome, &QAction::triggered, this, &TForm1::Home1Click);
}

void TForm1::showError(const QString& text)
{
    m_platform.dialogs.message(this, text, Dialogs::Icon::Error);
}

// Waiting ---------------------------------------------------------------------

bool TForm1::waitForPage(BrowserView* view)
{
    // The event loop below can run code that deletes the view, so it is watched through a
    // QPointer, which turns null at that moment. Callers need their own guard for the same reason,
    // but after a true result they may use it at once.
    const QPointer<BrowserView> guard(view);
    // One deadline covers all rounds of the loop: if the first wake-up comes after 12 s, the next
    // round waits at most 18 s more, not a fresh 30 s.
    const QDeadlineTimer deadline(PageWaitLimitMs);
    while (guard && guard->ReadyState() != BrowserView::ReadyStateComplete) {
        // Checked again in each round, because a view may fall back to having nothing to load
        // while the loop runs. A page already complete never gets here and returns true without
        // waiting.
        if (guard->ReadyState() == BrowserView::ReadyStateUninitialized || deadline.hasExpired())
            return false;
        // A fresh loop per round. The signals merely wake it; the while condition then decides, so
        // a DownloadComplete that comes before the page is complete leads to another round.
        QEventLoop loop;
        connect(guard, &BrowserView::DocumentComplete, &loop, &QEventLoop::quit);
        connect(guard, &BrowserView::DownloadComplete, &loop, &QEventLoop::quit);
        // Without this a view closed during the wait would leave the loop asleep until the
        // time-out.
        connect(guard, &QObject::destroyed, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so a timer that has not fired is dropped with
        // its loop and cannot disturb a later round.
        QTimer::singleShot(std::chrono::milliseconds(deadline.remainingTime()), &loop, &QEventLoop::quit);
        // Once the run's end is asked for, no event loop runs any more.
        if (loop.exec() < 0)
            return false;
    }
    // The loop ends either with a complete page or with the view gone; this tells the two apart.
    return !guard.isNull();
}

// Navigation ------------------------------------------------------------------

void TForm1::navigationCommand(QString (BrowserView::*call)(), const QString& cue)
{
    // The shared path of back, forward, stop and refresh. The engine calls report by text: an
    // empty string is success, anything else is shown and ends the command before the cue, so a
    // sound means that the call was accepted.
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
    // A missing or blank stored value, such as "  ", falls back to the empty page. Trimming is for
    // the test alone; any other value is returned as it was stored.
    const QString address = EngineHomePage::read(m_platform.keys);
    return address.trimmed().isEmpty() ? DefaultHomePage : address;
}

void TForm1::Home1Click()
{
    // The same steps as navigationCommand, written out because Navigate takes an address and does
    // not fit that method's pointer type.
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
    // An empty result means the dialog was cancelled. The chosen file opens in a new page, so this
    // command works with no page open, unlike the other page commands.
    const QString path = m_platform.dialogs.openFileName(
        this, QStringLiteral("Открыть страницу"), QString(),
        QStringLiteral("Все страницы|*.htm;*.html;*.php;*.php3;*.php4|Все файлы|*.*"));
    if (path.isEmpty())
        return;
    // The path is made absolute so that it does not depend on the working directory. On false the
    // error has already been shown, so nothing is added here.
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
    // Cancelled: nothing is saved and the tab is not synchronised.
    if (path.isEmpty())
        return;
    // A name typed without an extension is a web page, whatever the dialog did.
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')))
        path += QStringLiteral(".html");
    const QPointer<BrowserView> guard(view);
    // The order matters: waitForPage returns true only for a view that still exists, so the guard
    // can be used right after it. When the wait fails or there is no document, nothing is written
    // and no error is shown.
    if (waitForPage(view) && guard->HasDocument()) {
        // The format is taken from the final path, after the extension was added: "report" becomes
        // "report.html" and is saved as the complete page. The name part alone is tested for a
        // dot, so "my.pages/report" gets the extension too.
        const QString error = guard->SavePage(path, saveFormatFor(path));
        if (!error.isEmpty())
            showError(error);
    }
    SyncActiveTab();
}

QPrinter* TForm1::printer()
{
    // Made on first use and kept by the window, so page setup, preview and print work on the same
    // object and a choice made in one holds in the others.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

void TForm1::printOn(BrowserView* view, QPrinter* target)
{
    const QString error = view->Print(target);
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
    // The dialog runs its own event loop, in which the page may be closed, so the guard is tested
    // again after it and before printing.
    if (m_platform.dialogs.printDialog(this, printer()) && guard)
        printOn(guard, printer());
}

void TForm1::N32Click()
{
    BrowserView* view = activeView();
    if (!view)
        return;
    const QPointer<BrowserView> guard(view);
    // The choices stay in the shared printer object, so there is nothing to apply to the view
    // here.
    if (waitForPage(view) && guard->IsHtmlDocument())
        m_platform.dialogs.pageSetupDialog(this, printer());
}

void TForm1::N31Click()
{
    BrowserView* view = activeView();
    if (!view || !view->IsHtmlDocument())
        return;
    // Unlike Print1Click this does not wait for the page. The preview calls back to draw, possibly
    // after the view has gone, hence the guard inside the lambda.
    const QPointer<BrowserView> guard(view);
    // Captured by reference, so the callback must not be run after printPreview has returned. The
    // text is shown afterwards, not from within the drawing; if there are several calls, the last
    // one's result counts.
    QString error;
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
    // Shows the panel again with the name kept from the last UpdateZonePanel, so the zone is not
    // looked up anew.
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
    // Made once and then reused; each call fills it with the current page's values, so it does not
    // follow later page changes by itself.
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
    // The signal is connected inside this branch, so it is connected once; connecting on each
    // opening would run every search several times.
    if (!FindDialog) {
        FindDialog = new TFindDialog(this);
        connect(FindDialog, &TFindDialog::findRequested, this,
                [this](const QString& text, bool backward, bool caseSensitive) {
                    // The view is looked up at each request, not captured, so the search follows
                    // the user to another page and does nothing when none is open.
                    if (BrowserView* target = activeView())
                        target->FindText(text, backward, caseSensitive);
                });
    }
    // show() alone does not bring forward a window that is already open, so it is also raised and
    // activated, and the caret goes to the text field.
    FindDialog->show();
    FindDialog->raise();
    FindDialog->activateWindow();
    FindDialog->FindEdit->setFocus();
}

// View ------------------------------------------------------------------------

void TForm1::N16Click()
{
    // A QPointer may be made from null, so it can stand before the test. The && chain keeps
    // waitForPage from being called without a view, and the guard from being used after a failed
    // wait.
    BrowserView* view = activeView();
    const QPointer<BrowserView> guard(view);
    if (view && waitForPage(view) && guard->IsHtmlDocument())
        guard->ScrollTo(0, 0);
}

void TForm1::N22Click()
{
    BrowserView* view = activeView();
    const QPointer<BrowserView> guard(view);
    // The largest 32-bit int stands for the bottom, so the page's height need not be asked for; it
    // relies on the view stopping at the end of the page.
    if (view && waitForPage(view) && guard->IsHtmlDocument())
        guard->ScrollTo(0, 2147483647);
}

void TForm1::N13Click(QAction* item)
{
    // The group has moved the mark already.
    BrowserView* view = activeView();
    if (!view)
        return;
    // Both the view and the menu item are guarded, as the wait runs the event loop and either
    // could be gone afterwards.
    const QPointer<BrowserView> guard(view);
    const QPointer<QAction> marked(item);
    if (!waitForPage(view) || !guard->IsHtmlDocument())
        return;
    // Clicking the item already marked takes its mark off. For example, a second click on "Unicode
    // (UTF-8)" unmarks it, the set is applied again, and this line restores the mark.
    if (guard->SetCharacterSet(item->data().toString()) && marked)
        marked->setChecked(true);
}

void TForm1::N21Click(QAction* item)
{
    // A busy view is refused rather than waited for, unlike in N13Click. Undoing the toggle with
    // setChecked() does not emit triggered, so this handler is not entered again.
    BrowserView* view = activeView();
    if (!view || view->Busy()) {
        // The click has toggled the item; the marks stay as they were.
        item->setChecked(!item->isChecked());
        return;
    }
    // Exactly the clicked item ends up marked, including when it was marked before and the click
    // had just unmarked it.
    for (QAction* size : std::as_const(TextSizeItems))
        size->setChecked(size == item);
    const BrowserView::ZoomRange range = view->zoomRange();
    // std::clamp needs low to be no greater than high. With a range of 1 to 3, size 0 gives 1 and
    // size 4 gives 3, while the mark stays on the clicked item.
    view->setZoom(std::clamp(item->data().toInt(), range.low, range.high));
}

void TForm1::FullScreen1Click()
{
    if (BrowserView* view = activeView())
        view->setFullScreen(FullScreen1->isChecked());
}

// The mark already shows the new state when this runs, so it is passed on as it is; the two
// handlers below work the same way.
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
    // An empty address means the view has no source to show, and the command ends silently.
    // Otherwise the source opens as a page of its own and the current page is left alone.
    const QString address = view->SourceAddress();
    if (address.isEmpty())
        return;
    if (CreateNewTabBrowser(address))
        SyncActiveTab();
}

void TForm1::N37Click()
{
    // No recipient and empty fields: the system's mail program gets a blank message. A false
    // result means that the address could not be handed over.
    if (!m_platform.shell.openUrl(QUrl(QStringLiteral("mailto:?subject=") + QStringLiteral("&body="))))
        showError(QStringLiteral("Не удалось открыть почтовую программу"));
}

void TForm1::Downloads1Click()
{
    // The application object provides the form, so this window keeps no pointer to it. It is shown
    // without blocking, and a second call brings the open form forward.
    TDownloadForm& downloads = m_app.downloadForm();
    downloads.show();
    downloads.raise();
    downloads.activateWindow();
}

void TForm1::N40Click()
{
    BrowserView* view = activeView();
    if (!view)
        return;
    // There is no default branch, so a compiler can warn when AddResult gains a value that is not
    // handled here.
    switch (m_platform.zones.addTrustedSite(QUrl(view->LocationURL()))) {
    case Zones::AddResult::Added:
        break;
    // Both cases share one text, since an address without a host cannot be an https site either.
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
    // A store failure is the one result reported; the others end the command silently, whereas
    // N40Click also explains why a site was refused.
    BrowserView* view = activeView();
    if (!view)
        return;
    // An address without a site (a file, an empty page) has nothing to restrict.
    if (m_platform.zones.addRestrictedSite(QUrl(view->LocationURL())) == Zones::AddResult::StoreFailed)
        showError(QStringLiteral("Не удалось записать сайт в список ограниченных узлов"));
}

void TForm1::N2Click()
{
    // Modal: the call returns when the dialog is closed, and events go on being handled meanwhile.
    m_app.options().exec();
}

// Help ------------------------------------------------------------------------

QString TForm1::developerSiteAddress() const
{
    QString address;
    // The address is examined only after a successful read, by the order of the || test. A missing
    // value, a failed read and a blank text all give the default.
    if (!m_platform.keys.readString(KeyStore::Root::CurrentUser, KeyNames::MainKey, KeyNames::DeveloperSiteValue, &address).isOk()
        || address.trimmed().isEmpty())
        return DefaultDeveloperSite;
    return address;
}

void TForm1::N47Click()
{
    // Opened through the system shell and not in a page of this window, so it works with no page
    // open.
    if (!m_platform.shell.openUrl(QUrl(developerSiteAddress())))
        showError(QStringLiteral("Не удалось открыть сайт разработчика"));
}
