// The search box in the main window: placeholder rules, Enter on release,
// the search button with each engine, and the search cue.
#include <memory>

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include "app/address_box.h"
#include "app/app.h"
#include "app/main_window.h"
#include "app/tab_page.h"
#include "search/search_box.h"
#include "settings/options_dialog.h"
#include "support/fake_platform.h"

namespace {

using Entry = FakeProfileIni::Entry;

const QString Home = QStringLiteral("/fake/home");
const QString SearchCue = Home + QStringLiteral("/Data/Sounds/Search.wav");
const QString Google = QStringLiteral("http://www.google.com/search?ie=UTF-8&hl=de&q=");

class WebSearchTest : public ::testing::Test {
protected:
    // Starts with one empty page and the engine settings S1..S4.
    void start(const QList<std::pair<const char*, QString>>& settings = {})
    {
        // Opens an empty tab at the start, so view() has a page to return.
        QList<Entry> entries{{"Settings", "ActionOnStart", QStringLiteral("Создать пустую вкладку")}};
        for (const auto& [key, value] : settings)
            entries.append({QStringLiteral("Settings"), QString::fromLatin1(key), value});
        // Must come before the App is built, so that it starts with these settings.
        fake.inis.seed(Home + QStringLiteral("/Settings.ini"), entries);
        AppPaths paths;
        paths.home = Home;
        app = std::make_unique<App>(fake.platform, paths, QStringList{QStringLiteral("veltrane")});
        app->show();
    }
    TForm1& form() { return app->mainWindow(); }
    TSearchBox* box() { return form().SearchEdit1; }
    // The cast holds because the fake platform supplies the views. It needs an open page.
    FakeBrowserView* view() { return static_cast<FakeBrowserView*>(form().activeView()); }
    // Lists the navigations of the page active at the time of the call; those of a closed page are
    // not included.
    QStringList searches() { return view()->navigations(); }
    // What the box receives when the keyboard focus moves to it. Sent to the
    // box itself: tests share one display, so no window can count on staying active.
    void focusBox()
    {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(box(), &in);
    }
    QColor textColour() { return box()->palette().color(QPalette::Text); }

    // Declared before app so that it is destroyed after it: the App works on these fakes until its
    // end.
    FakePlatform fake;
    std::unique_ptr<App> app;
};

TEST_F(WebSearchTest, TheBoxFillsItsPanelJustBeforeTheSearchButton)
{
    start();
    EXPECT_EQ(form().Panelsearch->width(), 122);
    EXPECT_EQ(box()->size(), QSize(120, 21));
    EXPECT_EQ(form().TBSearch->toolTip(), "Поиск");
    const QList<QAction*> items = form().ToolBar1->actions();
    // The index after the panel's own is the button's, so nothing may be put between the two in
    // the toolbar.
    EXPECT_EQ(items.indexOf(form().TBSearch), items.indexOf(form().PanelsearchItem) + 1);
}

TEST_F(WebSearchTest, OnlyAMouseClickTurnsThePlaceholderIntoAnEmptyBlackBox)
{
    start();
    EXPECT_EQ(box()->text(), "Поиск");
    EXPECT_EQ(textColour(), QColor(Qt::gray));

    // The focus event goes to the box without a click, which separates the two causes: a box that
    // cleared itself on focus would fail here.
    focusBox();  // keyboard focus changes nothing
    EXPECT_EQ(box()->text(), "Поиск");
    EXPECT_EQ(textColour(), QColor(Qt::gray));

    QTest::mouseClick(box(), Qt::LeftButton);
    EXPECT_EQ(box()->text(), QString());
    EXPECT_EQ(textColour(), QColor(Qt::black));

    // Nothing puts the placeholder back; typed "Поиск" is cleared by a click
    // like the placeholder, any other text stays.
    box()->setText(QStringLiteral("Поиск"));
    // Setting the text does not bring back the grey, so the colour alone cannot tell the
    // placeholder from typed text.
    EXPECT_EQ(textColour(), QColor(Qt::black));
    QTest::mouseClick(box(), Qt::LeftButton);
    EXPECT_EQ(box()->text(), QString());
    // The comparison with the placeholder is case-sensitive: with a small first letter the word is
    // ordinary text and survives the click.
    box()->setText(QStringLiteral("поиск"));
    QTest::mouseClick(box(), Qt::LeftButton);
    EXPECT_EQ(box()->text(), "поиск");
}

TEST_F(WebSearchTest, TheButtonBeforeAnyClickSearchesForThePlaceholderWord)
{
    start();
    // Triggers the action itself, so its connection to the search is tested as well.
    form().TBSearch->trigger();
    // The placeholder is not treated as empty: its word is encoded and searched for like typed
    // text.
    EXPECT_EQ(searches(), QStringList{Google + "%D0%9F%D0%BE%D0%B8%D1%81%D0%BA"});
    EXPECT_EQ(box()->text(), "Поиск");  // the box keeps its text
}

struct EnterCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Takes the fixture from WebSearchTest and adds the parameter, so start() and the helpers work
// here too.
class EnterTest : public WebSearchTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterTest, ReleasingEnterSearchesOncePerRelease)
{
    start();
    const EnterCase& c = GetParam();
    box()->setText(QStringLiteral("a & b"));
    focusBox();
    // Press and release are sent apart to show which of them starts the search.
    QTest::keyPress(box(), c.key, c.modifiers);
    EXPECT_TRUE(searches().isEmpty()) << "the search waits for the release";
    QTest::keyRelease(box(), c.key, c.modifiers);
    EXPECT_EQ(searches(), QStringList{Google + "a%20%26%20b"});
    // A held key repeats press and release; only the real release counts.
    QKeyEvent repeated(QEvent::KeyRelease, c.key, c.modifiers, QString(), true);
    // The last constructor argument marks the release as an auto-repeat, so the count has to stay
    // at 1.
    QApplication::sendEvent(box(), &repeated);
    EXPECT_EQ(searches().size(), 1);
    // A full click adds one more search, so the ignored repeat has not blocked later ones.
    QTest::keyClick(box(), c.key, c.modifiers);
    EXPECT_EQ(searches().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Keys, EnterTest,
                         ::testing::Values(EnterCase{"Enter", Qt::Key_Return, Qt::NoModifier},
                                           EnterCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier},
                                           EnterCase{"ShiftEnter", Qt::Key_Return, Qt::ShiftModifier},
                                           EnterCase{"CtrlEnter", Qt::Key_Return, Qt::ControlModifier},
                                           EnterCase{"AltEnter", Qt::Key_Return, Qt::AltModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebSearchTest, EnterWithAnyModifierIsTheBoxsOwnBeforeTheWindowsShortcuts)
{
    start();
    // Ctrl+Enter is the window's "Перейти"; a key whose shortcut override the
    // focus widget accepts reaches that widget instead of the shortcut.
    QLineEdit plain;
    for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        QKeyEvent inBox(QEvent::ShortcutOverride, Qt::Key_Return, modifiers);
        // A new event starts out accepted. Clearing the flag first means that a true result below
        // can come from the box alone.
        inBox.ignore();
        QApplication::sendEvent(box(), &inBox);
        EXPECT_TRUE(inBox.isAccepted()) << int(modifiers);
    }
    // The control case: the same key sent to a plain QLineEdit stays ignored, so the acceptance
    // above is the box's own doing.
    QKeyEvent elsewhere(QEvent::ShortcutOverride, Qt::Key_Return, Qt::ControlModifier);
    elsewhere.ignore();
    QApplication::sendEvent(&plain, &elsewhere);
    EXPECT_FALSE(elsewhere.isAccepted());  // a plain edit leaves Ctrl+Enter to the window
    // The box claims Enter and no more: with Ctrl+F5 the event stays ignored, and the window's
    // shortcut can still act.
    QKeyEvent other(QEvent::ShortcutOverride, Qt::Key_F5, Qt::ControlModifier);
    other.ignore();
    QApplication::sendEvent(box(), &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST_F(WebSearchTest, TheKeyUpRuleSearchesForEnterOnly)
{
    start();
    // The handler is called directly, without the event path. Two of the six keys are Enter keys,
    // Key_Return and Key_Enter, so two searches are expected, and Shift makes no difference.
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter, Qt::Key_Space})
        box()->SearchEdit1KeyUp(QKeyEvent(QEvent::KeyRelease, key, Qt::ShiftModifier));
    EXPECT_EQ(searches().size(), 2);
}

TEST_F(WebSearchTest, OtherKeysDoNotSearch)
{
    start();
    focusBox();
    // Sends the other keys as real presses and releases, so the box's event handling is covered as
    // well as the rule itself.
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Tab, Qt::Key_Escape, Qt::Key_Space})
        QTest::keyClick(box(), key);
    EXPECT_TRUE(searches().isEmpty());
}

struct EngineCase {
    const char* name;
    QList<std::pair<const char*, QString>> settings;
    QStringList expected;  // navigations of the active view
};

class EngineChoiceTest : public WebSearchTest, public ::testing::WithParamInterface<EngineCase> {};

// The settings choose the radio button at the start, and the search then opens one address, or
// none, in the active view.
TEST_P(EngineChoiceTest, TheSelectedEngineOpensItsAddressAndTheCuePlays)
{
    const EngineCase& c = GetParam();
    start(c.settings);
    box()->setText(QStringLiteral("погода"));
    form().TBSearchClick();
    EXPECT_EQ(searches(), c.expected);
    // The full list is compared: starting the App plays nothing, and the cue plays once even when
    // no engine is selected and no address opens.
    EXPECT_EQ(fake.wave.paths(), QStringList{SearchCue});
}

const QString Pogoda = QStringLiteral("%D0%BF%D0%BE%D0%B3%D0%BE%D0%B4%D0%B0");

// The first row stores no engine setting and gets Google, so S1 is on by default. The other rows
// therefore turn S1 off before they choose another engine.
INSTANTIATE_TEST_SUITE_P(
    Engines, EngineChoiceTest,
    ::testing::Values(
        EngineCase{"Google", {}, {Google + Pogoda}},
        EngineCase{"Yahoo", {{"S1", "0"}, {"S2", "1"}}, {"http://search.yahoo.com/bin/search?p=" + Pogoda}},
        EngineCase{"Msn",
                   {{"S1", "0"}, {"S3", "1"}},
                   {"http://search.msn.com/previewx.aspx?q=" + Pogoda + "&FORM=CBPW&first=1&noredir=1"}},
        EngineCase{"Microsoft", {{"S1", "0"}, {"S4", "1"}}, {"https://www.bing.com/"}},
        EngineCase{"None", {{"S1", "0"}, {"S2", "0"}, {"S3", "0"}, {"S4", "0"}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebSearchTest, TheCuePlaysOnlyWhileSoundsAreOnAndAlsoWithoutAPage)
{
    start();
    // Closes the one page that start() opened, so the next search has no view to open its address
    // in.
    form().Close1Click();
    // Closing a page may play a sound of its own. The marker splits the list, and the check below
    // looks at what follows it.
    fake.wave.play(QStringLiteral("mark"));  // what follows comes after the close cue
    form().TBSearchClick();  // no page: nothing opens, the cue still plays
    app->options().CheckBox15->setChecked(false);
    // A new page is needed to show that the search itself still works with sounds off.
    form().New1Click();
    form().TBSearchClick();
    // These are the new page's navigations, so one entry is expected: the search made without a
    // page was dropped and not kept for later.
    EXPECT_EQ(searches(), QStringList{Google + "%D0%9F%D0%BE%D0%B8%D1%81%D0%BA"});
    const QStringList paths = fake.wave.paths();
    // Two searches came after the marker but there is one cue, from the search made while sounds
    // were on.
    EXPECT_EQ(paths.mid(paths.indexOf("mark")), (QStringList{"mark", SearchCue}));
}

TEST_F(WebSearchTest, AnEngineErrorIsShownAndEndsTheSearchBeforeTheCue)
{
    start();
    // Makes the next navigation of this view fail with the given text, which has to reach the user
    // unchanged.
    view()->setNavigateError(QStringLiteral("Недопустимый адрес"));
    form().TBSearchClick();
    EXPECT_EQ(fake.dialogs.messages, QStringList{"Недопустимый адрес"});
    // The address is opened before the cue is played, so an error on the way leaves the list of
    // sounds empty.
    EXPECT_TRUE(fake.wave.paths().isEmpty());
}

TEST_F(WebSearchTest, TheEngineIsReadAtEachSearchAndHostsComeFromTheKeyStore)
{
    start();
    // Written after the App has started, so a host read once at startup would miss it. The key is
    // spelled out here, which also pins its name.
    ASSERT_TRUE(fake.keys.writeString(KeyStore::Root::CurrentUser, QStringLiteral("SOFTWARE\\Veltrane\\Search"),
                                      QStringLiteral("YahooHost"), QStringLiteral("127.0.0.1:8080"))
                    .isOk());
    box()->setText(QStringLiteral("x"));
    form().TBSearchClick();
    // Switches the engine between two searches of the same text. The second must follow the new
    // choice without a restart.
    app->options().RadioButton2->setChecked(true);
    form().TBSearchClick();
    // Both addresses are in one list because both searches opened in the same page. Google keeps
    // its default host, as the stored setting concerns Yahoo alone.
    EXPECT_EQ(searches(), (QStringList{Google + "x", "http://127.0.0.1:8080/bin/search?p=x"}));
}

} // namespace
