// The main window's menus: the menu bar's drop-down menus and the tab control's menu.
#include <QAction>
#include <QActionGroup>
#include <QFont>
#include <QLayout>
#include <QMenu>
#include <QToolBar>

#include "app/main_window.h"
#include "app/menu_button.h"
#include "app/tab_page.h"
#include "platform/desktop/theme_icon.h"
#include "platform/engine/browser_view_factory.h"
#include "platform/platform.h"

namespace {

// A row of the encoding menu. The loop that fills the menu tests the caption, so a row with a null
// caption becomes a separator and its name is never read.
struct Encoding {
    const char* caption;
    const char* name;  // nullptr: a separator
};

// "Chinese Traditional (Big5)" carries the set its caption names; the two
// Cyrillic sets are a Russian browser's own.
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
    {"Cyrillic (KOI8-R)", "koi8-r"},
    {"Cyrillic (Windows)", "windows-1251"},
    {"Greek (Windows)", "windows-1253"},
    {"Korean (ISO)", "iso-2022-kr"},
    {"Thai (Windows)", "windows-874"},
    {"Turkish (Windows)", "windows-1254"},
};

// A row of the text size menu; the number becomes the item's data, from 4 for the largest text
// down to 0 for the smallest.
struct TextSize {
    const char* caption;
    int size;
};

const TextSize TextSizes[] = {
    {"Очень большой", 4}, {"Большой", 3}, {"Средний", 2}, {"Маленький", 1}, {"Очень маленький", 0},
};

} // namespace

// Adds an item and returns it, so that the caller can keep the pointer and connect it; nothing is
// connected here. With an empty shortcut the action is not added to the window, so a caller that
// sets keys later must do that itself, as is done for go1.
QAction* TForm1::addItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut)
{
    auto* action = menu->addAction(caption);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // Shortcuts must work while the drop-down menus are closed.
        addAction(action);
    }
    return action;
}

// The starting mark is set before the caller can connect anything, so it runs no handler.
QAction* TForm1::addCheckItem(QMenu* menu, const QString& caption, bool checked)
{
    auto* action = menu->addAction(caption);
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
}

// Builds the bar in the order of the addMenu calls. It must run before setUpLinksBar, which takes
// the icons of AddL and DelL, and before UpdateStopState finds an active view, since that uses
// stop1.
void TForm1::createMenus()
{
    MenuBar1 = new QToolBar(this);
    MenuBar1->setObjectName(QStringLiteral("MenuBar1"));
    MenuBar1->setMovable(false);
    MenuBar1->setFixedHeight(23);
    // The central widget and its layout must exist by now; the bar goes in as an ordinary widget
    // of that layout, after whatever was added earlier.
    centralWidget()->layout()->addWidget(MenuBar1);

    // The button gets a menu that is still empty, and the caller fills it through the returned
    // pointer. The window is the menu's parent, the bar the button's.
    const auto addMenu = [this](const QString& caption) {
        auto* menu = new QMenu(caption, this);
        MenuBar1->addWidget(new TMenuButton(caption, menu, MenuBar1));
        return menu;
    };

    fillFileMenu(addMenu(QStringLiteral("Файл")));
    fillEditMenu(addMenu(QStringLiteral("Правка")));
    fillNavigationMenu(addMenu(QStringLiteral("Навигация")));

    QMenu* links = addMenu(QStringLiteral("Закладки"));
    AddL = addItem(links, QStringLiteral("Добавить сайт как закладку"));
    AddL->setIcon(ThemeIcon(QStringLiteral("bookmark-new"), QIcon()));
    DelL = addItem(links, QStringLiteral("Удалить сайт из закладок"));
    DelL->setIcon(ThemeIcon(QStringLiteral("edit-delete"), QIcon()));
    links->addSeparator();
    ClearL = addItem(links, QStringLiteral("Очистить список закладок"));
    // setUpLinksBar connects the items of its own popup menu to these same three slots, so a
    // change to a slot shows in both menus.
    connect(AddL, &QAction::triggered, this, &TForm1::AddLClick);
    connect(DelL, &QAction::triggered, this, &TForm1::DelLClick);
    connect(ClearL, &QAction::triggered, this, &TForm1::ClearLClick);

    fillViewMenu(addMenu(QStringLiteral("Вид")));
    fillServiceMenu(addMenu(QStringLiteral("Сервис")));
    fillHelpMenu(addMenu(QStringLiteral("Помощь")));
}

void TForm1::fillFileMenu(QMenu* menu)
{
    // Given a key, addItem also registers the action with the window. setShortcuts then replaces
    // the list instead of adding to it, which is why Ctrl+N is named a second time.
    New1 = addItem(menu, QStringLiteral("Создать вкладку"), QKeySequence(Qt::CTRL | Qt::Key_N));
    // Beside the menu's own keys, those users know from other browsers.
    New1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::CTRL | Qt::Key_T)});
    Close1 = addItem(menu, QStringLiteral("Закрыть вкладку"), QKeySequence(Qt::CTRL | Qt::Key_W));
    menu->addSeparator();
    open1 = addItem(menu, QStringLiteral("Открыть страницу..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    save1 = addItem(menu, QStringLiteral("Сохранить страницу..."), QKeySequence(Qt::CTRL | Qt::Key_S));
    menu->addSeparator();
    Print1 = addItem(menu, QStringLiteral("Печать..."), QKeySequence(Qt::CTRL | Qt::Key_P));
    N32 = addItem(menu, QStringLiteral("Параметры печати"));
    N31 = addItem(menu, QStringLiteral("Предварительный просмотр"));
    menu->addSeparator();
    // The zone panel does not read this mark; showZonePanel asks the views whether they are
    // offline.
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
    // The one item of this menu that addItem registers with the window, since the others have no
    // shortcut.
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
    Back1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Left), QKeySequence(Qt::ALT | Qt::Key_Left)});
    forward1 = addItem(menu, QStringLiteral("Вперед"), QKeySequence(Qt::CTRL | Qt::Key_Right));
    forward1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Right), QKeySequence(Qt::ALT | Qt::Key_Right)});
    stop1 = addItem(menu, QStringLiteral("Остановить"), QKeySequence(Qt::CTRL | Qt::Key_Space));
    refresh1 = addItem(menu, QStringLiteral("Обновить"), QKeySequence(Qt::CTRL | Qt::Key_F2));
    refresh1->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_F2), QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    menu->addSeparator();
    // Added without a key, so addItem did not register it with the window; the addAction below
    // does, or its keys would not work while the menu is closed. Return is the main key and Enter
    // that of the keypad, which Qt tells apart.
    go1 = addItem(menu, QStringLiteral("Перейти"));
    go1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    addAction(go1);
    Home1 = addItem(menu, QStringLiteral("Домой"), QKeySequence(Qt::CTRL | Qt::Key_H));
    // These start disabled, and a disabled action ignores its shortcuts too. UpdateStopState later
    // sets stop1 from the active view.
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
    EncodingGroup = new QActionGroup(this);
    // Clicking the marked item unmarks it.
    EncodingGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const Encoding& encoding : Encodings) {
        if (!encoding.caption) {
            encodings->addSeparator();
            continue;
        }
        QAction* item = addCheckItem(encodings, QString::fromUtf8(encoding.caption), false);
        // The group's triggered signal carries the clicked action, and with it this name.
        item->setData(QString::fromLatin1(encoding.name));
        EncodingGroup->addAction(item);
    }
    // Separators never join the group, so its first action is the first row with a caption, the
    // automatic one. Another row put before it in the table would take over the starting mark.
    EncodingGroup->actions().constFirst()->setChecked(true);
    connect(EncodingGroup, &QActionGroup::triggered, this, &TForm1::N13Click);

    QMenu* sizes = menu->addMenu(QStringLiteral("Размер текста"));
    // These items are in no exclusive group, so nothing here unmarks one when another is clicked,
    // and none starts marked.
    for (const TextSize& size : TextSizes) {
        QAction* item = addCheckItem(sizes, QString::fromUtf8(size.caption), false);
        item->setData(size.size);
        TextSizeItems.append(item);
        // The lambda hands the clicked item itself to N21Click, so the size travels along in its
        // data: 2 for "Средний".
        connect(item, &QAction::triggered, this, [this, item] { N21Click(item); });
    }
    menu->addSeparator();

    // WBPropertyChange sets this mark from the view. setChecked emits toggled but not triggered,
    // so the connection to triggered keeps that update from running FullScreen1Click in turn.
    FullScreen1 = addCheckItem(menu, QStringLiteral("На весь экран"), false);
    connect(FullScreen1, &QAction::triggered, this, &TForm1::FullScreen1Click);
    QMenu* bars = menu->addMenu(QStringLiteral("Панели инструментов"));
    N44 = addCheckItem(bars, QStringLiteral("Панель навигации"), true);
    // AddLClick and ClearLClick also set this mark after they change the links bar; as N45Click is
    // connected to triggered, their setChecked does not run it.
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
    // No signal of this item is connected here; the choice is held in its mark, which starts set.
    cbOpenNew = addCheckItem(menu, QStringLiteral("Открывать в новом окне"), true);
    // Connected below to toggled, not triggered, so a mark set by code reaches the views as well.
    // The starting value is set before that connection and is not sent to them.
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
    // This item and About1 go to the same About box: this one calls its Button2Click, About1 its
    // exec.
    N35 = addItem(menu, QStringLiteral("Сообщить об ошибке"));
    menu->addSeparator();
    About1 = addItem(menu, QStringLiteral("О программе"));
    connect(N47, &QAction::triggered, this, &TForm1::N47Click);
    connect(N35, &QAction::triggered, this, &TForm1::N35Click);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
}

// The toolbar buttons share the slots of the menu items, so both ways to a command behave alike.
// The TB actions must already exist when this runs.
void TForm1::connectNavigationButtons()
{
    connect(TBBack, &QAction::triggered, this, &TForm1::Back1Click);
    connect(TBStop, &QAction::triggered, this, &TForm1::stop1Click);
    connect(TBRefresh, &QAction::triggered, this, &TForm1::refresh1Click);
    connect(TBForward, &QAction::triggered, this, &TForm1::forward1Click);
    connect(TBHome, &QAction::triggered, this, &TForm1::Home1Click);
}

void TForm1::createTabMenu()
{
    PopupMenu1 = new QMenu(this);
    QAction* close = PopupMenu1->addAction(QStringLiteral("Закрыть"));
    // font() returns a copy, so the bold one has to be set back. Whether a default action looks
    // different is up to the style; the bold font marks it in any case.
    QFont bold = close->font();
    bold.setBold(true);
    close->setFont(bold);
    PopupMenu1->setDefaultAction(close);
    QAction* newTab = PopupMenu1->addAction(TTabSheetEx::NewTabCaption);
    PopupMenu1->addSeparator();
    QAction* print = PopupMenu1->addAction(QStringLiteral("Печать..."));
    connect(close, &QAction::triggered, this, &TForm1::Close1Click);
    connect(newTab, &QAction::triggered, this, &TForm1::New1Click);
    connect(print, &QAction::triggered, this, &TForm1::Print1Click);
}
