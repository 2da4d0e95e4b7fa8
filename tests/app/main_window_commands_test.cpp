// The main window's page and window commands, on scripted views.
#include <memory>

#include <QAction>
#include <QPointer>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "about/about_dialog.h"
#include "app/address_box.h"
#include "app/app.h"
#include "app/find_dialog.h"
#include "app/main_window.h"
#include "app/page_properties_dialog.h"
#include "app/status_panels.h"
#include "app/tab_page.h"
#include "downloads/download_component.h"
#include "downloads/download_form.h"
#include "downloads/download_texts.h"
#include "platform/storage/key_store.h"
#include "settings/key_names.h"
#include "settings/options_dialog.h"
#include "support/fake_platform.h"

namespace {

// Each test starts with a complete App on fake services, its main window shown and no page open.
// Commands go in through the form's actions or click handlers, and the results are read from the
// fakes: the calls a view recorded, the messages shown, the sounds played.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    // Kept apart from SetUp so that a test can destroy the App, seed another INI file and start
    // again on the same fakes, as TheOfflineMarkFromWindowIniHoldsAtStart does.
    void start()
    {
        AppPaths paths;
        paths.home = QStringLiteral("/fake/home");
        // "none" is not one of the three start-action captions, so StartActionOf gives
        // StartAction::None and no first page is opened.
        fake.inis.seed(paths.settingsIni(), {{"Settings", "ActionOnStart", "none"}});
        app = std::make_unique<App>(fake.platform, paths, QStringList{QStringLiteral("veltrane")});
        app->show();
    }
    TForm1& form() { return app->mainWindow(); }
    // A page with a complete HTML document at the address.
    FakeBrowserView* openPage(const QString& address = "http://site.example/")
    {
        form().New1Click();
        // The newest view belongs to the page New1Click has just made. The pointer is good only
        // while that page is open; tests that close the page hold it in a QPointer.
        FakeBrowserView* view = fake.views.last();
        view->simulateLoad(address, "Страница");
        return view;
    }
    // The sounds played so far, in order, as bare file names: the section after the last slash, so
    // a path ending in "/Stop.wav" gives "Stop.wav".
    QStringList cues() const
    {
        QStringList names;
        for (const QString& path : fake.wave.paths())
            names << path.section('/', -1);
        return names;
    }
    // The caption must match exactly. For an unknown one the result is null, and the callers use
    // it without a check.
    QAction* encoding(const QString& caption)
    {
        for (QAction* item : form().EncodingGroup->actions())
            if (item->text() == caption)
                return item;
        return nullptr;
    }

    // Declared before `app`, and so destroyed after it: App still uses the fakes while it shuts
    // down.
    FakePlatform fake;
    std::unique_ptr<App> app;
};

TEST_F(CommandsTest, TheMenuBarHasItsSevenMenusAsFlatButtons)
{
    QStringList captions;
    for (QToolButton* button : form().MenuBar1->findChildren<QToolButton*>()) {
        // The bar's own overflow button has no caption.
        if (button->menu() && !button->text().isEmpty()) {
            captions << button->text();
            EXPECT_TRUE(button->autoRaise());
            EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
        }
    }
    // Comparing whole lists checks the number and the order of the menus as well as their
    // captions.
    EXPECT_EQ(captions, QStringList({"Файл", "Правка", "Навигация", "Закладки", "Вид", "Сервис", "Помощь"}));
}

// The table holds pointers to members, so one loop can look up each item on the form. An empty
// `{}` shortcut is a check too: the item must have no shortcut at all.
TEST_F(CommandsTest, ItemsCarryTheirCaptionsAndShortcuts)
{
    struct Case {
        QAction* TForm1::*item;
        const char* caption;
        QKeySequence shortcut;
    };
    const Case cases[] = {
        {&TForm1::New1, "Создать вкладку", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {&TForm1::Close1, "Закрыть вкладку", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {&TForm1::open1, "Открыть страницу...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {&TForm1::save1, "Сохранить страницу...", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {&TForm1::Print1, "Печать...", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {&TForm1::N32, "Параметры печати", {}},
        {&TForm1::N31, "Предварительный просмотр", {}},
        {&TForm1::Offlinemode1, "Автономный режим", {}},
        {&TForm1::N33, "Отправить ярлык на рабочий стол", {}},
        {&TForm1::N36, "Свойства страницы", {}},
        {&TForm1::Exit1, "Выход", QKeySequence(Qt::ALT | Qt::Key_F4)},
        {&TForm1::Dshtpfnm1, "Вырезать", {}},
        {&TForm1::N3, "Копировать", {}},
        {&TForm1::N9, "Вставить", {}},
        {&TForm1::N11, "Выделить все", {}},
        {&TForm1::N10, "Найти...", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {&TForm1::Back1, "Назад", QKeySequence(Qt::CTRL | Qt::Key_Left)},
        {&TForm1::forward1, "Вперед", QKeySequence(Qt::CTRL | Qt::Key_Right)},
        {&TForm1::stop1, "Остановить", QKeySequence(Qt::CTRL | Qt::Key_Space)},
        {&TForm1::refresh1, "Обновить", QKeySequence(Qt::CTRL | Qt::Key_F2)},
        {&TForm1::go1, "Перейти", QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {&TForm1::Home1, "Домой", QKeySequence(Qt::CTRL | Qt::Key_H)},
        {&TForm1::AddL, "Добавить сайт как закладку", {}},
        {&TForm1::DelL, "Удалить сайт из закладок", {}},
        {&TForm1::ClearL, "Очистить список закладок", {}},
        {&TForm1::N16, "В начало страницы", QKeySequence(Qt::CTRL | Qt::Key_Home)},
        {&TForm1::N22, "В конец страницы", QKeySequence(Qt::CTRL | Qt::Key_End)},
        {&TForm1::FullScreen1, "На весь экран", {}},
        {&TForm1::N44, "Панель навигации", {}},
        {&TForm1::N45, "Панель закладок", {}},
        {&TForm1::N38, "Строка состояния", {}},
        {&TForm1::N24, "Свойства интернета", {}},
        {&TForm1::HTML1, "Просмотр HTML кода", {}},
        {&TForm1::N37, "Создать сообщение", {}},
        {&TForm1::Downloads1, "Загрузки", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {&TForm1::N40, "Добавить сайт в доверенную зону", {}},
        {&TForm1::N46, "Добавить сайт в зону ограничений", {}},
        {&TForm1::cbOpenNew, "Открывать в новом окне", {}},
        {&TForm1::tbBlock, "Блокировать всплывающие окна", {}},
        {&TForm1::N2, "Настройки...", QKeySequence(Qt::CTRL | Qt::Key_F10)},
        {&TForm1::N47, "Сайт разработчика", {}},
        {&TForm1::N35, "Сообщить об ошибке", {}},
        {&TForm1::About1, "О программе", {}},
    };
    for (const Case& c : cases) {
        QAction* item = form().*c.item;
        // Stops the test with the caption in the message, before a missing item is dereferenced.
        ASSERT_NE(item, nullptr) << c.caption;
        EXPECT_EQ(item->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(item->shortcut(), c.shortcut) << c.caption;
        if (!c.shortcut.isEmpty()) {
            // An action added to the window gets its shortcut from the whole window, whether or
            // not its menu has ever been opened.
            EXPECT_TRUE(form().actions().contains(item)) << c.caption;
        }
    }
    const QList<QAction*> checks = {form().Offlinemode1, form().FullScreen1, form().N44, form().N45,
                                    form().N38,          form().cbOpenNew,   form().tbBlock};
    for (QAction* item : checks)
        EXPECT_TRUE(item->isCheckable()) << item->text().toStdString();
}

// The keys users know from other browsers, besides the menus' own.
TEST_F(CommandsTest, F5ReloadsAndCtrlLAndF6SelectTheAddress)
{
    // The first entry is the one shortcut() returns, so Ctrl+F2 has to stay in front for
    // ItemsCarryTheirCaptionsAndShortcuts to hold; F5 and Ctrl+R are additions behind it.
    EXPECT_EQ(form().refresh1->shortcuts(),
              QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::Key_F2), QKeySequence(Qt::Key_F5),
                                   QKeySequence(Qt::CTRL | Qt::Key_R)}));
    EXPECT_EQ(form().FocusURL->shortcuts(),
              QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::Key_F6),
                                   QKeySequence(Qt::ALT | Qt::Key_D)}));
    FakeBrowserView* view = openPage();
    form().SyncActiveTab();
    // Shortcuts work in the active window, so the test waits for the activation and stops here if
    // it does not come.
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));

    QTest::keyClick(&form(), Qt::Key_F5);
    // Counted rather than just looked for, so that one key press must give exactly one reload.
    EXPECT_EQ(view->calls().filter(QStringLiteral("Refresh")).size(), 1);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : {Case{Qt::Key_L, Qt::ControlModifier}, Case{Qt::Key_F6, Qt::NoModifier}}) {
        // Focus and selection are taken away before each key; otherwise the second key would pass
        // on what the first one left behind.
        form().PageControl1->setFocus();
        form().URL->lineEdit()->deselect();
        QTest::keyClick(&form(), c.key, c.modifiers);
        EXPECT_TRUE(form().URL->hasFocus()) << c.key;
        EXPECT_EQ(form().URL->lineEdit()->selectedText(), QStringLiteral("http://site.example/")) << c.key;
    }
}

TEST_F(CommandsTest, TheKeysUsersKnowFromOtherBrowsers)
{
    openPage(QStringLiteral("http://one.example/"));
    FakeBrowserView* view = openPage(QStringLiteral("http://two.example/"));
    // A disabled action ignores its shortcut, so the view first reports that it can go back and
    // forward, and SyncActiveTab carries this to the actions.
    form().WBCommandStateChange(view, 2, true);
    form().WBCommandStateChange(view, 1, true);
    form().SyncActiveTab();
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* call;  // what the active view records; empty: a new page
    } cases[] = {
        {"Ctrl+R", Qt::Key_R, Qt::ControlModifier, "Refresh"},
        {"Alt+Left", Qt::Key_Left, Qt::AltModifier, "GoBack"},
        {"Alt+Right", Qt::Key_Right, Qt::AltModifier, "GoForward"},
        {"Ctrl+T", Qt::Key_T, Qt::ControlModifier, ""},
    };
    // Ctrl+T has to be the last case: it opens a page, after which `view` is no longer the active
    // one and would not receive the other keys' calls.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form().PageControl1->setFocus();
        const int pages = form().pageCount();
        // The count before the key is the base for the comparison, since the view may have
        // recorded the same call earlier. In the Ctrl+T case the empty filter matches everything
        // and the number is not used.
        const qsizetype calls = view->calls().filter(QString::fromLatin1(c.call)).size();
        QTest::keyClick(&form(), c.key, c.modifiers);
        if (*c.call) {
            EXPECT_EQ(view->calls().filter(QString::fromLatin1(c.call)).size(), calls + 1);
        } else {
            EXPECT_EQ(form().pageCount(), pages + 1);
            EXPECT_EQ(form().focusWidget(), form().URL);
        }
    }
    // The page opened by Ctrl+T has no address yet, so a loaded page is opened to give Alt+D a
    // known text to select.
    openPage();
    form().PageControl1->setFocus();
    form().URL->lineEdit()->deselect();
    QTest::keyClick(&form(), Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(form().URL->hasFocus());
    EXPECT_EQ(form().URL->lineEdit()->selectedText(), QStringLiteral("http://site.example/"));
}

TEST_F(CommandsTest, ZoomKeysStepThePagesOwnZoomAndCtrl0ReturnsToTheTextSize)
{
    form().ZoomIn1->trigger();  // no page: nothing
    FakeBrowserView* view = openPage();
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    // The steps build on each other from 1.0: up to 1.1, up to 1.25, then down through 1.1 and 1.0
    // to 0.9, and back to 1.0 with Ctrl+0. The distances differ (0.1, then 0.15), so zooming walks
    // a list of levels instead of adding a fixed amount. Ctrl+= does the same as Ctrl++, which on
    // many keyboards needs Shift.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        qreal zoom;
    } steps[] = {
        {Qt::Key_Plus, Qt::ControlModifier, 1.1},  {Qt::Key_Equal, Qt::ControlModifier, 1.25},
        {Qt::Key_Minus, Qt::ControlModifier, 1.1}, {Qt::Key_Minus, Qt::ControlModifier, 1.0},
        {Qt::Key_Minus, Qt::ControlModifier, 0.9}, {Qt::Key_0, Qt::ControlModifier, 1.0},
    };
    for (const auto& step : steps) {
        form().PageControl1->setFocus();
        QTest::keyClick(&form(), step.key, step.modifiers);
        EXPECT_DOUBLE_EQ(view->PageZoom(), step.zoom) << step.key;
    }
    // The ends of the range stay where they are.
    for (int i = 0; i < 30; ++i)
        form().ZoomOut1->trigger();
    // Thirty steps are more than the range holds, so the surplus ones run against the end and must
    // leave the zoom at 0.25; the loop below does the same at 5.0.
    EXPECT_DOUBLE_EQ(view->PageZoom(), 0.25);
    for (int i = 0; i < 30; ++i)
        form().ZoomIn1->trigger();
    EXPECT_DOUBLE_EQ(view->PageZoom(), 5.0);
    // The text size keeps its own level beside it.
    form().TextSizeItems.at(0)->trigger();  // "Очень большой"
    EXPECT_EQ(view->Zoom(), 4);
    EXPECT_DOUBLE_EQ(view->PageZoom(), 5.0);
    // The reset acts on the page zoom alone: it goes from 5.0 to 1.0 while the text size chosen
    // above stays at 4.
    form().ZoomReset1->trigger();
    EXPECT_DOUBLE_EQ(view->PageZoom(), 1.0);
    EXPECT_EQ(view->Zoom(), 4);
}

TEST_F(CommandsTest, ARightClickOnATabMakesItTheActivePageSoCloseClosesIt)
{
    // A QPointer turns null when its object is deleted, which is how the test sees further down
    // that closing the page destroyed its view.
    const QPointer<FakeBrowserView> first = openPage(QStringLiteral("http://one.example/"));
    const QPointer<FakeBrowserView> second = openPage(QStringLiteral("http://two.example/"));
    ASSERT_EQ(form().activeView(), second);
    QTabBar* tabs = form().PageControl1->tabBar();
    // Tab 0 is the first page while the second is active, so the click has to switch pages before
    // the menu's commands can mean the clicked tab.
    const QPoint at = tabs->tabRect(0).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tabs->mapToGlobal(at));
    QApplication::sendEvent(tabs, &event);
    ASSERT_TRUE(form().PopupMenu1->isVisible());
    EXPECT_EQ(form().activeView(), first);
    EXPECT_EQ(form().URL->currentText(), QStringLiteral("http://one.example/"));
    form().PopupMenu1->defaultAction()->trigger();  // "Закрыть"
    // trigger() runs the action without closing the popup, as a real click would, so the menu is
    // hidden by hand.
    form().PopupMenu1->hide();
    EXPECT_EQ(form().pageCount(), 1);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(form().activeView(), second);
}

TEST_F(CommandsTest, AJumpInsideTheActivePageShowsItsAddressBackAndForwardAtOnce)
{
    FakeBrowserView* view = openPage(QStringLiteral("http://site.example/a"));
    ASSERT_FALSE(form().Back1->isEnabled());
    // Plays the events of a jump within a document in their order: the new address is in place
    // first, then command 2 reports Back and command 1 Forward, and the completed navigation comes
    // last. There is no call of SyncActiveTab, since the window has to follow from the events
    // alone.
    const auto jump = [](FakeBrowserView* in, const QString& address, bool back, bool forward) {
        in->setLocationURL(address);
        in->raiseCommandStateChange(2, back);
        in->raiseCommandStateChange(1, forward);
        in->raiseNavigateComplete(address);
    };
    jump(view, QStringLiteral("http://site.example/a#b"), true, false);
    EXPECT_EQ(form().URL->currentText(), QStringLiteral("http://site.example/a#b"));
    EXPECT_TRUE(form().Back1->isEnabled());
    EXPECT_TRUE(form().TBBack->isEnabled());
    EXPECT_FALSE(form().forward1->isEnabled());
    jump(view, QStringLiteral("http://site.example/a"), false, true);  // Back
    EXPECT_EQ(form().URL->currentText(), QStringLiteral("http://site.example/a"));
    EXPECT_FALSE(form().Back1->isEnabled());
    EXPECT_TRUE(form().forward1->isEnabled());
    EXPECT_TRUE(form().TBForward->isEnabled());
    // A page in the background leaves the chrome to the active one.
    openPage(QStringLiteral("http://two.example/"));
    // `view` now belongs to the background page. Its new address and its enabled Back must not
    // reach the address box or the buttons, which show the page just opened.
    jump(view, QStringLiteral("http://site.example/a#c"), true, false);
    EXPECT_EQ(form().URL->currentText(), QStringLiteral("http://two.example/"));
    EXPECT_FALSE(form().Back1->isEnabled());
}

TEST_F(CommandsTest, ANewPageShowsItsOwnBackAndForward)
{
    FakeBrowserView* view = openPage();
    view->raiseCommandStateChange(2, true);
    view->raiseCommandStateChange(1, true);
    form().SyncActiveTab();
    // Proves that both directions were on for the first page, so that finding them off below is
    // the new page's doing and not the state they started in.
    ASSERT_TRUE(form().Back1->isEnabled());
    ASSERT_TRUE(form().TBForward->isEnabled());
    form().New1Click();
    for (QAction* item : {form().Back1, form().TBBack, form().forward1, form().TBForward})
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
}

TEST_F(CommandsTest, ClosingTheFindWindowTakesTheHighlightsAway)
{
    FakeBrowserView* view = openPage();
    form().N10Click();
    // The button is looked up by its caption; the ASSERT below keeps a changed caption from ending
    // in a null dereference.
    QPushButton* cancel = nullptr;
    for (QPushButton* button : form().FindDialog->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Отмена"))
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    // Closed without a search: there is nothing to take away.
    cancel->click();
    EXPECT_TRUE(view->calls().filter(QStringLiteral("FindText")).isEmpty());

    form().N10Click();
    form().FindDialog->FindEdit->setText(QStringLiteral("слово"));
    form().FindDialog->FindNext->click();
    // Puts "1 из 3" on the result line, the text that the answer to the later empty search must
    // not replace.
    view->raiseFindTextResult(1, 3);
    openPage(QStringLiteral("http://two.example/"));  // another page is active by now
    QTest::keyClick(form().FindDialog, Qt::Key_Escape);
    EXPECT_FALSE(form().FindDialog->isVisible());
    // The second entry has two spaces because its search text is empty: that search removes the
    // highlights. It is recorded by the view that was searched, although another page is active
    // when the window closes.
    EXPECT_EQ(view->calls().filter(QStringLiteral("FindText")),
              QStringList({QStringLiteral("FindText слово 0 0"), QStringLiteral("FindText  0 0")}));
    // The answer to the empty search leaves the closed window's line alone.
    view->raiseFindTextResult(0, 0);
    EXPECT_EQ(form().FindDialog->Result->text(), QStringLiteral("Совпадение 1 из 3"));
}

TEST_F(CommandsTest, ANewPageWaitsForAnAddressInTheBox)
{
    openPage();
    form().PageControl1->setFocus();
    form().New1->trigger();
    // focusWidget() is the child that holds the form's focus even while the window is not active,
    // so this test need not wait for an activation as the key tests do.
    EXPECT_EQ(form().focusWidget(), form().URL);
    // The prefix is selected as a whole, so the first typed or pasted character replaces it.
    EXPECT_EQ(form().URL->lineEdit()->selectedText(), QStringLiteral("http://"));
}

struct NavigationCase {
    const char* name;
    QAction* TForm1::*item;
    const char* call;  // the engine call the view records; empty for Home
    const char* cue;
};

// Runs each navigation command through three situations: the call succeeds, the call fails, and
// there is no page.
class NavigationTest : public CommandsTest, public ::testing::WithParamInterface<NavigationCase> {};

// The item is enabled by hand because trigger() does nothing on a disabled action, and Back,
// Forward and Stop are off until a page reports otherwise.
TEST_P(NavigationTest, CallsTheEngineThenPlaysTheCue)
{
    const NavigationCase& c = GetParam();
    FakeBrowserView* view = openPage();
    // Drops what was played up to here, so that cues() holds the sounds of this command alone.
    fake.wave = {};
    // Home leaves a navigation instead of a named call. The count taken here lets mid() cut off
    // what openPage recorded, leaving the command's own navigation: "about:blank", as no home page
    // is stored in the key store.
    const int navigations = int(view->navigations().size());
    (form().*c.item)->setEnabled(true);
    (form().*c.item)->trigger();
    if (*c.call)
        EXPECT_TRUE(view->calls().contains(c.call)) << view->calls().join(',').toStdString();
    else
        EXPECT_EQ(view->navigations().mid(navigations), QStringList({"about:blank"}));
    EXPECT_EQ(cues(), QStringList({c.cue}));
}

// The cue belongs to a call that succeeded: after a failure the engine's message is shown and no
// sound is played.
TEST_P(NavigationTest, AFailingCallIsShownAndPlaysNoCue)
{
    const NavigationCase& c = GetParam();
    FakeBrowserView* view = openPage();
    fake.wave = {};
    // The fake fails a call by its name; Home has no such name, so its navigation is made to fail
    // instead.
    if (*c.call)
        view->setError(c.call, "Сбой движка");
    else
        view->setNavigateError("Сбой движка");
    (form().*c.item)->setEnabled(true);
    (form().*c.item)->trigger();
    EXPECT_EQ(fake.dialogs.messages, QStringList({"Сбой движка"}));
    EXPECT_TRUE(cues().isEmpty());
}

// The items are enabled although no page is open, so the command itself has to notice the missing
// page; the disabled state of the button does not protect it here.
TEST_P(NavigationTest, WithoutAPageNothingHappens)
{
    const NavigationCase& c = GetParam();
    (form().*c.item)->setEnabled(true);
    (form().*c.item)->trigger();
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
    EXPECT_TRUE(cues().isEmpty());
}

// The two toolbar buttons repeat the cases of their menu items, so both ways to a command must
// give the same call and cue. The lambda puts the case's name into the test's name; gtest wants
// these unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, NavigationTest,
    ::testing::Values(NavigationCase{"Back", &TForm1::Back1, "GoBack", "Navigation.wav"},
                      NavigationCase{"Forward", &TForm1::forward1, "GoForward", "Navigation.wav"},
                      NavigationCase{"Stop", &TForm1::stop1, "Stop", "Stop.wav"},
                      NavigationCase{"Refresh", &TForm1::refresh1, "Refresh", "Refresh.wav"},
                      NavigationCase{"Home", &TForm1::Home1, "", "Home.wav"},
                      NavigationCase{"BackButton", &TForm1::TBBack, "GoBack", "Navigation.wav"},
                      NavigationCase{"HomeButton", &TForm1::TBHome, "", "Home.wav"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, HomeLoadsTheEnginesHomePageFromTheKeyStore)
{
    FakeBrowserView* view = openPage();
    // The write is asserted because without the stored address Home would go to "about:blank", and
    // the failure would look like one of the command.
    ASSERT_TRUE(fake.keys.writeString(KeyStore::Root::CurrentUser, KeyNames::MainKey, "start page",
                                      "http://home.example/").isOk());
    form().Home1Click();
    EXPECT_EQ(view->navigations().last(), "http://home.example/");
}

TEST_F(CommandsTest, TheChromeIsSynchronisedBeforeTheEngineCall)
{
    FakeBrowserView* view = openPage();
    // The flag is set on the page directly, with no event raised, so the button can only be turned
    // on by the synchronisation inside Back1Click.
    form().page(0)->CanGoBack = true;
    form().Back1Click();
    EXPECT_TRUE(form().TBBack->isEnabled());
    EXPECT_EQ(view->calls().last(), "GoBack");
}

struct PageCommandCase {
    const char* name;
    QAction* TForm1::*item;
    const char* call;  // recorded by an HTML page's view
};

// Runs commands that act on the document shown, first on an HTML page and then on a page that
// shows a picture.
class PageCommandTest : public CommandsTest, public ::testing::WithParamInterface<PageCommandCase> {};

TEST_P(PageCommandTest, ReachesTheViewOfAnHtmlPageOnly)
{
    const PageCommandCase& c = GetParam();
    FakeBrowserView* view = openPage();
    (form().*c.item)->trigger();
    EXPECT_TRUE(view->calls().contains(c.call)) << view->calls().join(',').toStdString();

    FakeBrowserView* picture = openPage("http://site.example/a.png");
    picture->setHtmlDocument(false);
    (form().*c.item)->trigger();
    // The expectation comes from the recorded name: "ExecEdit Copy" starts with "ExecEdit" and
    // must reach the picture too, while "Print" and "ScrollTo 0 0" must not.
    const bool editCommand = QString(c.call).startsWith("ExecEdit");
    EXPECT_EQ(picture->calls().contains(c.call), editCommand) << "edit commands need a document, not HTML";
}

// 2147483647 is the largest 32-bit int: Bottom asks for a position beyond any page height instead
// of measuring the page. Preview and Print both arrive at the view as "Print".
INSTANTIATE_TEST_SUITE_P(
    Commands, PageCommandTest,
    ::testing::Values(PageCommandCase{"Cut", &TForm1::Dshtpfnm1, "ExecEdit Cut"},
                      PageCommandCase{"Copy", &TForm1::N3, "ExecEdit Copy"},
                      PageCommandCase{"Paste", &TForm1::N9, "ExecEdit Paste"},
                      PageCommandCase{"SelectAll", &TForm1::N11, "ExecEdit SelectAll"},
                      PageCommandCase{"Top", &TForm1::N16, "ScrollTo 0 0"},
                      PageCommandCase{"Bottom", &TForm1::N22, "ScrollTo 0 2147483647"},
                      PageCommandCase{"Print", &TForm1::Print1, "Print"},
                      PageCommandCase{"Preview", &TForm1::N31, "Print"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, TheNavigationBarHoldsItsPartsInOrderWithBackStopAndForwardOff)
{
    // Widgets placed in the bar have no tooltip to be known by, so they are named here by pointer.
    // A widget missing from this table shows up as "?" and fails the comparison.
    const QHash<QWidget*, QString> named = {{form().URL, QStringLiteral("URL")},
                                            {form().PanelProgress, QStringLiteral("PanelProgress")},
                                            {form().Panelsearch, QStringLiteral("Panelsearch")}};
    QStringList parts;
    for (QAction* action : form().ToolBar1->actions()) {
        if (action->isSeparator())
            parts << QStringLiteral("|");
        else if (qobject_cast<QWidgetAction*>(action))
            parts << named.value(form().ToolBar1->widgetForAction(action), QStringLiteral("?"));
        else
            parts << action->toolTip();
    }
    EXPECT_EQ(parts, QStringList({"Назад", "Стоп", "Обновить", "Вперед", "Домашняя страница", "|", "URL", "Перейти",
                                  "PanelProgress", "|", "Panelsearch", "Поиск"}));
    // Counted from 0 in the list above, entry 5 is the first separator and entry 9 the second;
    // Sep1 has to be the one in front of the search panel.
    EXPECT_EQ(form().ToolBar1->actions().at(9), form().Sep1);
    EXPECT_EQ(form().URL->currentText(), QStringLiteral("http://"));
    // Back, Stop and Forward depend on a page and start disabled, in the bar and in the menu
    // alike; the four below work from the start.
    for (QAction* off : {form().TBBack, form().TBStop, form().TBForward, form().Back1, form().stop1, form().forward1})
        EXPECT_FALSE(off->isEnabled()) << off->text().toStdString();
    for (QAction* on : {form().TBRefresh, form().TBHome, form().TBGo, form().TBSearch})
        EXPECT_TRUE(on->isEnabled()) << on->toolTip().toStdString();
}

// The shortcut needs a page, not an HTML document; a failure is shown.
TEST_F(CommandsTest, TheDesktopShortcutGoesToTheActiveView)
{
    // The first page stays in the background, so that the test can show below that its view did
    // not get the call.
    openPage();
    FakeBrowserView* picture = openPage("http://site.example/a.png");
    picture->setHtmlDocument(false);
    form().N33->trigger();
    EXPECT_EQ(picture->calls().filter("CreateDesktopShortcut").size(), 1);
    EXPECT_TRUE(fake.views.views().first()->calls().filter("CreateDesktopShortcut").isEmpty());
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
    // From here on the view refuses the call; the command must pass the engine's text on to the
    // user unchanged.
    picture->setError("CreateDesktopShortcut", "Рабочий стол недоступен");
    form().N33->trigger();
    EXPECT_EQ(fake.dialogs.messages, QStringList{"Рабочий стол недоступен"});
}

// The menu items that open the settings dialog and the About box, each modal.
TEST_F(CommandsTest, TheMenusReachTheSettingsDialogAndTheAboutBox)
{
    const struct {
        const char* name;
        QAction* TForm1::*item;
        bool htmlPage;     // the active page shows an HTML document
        bool settings;     // the dialog the item opens: settings or About, or none
        bool about;
    } cases[] = {
        {"Свойства интернета on a web page", &TForm1::N24, true, true, false},
        {"Свойства интернета on a picture", &TForm1::N24, false, false, false},
        {"Настройки...", &TForm1::N2, false, true, false},
        {"О программе", &TForm1::About1, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBrowserView* view = openPage();
        view->setHtmlDocument(c.htmlPage);
        QWidget* shown = nullptr;
        // trigger() does not return while a modal dialog is open. The zero timer fires inside the
        // dialog's own event loop, notes which window is modal and rejects it, so that trigger()
        // can come back.
        QTimer::singleShot(0, &form(), [&shown] {
            shown = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QDialog*>(shown))
                dialog->reject();
        });
        (form().*c.item)->trigger();
        // If no dialog opened, the timer is still waiting. It has to fire within this round, as it
        // writes to `shown`, a local variable of the loop body.
        QCoreApplication::processEvents();  // the timer, when no dialog ran it
        EXPECT_EQ(shown == static_cast<QWidget*>(&app->options()), c.settings);
        EXPECT_EQ(shown == static_cast<QWidget*>(&app->about()), c.about);
        // Without this line an unexpected third dialog would pass the two checks above.
        EXPECT_EQ(shown == nullptr, !c.settings && !c.about);
    }
}

TEST_F(CommandsTest, WithoutAPageThePageCommandsDoNothing)
{
    const QList<QAction*> items = {form().save1, form().Print1, form().N32, form().N31, form().N33, form().N36,
                                   form().Dshtpfnm1, form().N3, form().N10, form().N16, form().N22,
                                   form().FullScreen1, form().N24, form().HTML1, form().N40, form().N46};
    // A file name is ready, so if "save" did get as far as its dialog it would not be stopped by a
    // cancelled answer.
    fake.dialogs.fileNames = {"/tmp/x.html"};
    for (QAction* item : items)
        item->trigger();
    for (QAction* item : form().EncodingGroup->actions())
        item->trigger();
    for (QAction* item : form().TextSizeItems)
        item->trigger();
    EXPECT_EQ(form().pageCount(), 0);
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
    EXPECT_TRUE(fake.dialogs.printRequests.isEmpty());
    EXPECT_TRUE(fake.dialogs.titles.isEmpty());
    EXPECT_TRUE(cues().isEmpty());
    // A size that no view took must not be marked, although the items are checkable and were
    // clicked.
    for (QAction* item : form().TextSizeItems)
        EXPECT_FALSE(item->isChecked());
}

TEST_F(CommandsTest, CommandsThatWorkWithoutAPage)
{
    // The mode belongs to the process and not to a page, so the call goes to the view factory.
    form().Offlinemode1->trigger();
    // The settings dialog applies its proxy at start-up too.
    EXPECT_EQ(fake.views.calls().filter(QStringLiteral("setOffline")), QStringList({"setOffline 0", "setOffline 1"}));
    EXPECT_TRUE(form().StatusBar1->text(1).contains("Автономный режим"));
    form().N37Click();
    form().N47Click();
    // An ASSERT, as the two lines below index into the list.
    ASSERT_EQ(fake.shell.requests().size(), 2);
    EXPECT_EQ(fake.shell.requests()[0].address.toString(), "mailto:?subject=&body=");
    EXPECT_EQ(fake.shell.requests()[1].address.toString(), "https://veltrane.example/");
    // The answer that the fake file dialog will give to open1Click; the chosen path is then
    // navigated to in a page of its own.
    fake.dialogs.fileNames = {"/tmp/page.html"};
    form().open1Click();
    ASSERT_EQ(form().pageCount(), 1);
    EXPECT_EQ(fake.views.last()->navigations(), QStringList({"/tmp/page.html"}));
    EXPECT_EQ(fake.dialogs.filters.last(), "Все страницы|*.htm;*.html;*.php;*.php3;*.php4|Все файлы|*.*");
    form().Downloads1Click();
    EXPECT_TRUE(app->downloadForm().isVisible());
    app->downloadForm().hide();
}

// Both commands hand an address to the shell, and each must report the failure itself: two clicks,
// two messages.
TEST_F(CommandsTest, AFailingShellIsReported)
{
    fake.shell.setFailOpen(true);
    form().N37Click();
    form().N47Click();
    EXPECT_EQ(fake.dialogs.messages.size(), 2);
}

TEST_F(CommandsTest, TheOfflineMarkFromWindowIniHoldsAtStart)
{
    // The App goes before the file is seeded, since its shutdown opens Window.ini as well and
    // could write over the seeded mark.
    app.reset();
    AppPaths paths;
    paths.home = QStringLiteral("/fake/home");
    fake.inis.seed(paths.windowIni(), {{"Options", "Offline", "1"}});
    start();
    EXPECT_TRUE(form().Offlinemode1->isChecked());
    EXPECT_TRUE(fake.views.isOffline());
}

// Offline is the process's state: the pages and the program's own downloads.
TEST_F(CommandsTest, OfflineModeHoldsForTheDownloadsToo)
{
    FakeBrowserView* view = openPage();
    Moniker moniker;
    // The loopback address keeps the attempt inside the machine.
    moniker.address = QUrl(QStringLiteral("http://127.0.0.1:9/a.zip"));
    TIEDownload& downloads = *app->downloadForm().IEDownload;
    form().Offlinemode1->trigger();
    view->raiseFileDownload(moniker);
    // Offline, the download is refused before it begins: the user sees the no-session text, and
    // neither a running binding nor a row in the list is left behind.
    EXPECT_EQ(fake.dialogs.messages, QStringList{ErrorText(INET_E_NO_SESSION)});
    EXPECT_TRUE(downloads.RunningBindings().isEmpty());
    EXPECT_EQ(app->downloadForm().lvDownloads->topLevelItemCount(), 0);

    // The item is a toggle, so the second trigger goes online again.
    form().Offlinemode1->trigger();
    EXPECT_FALSE(fake.views.isOffline());
    view->raiseFileDownload(moniker);
    EXPECT_EQ(downloads.RunningBindings().size(), 1);
    // Still the one message from the offline attempt: the second download started without an
    // error.
    EXPECT_EQ(fake.dialogs.messages.size(), 1);
}

struct SaveCase {
    const char* typed;
    const char* written;
    int format;  // BrowserView::SaveFormat
};

// The two entries of the filter; the typed name decides the form.
TEST_F(CommandsTest, SavePageWritesInTheFormOfTheTypedName)
{
    const int single = int(BrowserView::SaveFormat::SingleFile);
    const int archive = int(BrowserView::SaveFormat::Mhtml);
    // The ending decides, whatever its case: ".mht" and ".MHTML" give the archive, any other
    // ending such as ".txt" a single file under the typed name. A name without an ending gets
    // ".html". In "/tmp/v1.0/page" the dot belongs to the folder, so the name counts as having
    // none and becomes "/tmp/v1.0/page.html".
    const SaveCase cases[] = {{"/tmp/a.html", "/tmp/a.html", single}, {"/tmp/b.htm", "/tmp/b.htm", single},
                              {"/tmp/c.mht", "/tmp/c.mht", archive},  {"/tmp/d.MHTML", "/tmp/d.MHTML", archive},
                              {"/tmp/notes.txt", "/tmp/notes.txt", single},
                              {"/tmp/страница", "/tmp/страница.html", single},
                              {"/tmp/v1.0/page", "/tmp/v1.0/page.html", single}};
    FakeBrowserView* view = openPage();
    for (const SaveCase& c : cases) {
        fake.dialogs.fileNames = {QString::fromUtf8(c.typed)};
        form().save1Click();
        EXPECT_EQ(view->calls().last(), QStringLiteral("SavePage %1 %2").arg(QString::fromUtf8(c.written)).arg(c.format));
        EXPECT_EQ(fake.dialogs.filters.last(), QStringLiteral("Веб страница HTML|*.html|Все файлы|*.*"));
    }
    // No new file name is supplied for the next click, so the dialog counts as cancelled and the
    // view must not be called.
    const int calls = int(view->calls().size());
    form().save1Click();  // cancelled
    EXPECT_EQ(view->calls().size(), calls);
    view->setError("SavePage", "Папка не существует");
    fake.dialogs.fileNames = {"/tmp/e.html"};
    form().save1Click();
    EXPECT_EQ(fake.dialogs.messages, QStringList({"Папка не существует"}));
}

TEST_F(CommandsTest, WaitingCommandsEndWhenThePageCompletesOrGoes)
{
    FakeBrowserView* view = openPage();
    // Still loading: the command waits for the document.
    view->setReadyState(BrowserView::ReadyStateLoading);
    // The command spins the event loop while it waits. The zero timer fires in that loop and
    // completes the document, after which the scroll goes ahead.
    QTimer::singleShot(0, view, [view] { view->raiseDocumentComplete(); });
    form().N22Click();
    EXPECT_EQ(view->calls().last(), "ScrollTo 0 2147483647");

    // The page is closed while the command waits: it ends doing nothing.
    view->setReadyState(BrowserView::ReadyStateLoading);
    // The closing happens in the middle of the wait and takes the view with it, so the command
    // must not touch its view again without checking that it still exists.
    QTimer::singleShot(0, &form(), [this] { form().Close1Click(); });
    form().N16Click();
    EXPECT_EQ(form().pageCount(), 0);

    // A page never navigated has nothing to load.
    form().New1Click();
    // Nothing is scheduled here that could complete this page. The commands therefore have to see
    // that no load is under way and return, instead of waiting for it.
    FakeBrowserView* empty = fake.views.last();
    form().N16Click();
    fake.dialogs.fileNames = {"/tmp/x.html"};
    form().save1Click();
    // Nothing was saved either, although a file name was ready for the dialog.
    EXPECT_TRUE(empty->calls().isEmpty());
}

// A view that counts how often its state is read.
class CountingView : public FakeBrowserView {
public:
    int ReadyState() const override
    {
        ++reads;
        return FakeBrowserView::ReadyState();
    }
    // Mutable because ReadyState() is const in the base class and still has to count.
    mutable int reads = 0;
};

// "Выход" (or SIGTERM) while a command waits for a page ends the wait at
// once: no event loop runs after the run's end was asked for, so a wait that
// went on would only read the page's state again and again until it gave up.
TEST_F(CommandsTest, AWaitEndsWhenTheRunEnds)
{
    // The view needs no page around it: waitForPage is static and takes the view itself.
    CountingView view;
    view.simulateLoad(QStringLiteral("http://slow.example/"), QStringLiteral("Медленно"));
    view.setReadyState(BrowserView::ReadyStateLoading);
    // Starts as true so that the false expected below must come from waitForPage.
    bool completed = true;
    // The outer timer starts the wait inside exec(). The inner one is queued before the wait
    // begins, so it fires in the wait's own event loop and asks for the end of the run from there.
    QTimer::singleShot(0, &form(), [&] {
        QTimer::singleShot(0, &form(), [this] { form().Exit1Click(); });
        completed = TForm1::waitForPage(&view);
    });
    QCoreApplication::exec();
    EXPECT_FALSE(completed);
    // A loose bound: a few reads are normal, while a wait that went on without an event loop would
    // pass it quickly.
    EXPECT_LT(view.reads, 10);
}

TEST_F(CommandsTest, PrintingGoesThroughItsDialogs)
{
    FakeBrowserView* view = openPage();
    // The user cancels the print dialog, so the view must not print.
    fake.dialogs.printAnswer = false;
    form().Print1Click();
    EXPECT_FALSE(view->calls().contains("Print"));
    form().N32Click();
    // Each command opened its own dialog, in this order; the cancelled print still counts as a
    // request.
    EXPECT_EQ(fake.dialogs.printRequests, QStringList({"print", "pageSetup"}));
    fake.dialogs.printAnswer = true;
    view->setError("Print", "Принтер недоступен");
    form().Print1Click();
    EXPECT_EQ(fake.dialogs.messages, QStringList({"Принтер недоступен"}));
}

// The print dialog's answer chooses the way: with a file name the engine writes the PDF itself,
// without one the view prints to the printer.
TEST_F(CommandsTest, PrintingToAPdfFileIsTheEnginesPdfAndToAPrinterDrawsOnIt)
{
    FakeBrowserView* view = openPage();
    fake.dialogs.printFile = QStringLiteral("/tmp/страница.pdf");
    form().Print1Click();
    // The filter matches both "Print" and "PrintToPdf", so a size of 1 also shows that the page
    // was not sent to a printer besides.
    ASSERT_EQ(view->calls().filter(QStringLiteral("Print")).size(), 1);
    // Only the start is compared; what the record holds after the path is left open.
    EXPECT_TRUE(view->calls().filter(QStringLiteral("Print")).first().startsWith("PrintToPdf /tmp/страница.pdf "));
    fake.dialogs.printFile.clear();
    form().Print1Click();
    EXPECT_EQ(view->calls().filter(QStringLiteral("Print")).last(), "Print");
    view->setError("PrintToPdf", "Не удалось напечатать страницу");
    fake.dialogs.printFile = QStringLiteral("/tmp/страница.pdf");
    form().Print1Click();
    EXPECT_EQ(fake.dialogs.messages, QStringList({"Не удалось напечатать страницу"}));
}

// An item's caption is for the user, its data is the character set name handed to the engine. The
// list fixes both the names and their order in the menu.
TEST_F(CommandsTest, EncodingItemsFormOneGroupAndMarkWhatTheEngineTook)
{
    QStringList names;
    for (QAction* item : form().EncodingGroup->actions())
        names << item->data().toString();
    EXPECT_EQ(names, QStringList({"_autodetect_all", "iso-8859-2", "iso-8859-1", "utf-8", "windows-1256",
                                  "windows-1257", "gb2312", "big5", "koi8-r", "windows-1251", "windows-1253",
                                  "iso-2022-kr", "windows-874", "windows-1254"}));
    EXPECT_EQ(encoding("Cyrillic (Windows)")->data().toString(), "windows-1251");
    EXPECT_EQ(encoding("Cyrillic (KOI8-R)")->data().toString(), "koi8-r");
    EXPECT_TRUE(encoding("Автоматически")->isChecked());

    FakeBrowserView* view = openPage();
    encoding("Western European (ISO)")->trigger();
    // The view gets the item's data, not its caption.
    EXPECT_EQ(view->calls().last(), "SetCharacterSet iso-8859-1");
    EXPECT_TRUE(encoding("Western European (ISO)")->isChecked());
    EXPECT_FALSE(encoding("Автоматически")->isChecked());
    // Clicking the marked item unmarks it; the engine's answer marks it again.
    encoding("Western European (ISO)")->trigger();
    EXPECT_TRUE(encoding("Western European (ISO)")->isChecked());
    // Switching pages leaves the marks.
    openPage();
    EXPECT_TRUE(encoding("Western European (ISO)")->isChecked());
}

struct SizeCase {
    const char* name;
    int item;  // index in TextSizeItems
    BrowserView::ZoomRange range;
    // The level the view must receive once the wish has been fitted into `range`.
    int level;
};

class TextSizeTest : public CommandsTest, public ::testing::WithParamInterface<SizeCase> {};

// The largest size asks for 4: in the range 0 to 4 it stays 4, in 0 to 2 it becomes 2. The
// smallest, in the range 1 to 4, is raised to 1. The medium size, 2, fits as it is.
TEST_P(TextSizeTest, TheSizeIsClampedIntoTheEnginesRange)
{
    const SizeCase& c = GetParam();
    FakeBrowserView* view = openPage();
    view->setZoomRange(c.range);
    form().TextSizeItems[c.item]->trigger();
    EXPECT_EQ(view->calls().last(), QStringLiteral("setZoom %1").arg(c.level));
    // The mark goes to the item the user chose, also when the level was clamped, and to no other
    // item.
    for (int i = 0; i < form().TextSizeItems.size(); ++i)
        EXPECT_EQ(form().TextSizeItems[i]->isChecked(), i == c.item);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextSizeTest,
                         ::testing::Values(SizeCase{"Largest", 0, {0, 4}, 4}, SizeCase{"LargestNarrow", 0, {0, 2}, 2},
                                           SizeCase{"Smallest", 4, {1, 4}, 1}, SizeCase{"Medium", 2, {0, 4}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, TextSizeWhileLoadingChangesNothing)
{
    FakeBrowserView* view = openPage();
    form().TextSizeItems[1]->trigger();
    // A busy view refuses the change. The click must neither reach the view, which keeps its
    // single "setZoom" call, nor move the mark away from the size in force.
    view->setBusy(true);
    form().TextSizeItems[3]->trigger();
    EXPECT_TRUE(form().TextSizeItems[1]->isChecked());
    EXPECT_FALSE(form().TextSizeItems[3]->isChecked());
    EXPECT_EQ(view->calls().filter("setZoom").size(), 1);
}

TEST_F(CommandsTest, TrustedZoneTakesOnlyHttpsAddresses)
{
    struct Case {
        const char* address;
        bool refused;
    };
    // The refused addresses carry "https" in the query, the host or the path, so a search through
    // the text would accept them; it is the scheme that counts.
    const Case cases[] = {{"http://host.example/?https", true},
                          {"http://https.example/", true},
                          {"ftp://host.example/https://", true},
                          {"https://bank.example/", false}};
    for (const Case& c : cases) {
        // Cleared for each case, so that the count below belongs to this address.
        fake.dialogs.messages.clear();
        FakeBrowserView* view = openPage(c.address);
        form().N40Click();
        EXPECT_EQ(fake.dialogs.messages.size(), c.refused ? 1 : 0) << c.address;
        if (c.refused) {
            // value(0) gives an empty string when the list is empty, so a missing message fails
            // the comparison instead of reading past the end.
            EXPECT_EQ(fake.dialogs.messages.value(0),
                      "Only sites with https:// prefix (secured sites) can be added to the trusted sites list zone!");
        }
        // The refusal must also have no effect: the address is in the trusted zone exactly when no
        // message was shown.
        EXPECT_EQ(fake.zones.zoneOf(QUrl(view->LocationURL())) == Zones::Zone::Trusted, !c.refused) << c.address;
    }
}

TEST_F(CommandsTest, RestrictedZoneRecordsTheSiteForEveryScheme)
{
    openPage("http://bad.example/x");
    form().N46Click();
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
    // The page was opened over http, yet the https address of the same host is restricted too: the
    // entry is for the site, not for one scheme.
    EXPECT_EQ(fake.zones.zoneOf(QUrl("https://bad.example/")), Zones::Zone::Restricted);
    // The zones are kept in the key store, so a failing write there has to come up as a message to
    // the user.
    fake.keys.setFailWrites(true);
    openPage("http://worse.example/");
    form().N46Click();
    EXPECT_EQ(fake.dialogs.messages.size(), 1);
}

TEST_F(CommandsTest, SourceViewAndPagePropertiesOpenForTheActivePage)
{
    FakeBrowserView* view = openPage("https://site.example/doc");
    // The protocol and the secure state are what the properties window reports in its last checked
    // line.
    view->setSecureConnection(true);
    view->setDocumentProtocol("https:");
    form().HTML1Click();
    ASSERT_EQ(form().pageCount(), 2);
    EXPECT_EQ(fake.views.last()->navigations(), QStringList({"view-source:https://site.example/doc"}));

    // The source view opened as a new page and became the active one, so the test returns to the
    // document before asking for its properties.
    form().PageControl1->setCurrentIndex(0);
    form().N36Click();
    ASSERT_NE(form().PageProperties1, nullptr);
    EXPECT_TRUE(form().PageProperties1->isVisible());
    EXPECT_EQ(form().PageProperties1->Values[1]->text(), "https://site.example/doc");
    EXPECT_EQ(form().PageProperties1->Values[6]->text(), "Интернет");
    EXPECT_EQ(form().PageProperties1->Values[7]->text(), "Защищенное (SSL)");
}

TEST_F(CommandsTest, FullScreenAndBarsFollowTheirMarks)
{
    FakeBrowserView* view = openPage();
    // Full screen is the view's own state here; the main window must keep its size.
    const QSize size = form().size();
    form().FullScreen1->trigger();
    EXPECT_TRUE(view->FullScreen());
    EXPECT_EQ(form().size(), size);
    // The view left full screen by itself: the mark follows.
    view->setFullScreen(false);
    // The fake changes silently, so the property change is announced separately; the window reacts
    // to that event by reading the view again.
    view->raisePropertyChange("FullScreen");
    EXPECT_FALSE(form().FullScreen1->isChecked());

    struct Bar {
        QAction* item;
        QWidget* bar;
    };
    for (const Bar& b : {Bar{form().N44, form().ToolBar1}, Bar{form().N45, (QWidget*)form().LinksBar1},
                         Bar{form().N38, (QWidget*)form().StatusBar1}}) {
        // Read instead of assumed, as the bars may start shown or hidden. isVisibleTo() tells
        // whether the bar would show with the form, so the answer does not depend on the form
        // being on the screen.
        const bool before = b.bar->isVisibleTo(&form());
        b.item->trigger();
        EXPECT_EQ(b.bar->isVisibleTo(&form()), !before) << b.item->text().toStdString();
        EXPECT_EQ(b.item->isChecked(), !before);
    }
}

TEST_F(CommandsTest, FindAsksTheActiveViewAndShowsItsAnswer)
{
    FakeBrowserView* view = openPage();
    form().N10Click();
    ASSERT_NE(form().FindDialog, nullptr);
    EXPECT_TRUE(form().FindDialog->isVisible());
    form().FindDialog->FindEdit->setText("слово");
    // Searching upwards gives the 1 in the recorded call; the same search downwards is recorded as
    // "FindText слово 0 0" in ClosingTheFindWindowTakesTheHighlightsAway.
    form().FindDialog->Up->setChecked(true);
    form().FindDialog->FindNext->click();
    EXPECT_EQ(view->calls().last(), "FindText слово 1 0");
    view->raiseFindTextResult(2, 5);
    EXPECT_EQ(form().FindDialog->Result->text(), "Совпадение 2 из 5");
    // No match at all is told in words instead of "0 из 0".
    view->raiseFindTextResult(0, 0);
    EXPECT_EQ(form().FindDialog->Result->text(), "Текст не найден");
}

TEST_F(CommandsTest, TheTabMenuHoldsCloseInBoldAsItsDefaultThenNewTabAndPrint)
{
    QStringList captions;
    for (QAction* item : form().PopupMenu1->actions())
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(captions, QStringList({"Закрыть", "Новая вкладка", "-", "Печать..."}));
    // Checked first because the next two lines dereference it.
    ASSERT_NE(form().PopupMenu1->defaultAction(), nullptr);
    EXPECT_EQ(form().PopupMenu1->defaultAction()->text(), "Закрыть");
    EXPECT_TRUE(form().PopupMenu1->defaultAction()->font().bold());
}

// The menu opens over the tabs and over the tab control, also when it holds
// no page; "Новая вкладка" then opens one.
TEST_F(CommandsTest, TheTabMenuOpensOverTheTabsAndOverTheEmptyTabControl)
{
    ASSERT_EQ(form().pageCount(), 0);
    // Sends the event straight to the widget, with the position in its own coordinates and in the
    // screen's; sendEvent returns once it is handled, so the menu can be checked on the next line.
    const auto rightClick = [](QWidget* target, const QPoint& at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
    };
    // QTabWidget keeps its pages in an inner stacked widget that covers the area below the tabs,
    // so a click on the empty area lands there and not on the tab control itself.
    QWidget* pages = form().PageControl1->findChild<QStackedWidget*>();
    ASSERT_NE(pages, nullptr);
    rightClick(pages, pages->rect().center());
    ASSERT_TRUE(form().PopupMenu1->isVisible());
    // Hidden after each check, as a menu still open from the last click would satisfy the next
    // one.
    form().PopupMenu1->hide();
    rightClick(form().PageControl1, QPoint(5, 5));
    EXPECT_TRUE(form().PopupMenu1->isVisible());
    form().PopupMenu1->actions().at(1)->trigger();  // "Новая вкладка"
    form().PopupMenu1->hide();
    EXPECT_EQ(form().pageCount(), 1);

    QTabBar* tabs = form().PageControl1->tabBar();
    rightClick(tabs, tabs->tabRect(0).center());
    EXPECT_TRUE(form().PopupMenu1->isVisible());
    form().PopupMenu1->hide();
}

struct TabMenuCase {
    const char* name;
    const char* caption;
    // Counted from the two pages the test opens: closing leaves 1, a new tab makes 3, printing
    // keeps 2.
    int pagesAfter;
    QStringList printRequests;
};

class TabMenuTest : public CommandsTest, public ::testing::WithParamInterface<TabMenuCase> {};

TEST_P(TabMenuTest, EachItemActsOnTheActivePage)
{
    const TabMenuCase& c = GetParam();
    openPage(QStringLiteral("http://one.example/"));
    // Closing deletes this view, so the last check asks the QPointer first and reads the calls
    // only if the view is still there.
    const QPointer<FakeBrowserView> active = openPage(QStringLiteral("http://two.example/"));
    QAction* item = nullptr;
    for (QAction* candidate : form().PopupMenu1->actions())
        if (candidate->text() == QString::fromUtf8(c.caption))
            item = candidate;
    // A caption that is not in the menu stops the test here, before the null item is triggered.
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(form().pageCount(), c.pagesAfter);
    EXPECT_EQ(fake.dialogs.printRequests, c.printRequests);
    // "Закрыть" takes the view with its page.
    EXPECT_EQ(active && active->calls().contains("Print"), !c.printRequests.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Items, TabMenuTest,
                         ::testing::Values(TabMenuCase{"Close", "Закрыть", 1, {}},
                                           TabMenuCase{"NewTab", "Новая вкладка", 3, {}},
                                           TabMenuCase{"Print", "Печать...", 2, {"print"}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
