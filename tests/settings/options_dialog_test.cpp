/*
 * Runs the settings dialog inside a whole App built on fake platform services and checks what
 * reaches its boxes, the main window, the browser views, the engine and the settings file. The
 * usual path is load(), which seeds the file and starts an App from it, then changes through the
 * widgets, then saved(), which ends the App so that its shutdown writes the file and reads one key
 * back. After saved() there is no App, so options() and form() may be used again only after
 * another load(). The fixtures build on one another: the file alone, then the dialog with the
 * engine's home page, then two open pages. The last test starts its own App, because it also needs
 * a URL service for downloads.
 */
#include <memory>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/main_window.h"
#include "app/progress_cyl.h"
#include "app/tab_page.h"
#include "platform/engine/browser_view.h"
#include "platform/net/hand_over_url_service.h"
#include "platform/storage/key_store.h"
#include "settings/engine_home_page.h"
#include "settings/options_dialog.h"
#include "settings/picture_box.h"
#include "settings/port_edit.h"
#include "settings/sealed_password.h"
#include "support/fake_platform.h"
#include "support/fake_url_service.h"

namespace {

using Entry = FakeProfileIni::Entry;

const QString Home = QStringLiteral("/fake/home");
// App is given only the home directory and finds the file by itself, so this path has to match the
// one it derives. With another name the seeded keys would go unread and the defaults would be
// tested instead.
const QString SettingsIni = Home + QStringLiteral("/Settings.ini");

class SettingsFileTest : public ::testing::Test {
protected:
    // Starts a fresh App from a file that holds exactly these keys. A key left out takes its
    // default, which is not the same as a key seeded with empty text.
    void load(const QList<std::pair<QString, QString>>& keys)
    {
        // The running App writes its settings when it ends, so it has to go before the seeding.
        // Otherwise its shutdown would come after the seed, while the new App is put in its place,
        // and overwrite the file.
        app.reset();
        QList<Entry> entries;
        for (const auto& [key, value] : keys)
            entries.append({QStringLiteral("Settings"), key, value});
        fake.inis.seed(SettingsIni, entries);
        AppPaths paths;
        paths.home = Home;
        app = std::make_unique<App>(fake.platform, paths, QStringList{QStringLiteral("veltrane")});
    }
    // Ends the App, so anything a test wants to ask the widgets has to be asked first. Several
    // calls in a row are fine: the later ones find no App to end and read the same file.
    QString saved(const QString& key)
    {
        app.reset();
        for (const Entry& entry : fake.inis.disk(SettingsIni).saved)
            if (entry.key == key)
                return entry.value;
        // Tells a key that was not written from one written with empty text, which comes back as
        // an empty string.
        return QStringLiteral("<missing>");
    }
    TOptionsF& options() { return app->options(); }
    TForm1& form() { return app->mainWindow(); }

    // Declared before the App so that it is destroyed after it: the App's shutdown still writes
    // into these fakes. It also outlives each load(), so the key store, the sealing key and the
    // recorded calls carry over from one App to the next.
    FakePlatform fake;
    std::unique_ptr<App> app;
};

TEST_F(SettingsFileTest, DefaultsAreSavedAsAll26KeysInOrder)
{
    load({});
    // The shutdown alone must write the file, with no widget touched, so what follows is the set
    // of defaults.
    app.reset();
    QStringList keys;
    QStringList values;
    for (const Entry& entry : fake.inis.disk(SettingsIni).saved) {
        EXPECT_EQ(entry.section, QStringLiteral("Settings"));
        keys << entry.key;
        values << entry.value;
    }
    EXPECT_EQ(keys, QStringList({"BBack", "BStop", "BRefresh", "BForward", "BHome", "BSep", "BGo", "BSearch",
                                 "ProgressBar", "SoundsPage", "DefaultBrowser", "ShowText", "SearchPanel",
                                 "IgnoreErrors", "Sounds", "S1", "S2", "S3", "S4", "HomePage", "ProxyAdress",
                                 "ProxyPort", "ProxyUser", "ProxyPassword", "ActionOnStart", "SizeProgressBar"}));
    // The values pair with the keys by position. The only 0 among the first sixteen is
    // DefaultBrowser, and S1 is the one engine key at 1, which makes Google the engine at first
    // start.
    EXPECT_EQ(values, QStringList({"1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "0", "1", "1", "1", "1", "1",
                                   "0", "0", "0", "", "", "80", "", "", "Запуск с домашней страницы",
                                   "Средний"}));
}

TEST_F(SettingsFileTest, ButtonKeysAreBoundToTheirBoxes)
{
    // The key names do not tell which button they drive: BSep belongs to CheckBox6 and TBGo, BGo
    // to CheckBox7, and BSearch to CheckBox8 and Sep1. The mixed values 0, 1, 0 make a swap of BGo
    // with either neighbour show up.
    load({{"BSep", "0"}, {"BGo", "1"}, {"BSearch", "0"}});
    EXPECT_FALSE(options().CheckBox6->isChecked());  // "Переход"
    EXPECT_FALSE(form().TBGo->isVisible());
    EXPECT_TRUE(options().CheckBox7->isChecked());   // "Поиск"
    EXPECT_FALSE(options().CheckBox8->isChecked());  // "Разделитель"
    EXPECT_FALSE(form().Sep1->isVisible());
    // A box acts on the main window at once, without OK, and its state goes back under the key it
    // was read from.
    options().CheckBox6->setChecked(true);
    EXPECT_TRUE(form().TBGo->isVisible());
    EXPECT_EQ(saved("BSep"), "1");
}

TEST_F(SettingsFileTest, BooleansAreReadAsIntegers)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // Only text that reads as the number zero clears the box, in decimal or with a 0x prefix. Text
    // that gives no number, such as "yes", "$0" or an empty value, leaves it checked, which is
    // also the default of BBack.
    for (const Case& c : {Case{"0x0", false}, Case{"yes", true}, Case{"7", true}, Case{"", true},
                          Case{"0", false}, Case{"0X10", true}, Case{"$0", true}}) {
        load({{"BBack", QString::fromLatin1(c.text)}});
        EXPECT_EQ(options().CheckBox1->isChecked(), c.expected) << c.text;
        EXPECT_EQ(form().TBBack->isVisible(), c.expected) << c.text;
    }
}

TEST_F(SettingsFileTest, SearchButtonFollowsTheBoxAppliedLast)
{
    struct Case {
        const char* bgo;
        const char* panel;
        bool panelShown;
        bool buttonShown;
    };
    // Both keys act on TBSearch, and either one at 0 is enough to hide it. The panel itself
    // listens to SearchPanel only: with BGo 0 and SearchPanel 1 the panel is shown while the
    // button is not.
    for (const Case& c : {Case{"0", "1", true, false}, Case{"1", "0", false, false}, Case{"1", "1", true, true}}) {
        load({{"BGo", QString::fromLatin1(c.bgo)}, {"SearchPanel", QString::fromLatin1(c.panel)}});
        EXPECT_EQ(form().PanelsearchItem->isVisible(), c.panelShown) << c.bgo << c.panel;
        EXPECT_EQ(form().TBSearch->isVisible(), c.buttonShown) << c.bgo << c.panel;
    }
}

TEST_F(SettingsFileTest, EngineIsTheLastTrueKey)
{
    // The engine keys are read in the order S1 to S4 and each true one takes the choice over, so
    // S3 wins here and the exclusive buttons clear the one S1 had checked.
    load({{"S1", "1"}, {"S3", "1"}});
    EXPECT_TRUE(options().RadioButton3->isChecked());
    EXPECT_FALSE(options().RadioButton1->isChecked());
    EXPECT_EQ(options().Label5->text(), QStringLiteral("MSN"));

    // S1 has to be seeded as 0, since it would be 1 by default. The state with no engine chosen is
    // kept as it is and written back, not replaced by a default engine.
    load({{"S1", "0"}, {"S2", "0"}, {"S3", "0"}, {"S4", "0"}});
    for (QRadioButton* button : {options().RadioButton1, options().RadioButton2, options().RadioButton3,
                                 options().RadioButton4})
        EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(saved("S1"), "0");
}

TEST_F(SettingsFileTest, PortTextRules)
{
    // A stored empty port becomes 0, while a missing key gives the default 80. Characters that are
    // not digits are dropped but a leading sign stays, so "+8a0" becomes "+80", and text without
    // any digit, such as "--", becomes 0.
    load({{"ProxyPort", ""}});
    EXPECT_EQ(options().Edit3->text(), QStringLiteral("0"));
    load({{"ProxyPort", "+8a0"}});
    EXPECT_EQ(options().Edit3->text(), QStringLiteral("+80"));
    load({});
    EXPECT_EQ(options().Edit3->text(), QStringLiteral("80"));
    EXPECT_EQ(PortEdit::numberText(QStringLiteral("--")), QStringLiteral("0"));
}

TEST_F(SettingsFileTest, SizeBoxSetsTheProgressWidths)
{
    struct Case {
        const char* text;
        int panel;
    };
    // The size names are compared with their case: "Большой" gives 190, but "большой" matches no
    // size and gets 126, like any other unknown text. The bar is 2 narrower than its panel, so 190
    // goes with 188. The text is saved as it was read, even when it names no size.
    for (const Case& c : {Case{"Компактный", 60}, Case{"Маленький", 102}, Case{"Большой", 190},
                          Case{"большой", 126}, Case{"typed", 126}}) {
        load({{"SizeProgressBar", QString::fromUtf8(c.text)}});
        EXPECT_EQ(form().PanelProgress->width(), c.panel) << c.text;
        EXPECT_EQ(form().ProgressBar1->width(), c.panel - 2) << c.text;
        EXPECT_EQ(saved("SizeProgressBar"), QString::fromUtf8(c.text));
    }
}

TEST_F(SettingsFileTest, TypedTextsSurviveASave)
{
    load({{"ActionOnStart", "мой запуск"}, {"HomePage", "http://home.test/"}, {"ProxyAdress", "proxy.test"}});
    EXPECT_EQ(options().ComboBox1->currentText(), QStringLiteral("мой запуск"));
    EXPECT_EQ(saved("ActionOnStart"), QStringLiteral("мой запуск"));
}

TEST_F(SettingsFileTest, PlainPasswordIsReadAndStoredSealed)
{
    // A value without the "sealed:" prefix is taken as the password itself. The next save seals
    // it, so a password in clear stays in the file only until the App first writes it.
    load({{"ProxyPassword", "secret"}});
    EXPECT_EQ(options().Edit5->text(), QStringLiteral("secret"));
    const QString stored = saved("ProxyPassword");
    EXPECT_TRUE(stored.startsWith(QStringLiteral("sealed:")));
    EXPECT_FALSE(stored.contains(QStringLiteral("secret")));
    EXPECT_EQ(UnsealPassword(fake.protection, stored), QStringLiteral("secret"));
}

TEST_F(SettingsFileTest, SealedPasswordOfAnotherUserOrTamperedReadsEmpty)
{
    // A protection with another key stands for another user, so what it sealed cannot be opened
    // with the key in fake.protection.
    FakeDataProtection otherUser(QByteArrayLiteral("other user"));
    const QString foreign = *SealPassword(otherUser, QStringLiteral("secret"));
    QString tampered = *SealPassword(fake.protection, QStringLiteral("secret"));
    // Puts in whichever of the two letters is not already there, so the sealed text is certain to
    // change.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == QLatin1Char('A') ? QLatin1Char('B')
                                                                                        : QLatin1Char('A');
    // A value that carries the prefix but cannot be opened reads as an empty password, and the
    // sealed text itself does not show up in the box. The last of the three has nothing after the
    // prefix that could be decoded.
    for (const QString& stored : {foreign, tampered, QStringLiteral("sealed:%%%")}) {
        load({{"ProxyPassword", stored}});
        EXPECT_EQ(options().Edit5->text(), QString()) << stored.toStdString();
    }
    load({{"ProxyPassword", *SealPassword(fake.protection, QStringLiteral("пароль"))}});
    EXPECT_EQ(options().Edit5->text(), QStringLiteral("пароль"));
    // An empty password is stored as empty text without the prefix, which is why the default file
    // shows "" for ProxyPassword.
    EXPECT_EQ(SealPassword(fake.protection, QString()), QString());
}

TEST_F(SettingsFileTest, WithoutASealingKeyThePasswordIsNeverStoredInClear)
{
    load({{"ProxyPassword", "secret"}});
    // The key is taken away after the password was read and before the shutdown seals it. The save
    // then writes an empty value: the password is lost rather than written readable.
    fake.protection.setNoKey(true);
    EXPECT_EQ(saved("ProxyPassword"), QString());
}

// The dialog as the user meets it: shown from the main window, with the
// engine's home page in the key store.
class OptionsDialogTest : public SettingsFileTest {
protected:
    void SetUp() override { load({}); }
    // One showing of the dialog, as the settings command makes it.
    void showing()
    {
        // The show event is what refreshes the dialog from the engine, the shell and the active
        // view. Hiding it again matters, because a dialog that is already visible would not be
        // shown anew by the next call.
        options().show();
        options().hide();
    }
    void setEngineHomePage(const QString& address)
    {
        // Writes to the key store directly, past the dialog. A failing ASSERT leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(fake.keys.writeString(KeyStore::Root::CurrentUser, MainKey, StartPage, address).isOk());
    }
    QString engineHomePage()
    {
        QString address;
        // A missing value reads as no home page.
        static_cast<void>(fake.keys.readString(KeyStore::Root::CurrentUser, MainKey, StartPage, &address));
        return address;
    }

    // Spelled out here instead of being taken from EngineHomePage, so the tests fail if the dialog
    // begins to read or write the home page under another key or value name.
    const QString MainKey = QStringLiteral("SOFTWARE\\Veltrane\\Main");
    const QString StartPage = QStringLiteral("Start Page");
};

bool samePicture(const QPixmap& a, const QPixmap& b)
{
    // QImage finds images of different formats unequal even when they look the same, so both are
    // brought to one format first. Two null pictures also compare equal, so a match does not prove
    // that there is a picture.
    return a.toImage().convertToFormat(QImage::Format_ARGB32) == b.toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(OptionsDialogTest, EachEngineButtonShowsItsLabelAndPicture)
{
    // The designed state: Google, with its picture.
    EXPECT_EQ(options().Label5->text(), QStringLiteral("Google"));
    EXPECT_TRUE(samePicture(options().Image1->picture(), options().Image3->picture()));
    EXPECT_FALSE(options().Image2->isVisible() || options().Image3->isVisible());
    // The sizes show that both pictures really were loaded, which the comparison above would not
    // notice.
    EXPECT_EQ(options().Image3->picture().size(), QSize(17, 17));
    EXPECT_EQ(options().Image2->picture().size(), QSize(16, 9));

    struct Case {
        QRadioButton* TOptionsF::*button;
        const char* label;
        bool transparent;
        PictureBox* TOptionsF::*picture;  // null: the picture is cleared
    };
    // Google is chosen from the start, so the clicks begin elsewhere and come back to it. Each
    // pictured engine also follows one without a picture, Google after MSN and the second Yahoo!
    // after Microsoft, to show that a cleared picture returns and that the transparent setting
    // does not stick.
    const Case cases[] = {
        {&TOptionsF::RadioButton2, "Yahoo!", true, &TOptionsF::Image2},
        {&TOptionsF::RadioButton3, "MSN", false, nullptr},
        {&TOptionsF::RadioButton1, "Google", false, &TOptionsF::Image3},
        {&TOptionsF::RadioButton4, "Microsoft", false, nullptr},
        {&TOptionsF::RadioButton2, "Yahoo!", true, &TOptionsF::Image2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        (options().*c.button)->click();
        EXPECT_EQ(options().Label5->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(options().Image1->transparent(), c.transparent);
        if (c.picture) {
            EXPECT_TRUE(samePicture(options().Image1->picture(), (options().*c.picture)->picture()));
            // picture() is what the box was given and pixmap() is what it draws. Both are checked,
            // since the first could be right while nothing, or the old picture, is drawn.
            EXPECT_FALSE(options().Image1->pixmap().isNull());
        } else {
            EXPECT_TRUE(options().Image1->picture().isNull());
            EXPECT_TRUE(options().Image1->pixmap().isNull());
        }
    }
}

TEST_F(OptionsDialogTest, TheTransparentPictureLeavesOutItsBackgroundOnly)
{
    options().RadioButton2->click();
    const QImage shown = options().Image1->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage picture = options().Image2->picture().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), QSize(16, 9));
    // The colour of the bottom left pixel counts as the background, (0, 8) in a picture of 16 by
    // 9. Every pixel of that colour has to be fully clear and every other one fully opaque, with
    // nothing in between.
    const QRgb background = picture.pixel(0, 8);
    int opaque = 0;
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool isBackground = picture.pixel(x, y) == background;
            EXPECT_EQ(qAlpha(shown.pixel(x, y)), isBackground ? 0 : 255) << x << "," << y;
            opaque += isBackground ? 0 : 1;
        }
    }
    // Guards against a picture that is nearly all background, for which the loop would prove
    // little. At least 21 of the 144 pixels must be visible.
    EXPECT_GT(opaque, 20);
    // Google's picture is shown whole.
    options().RadioButton1->click();
    const QImage google = options().Image1->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // The same corner in a picture of 17 by 17. It would be clear if the transparent setting had
    // been left on from Yahoo!.
    EXPECT_EQ(qAlpha(google.pixel(0, 16)), 255);
}

TEST_F(OptionsDialogTest, LoadingTheEngineShowsItsPicture)
{
    load({{"S1", "0"}, {"S2", "1"}});
    EXPECT_EQ(options().Label5->text(), QStringLiteral("Yahoo!"));
    EXPECT_TRUE(options().Image1->transparent());
    EXPECT_TRUE(samePicture(options().Image1->picture(), options().Image2->picture()));
    // S1 is missing here and so defaults to 1, yet S4 comes later and wins, which also clears the
    // picture that belongs to Google.
    load({{"S4", "1"}});
    EXPECT_TRUE(options().Image1->picture().isNull());
}

TEST_F(OptionsDialogTest, TheEngineButtonsAreExclusiveAndTheArrowKeysMoveTheChoice)
{
    // Lists every checked button instead of the first one, so two engines chosen at once, or none,
    // would fail the comparison.
    const auto chosen = [this] {
        QStringList checked;
        for (QRadioButton* button : {options().RadioButton1, options().RadioButton2, options().RadioButton3,
                                     options().RadioButton4})
            if (button->isChecked())
                checked << button->text();
        return checked;
    };
    options().show();
    // The engine buttons lie on an inner tab of an outer tab. Both have to be in front before the
    // buttons can take real mouse clicks and the focus.
    options().PageControl1->setCurrentIndex(1);
    options().PageControl2->setCurrentIndex(2);
    options().activateWindow();
    // Keyboard focus needs an active window, and activation may come late, so the test waits for
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&options()));
    // Clicking the chosen engine keeps it chosen.
    QTest::mouseClick(options().RadioButton1, Qt::LeftButton);
    EXPECT_EQ(chosen(), QStringList{"Google"});
    QTest::mouseClick(options().RadioButton3, Qt::LeftButton);
    EXPECT_EQ(chosen(), QStringList{"MSN"});
    QTest::mouseClick(options().RadioButton3, Qt::LeftButton);
    EXPECT_EQ(chosen(), QStringList{"MSN"});
    EXPECT_EQ(options().Label5->text(), QStringLiteral("MSN"));

    options().RadioButton3->setFocus();
    QTest::keyClick(options().RadioButton3, Qt::Key_Down);
    EXPECT_EQ(chosen(), QStringList{"Microsoft"});
    EXPECT_EQ(options().Label5->text(), QStringLiteral("Microsoft"));
    QTest::keyClick(options().RadioButton4, Qt::Key_Up);
    // The first Up moved both the choice and the focus from Microsoft to MSN, so the second one
    // goes to RadioButton3 and lands on Yahoo!.
    QTest::keyClick(options().RadioButton3, Qt::Key_Up);
    EXPECT_EQ(chosen(), QStringList{"Yahoo!"});
    EXPECT_TRUE(options().Image1->transparent());
    options().hide();

    // Only a file may leave none chosen; the next click chooses one again.
    load({{"S1", "0"}, {"S2", "0"}, {"S3", "0"}, {"S4", "0"}});
    EXPECT_EQ(chosen(), QStringList());
    options().RadioButton4->click();
    EXPECT_EQ(chosen(), QStringList{"Microsoft"});
    // A second click is needed to see that the buttons exclude each other again after the state
    // with none chosen.
    options().RadioButton2->click();
    EXPECT_EQ(chosen(), QStringList{"Yahoo!"});
}

// Types the text key by key, as the keyboard sends Cyrillic letters too.
void typeText(QWidget* target, const QString& text)
{
    for (QChar character : text) {
        // The event carries only the character and no key code, and the line edit inserts it from
        // the event's text. Since sendEvent delivers at once, the whole text is in place when
        // typeText returns.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(target, &release);
    }
}

// Typed text is compared as typed: it becomes no item, and Enter does not
// swap it for an item that differs in case only.
TEST_F(OptionsDialogTest, TypedTextsOfTheTwoListsStayAsTypedAndAddNoItem)
{
    // The rows share one dialog, so each starts with the width the one before it left. The first
    // keeps the 126 of the default size because its text matches nothing, and the two for
    // ComboBox1 keep the 60 that "Компактный" set on the way to "Компактный!".
    const struct {
        QComboBox* TOptionsF::*box;
        const char* typed;
        int panel;  // the progress panel's width afterwards
    } cases[] = {
        {&TOptionsF::ComboBox2, "большой", 126},
        {&TOptionsF::ComboBox2, "Большой", 190},
        // The rule runs at every key: the size on the way counts, the rest not.
        {&TOptionsF::ComboBox2, "Компактный!", 60},
        {&TOptionsF::ComboBox1, "создать пустую вкладку", 60},
        {&TOptionsF::ComboBox1, "мой запуск", 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QComboBox* box = options().*c.box;
        // An editable combo box normally adds the typed text to its list on Enter, so the count is
        // taken before typing and compared afterwards.
        const int items = box->count();
        box->lineEdit()->clear();
        typeText(box->lineEdit(), QString::fromUtf8(c.typed));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(box->currentText(), QString::fromUtf8(c.typed));
        EXPECT_EQ(box->count(), items);
        EXPECT_EQ(form().PanelProgress->width(), c.panel);
        EXPECT_EQ(form().ProgressBar1->width(), c.panel - 2);
    }
    EXPECT_EQ(saved("ActionOnStart"), QStringLiteral("мой запуск"));
}

TEST_F(OptionsDialogTest, EveryShowingPutsTheEnginesHomePageInTheBox)
{
    load({{"HomePage", "http://stored.test/"}});
    // Until the dialog is shown, the box holds what the settings file gave it. The first showing
    // replaces that with the engine's address.
    EXPECT_EQ(options().Edit1->text(), QStringLiteral("http://stored.test/"));
    setEngineHomePage(QStringLiteral("http://engine.test/"));
    showing();
    EXPECT_EQ(options().Edit1->text(), QStringLiteral("http://engine.test/"));
    // Typed but not applied: the next showing replaces it.
    options().Edit1->setText(QStringLiteral("http://typed.test/"));
    showing();
    EXPECT_EQ(options().Edit1->text(), QStringLiteral("http://engine.test/"));
    // No home page, or a store that cannot be read: an empty box.
    fake.keys.setFailReads(true);
    showing();
    EXPECT_EQ(options().Edit1->text(), QString());
    fake.keys.setFailReads(false);
    ASSERT_TRUE(fake.keys.deleteKey(KeyStore::Root::CurrentUser, MainKey).isOk());
    // Text is put in first, so that an empty box afterwards can only come from the showing and not
    // from the failed read before it.
    options().Edit1->setText(QStringLiteral("http://typed.test/"));
    showing();
    EXPECT_EQ(options().Edit1->text(), QString());
    // What the box holds at shutdown is stored.
    options().Edit1->setText(QStringLiteral("http://last.test/"));
    EXPECT_EQ(saved("HomePage"), QStringLiteral("http://last.test/"));
}

TEST_F(OptionsDialogTest, EveryShowingNamesTheDefaultBrowser)
{
    const struct {
        const char* browser;
        const char* caption;
    } cases[] = {
        {"Firefox Web Browser", "Firefox Web Browser"},
        {"", "No default browser was found"},
        {"Veltrane", "Veltrane"},
    };
    EXPECT_EQ(options().DefBrowserCaption->width(), 395);
    for (const auto& c : cases) {
        fake.shell.setDefaultWebBrowser(QString::fromUtf8(c.browser));
        // The name is asked for at each showing, so a browser changed while the dialog is closed
        // appears the next time. An empty name is replaced by a sentence.
        showing();
        EXPECT_EQ(options().DefBrowserCaption->text(), QString::fromUtf8(c.caption));
    }
}

TEST_F(OptionsDialogTest, ApplyWritesTheEnginesHomePageAtOnce)
{
    EXPECT_EQ(EngineHomePage::Read(fake.keys), QString());
    options().show();
    options().Edit1->setText(QStringLiteral("http://мой.test/дом"));
    // Button3 writes the address to the key store right away and leaves the dialog open. It is
    // read back twice, from the raw key and through EngineHomePage, to show that both mean the
    // same value and that Cyrillic letters come through unchanged.
    options().Button3->click();
    EXPECT_EQ(engineHomePage(), QStringLiteral("http://мой.test/дом"));
    EXPECT_EQ(EngineHomePage::Read(fake.keys), QStringLiteral("http://мой.test/дом"));
    // "Отмена" undoes nothing.
    options().Button1->click();
    EXPECT_FALSE(options().isVisible());
    EXPECT_EQ(engineHomePage(), QStringLiteral("http://мой.test/дом"));
    showing();
    EXPECT_EQ(options().Edit1->text(), QStringLiteral("http://мой.test/дом"));
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
}

TEST_F(OptionsDialogTest, AFailedApplyIsReportedAndChangesNothing)
{
    setEngineHomePage(QStringLiteral("http://engine.test/"));
    fake.keys.setFailWrites(true);
    options().Edit1->setText(QStringLiteral("http://typed.test/"));
    options().Button3->click();
    // Has to be an ASSERT, because first() on an empty list is invalid.
    ASSERT_EQ(fake.dialogs.messages.size(), 1);
    EXPECT_FALSE(fake.dialogs.messages.first().isEmpty());
    // The typed address stays in the box after the failure, so the user can try again without
    // typing it anew.
    EXPECT_EQ(options().Edit1->text(), QStringLiteral("http://typed.test/"));
    fake.keys.setFailWrites(false);
    EXPECT_EQ(engineHomePage(), QStringLiteral("http://engine.test/"));
}

// The rules and buttons that act on the active view, with pages open.
class ActiveViewTest : public OptionsDialogTest {
protected:
    // Takes the place of the base SetUp, so there is one load, with a start action that opens an
    // empty page. Pages do not exist until app->show(), which opens the first; New1Click then adds
    // the second and makes it active.
    void SetUp() override
    {
        load({{"ActionOnStart", "Создать пустую вкладку"}});
        app->show();
        form().New1Click();  // two pages; the second is active
    }
    // Pages count from 0. The cast holds because the fake platform makes the views, so each of
    // them is a FakeBrowserView.
    FakeBrowserView* view(int page) { return static_cast<FakeBrowserView*>(form().page(page)->Browser); }
    FakeBrowserView* active() { return static_cast<FakeBrowserView*>(form().activeView()); }
    // The port is passed as text, so a test can also enter what does not convert to a number, such
    // as a lone sign.
    void fillProxy(const QString& port)
    {
        options().Edit2->setText(QStringLiteral("proxy.test"));
        options().Edit3->setText(port);
        options().Edit4->setText(QStringLiteral("user"));
        options().Edit5->setText(QStringLiteral("secret"));
    }
};

TEST_F(ActiveViewTest, ViewRulesChangeTheActiveViewOnly)
{
    ASSERT_EQ(form().pageCount(), 2);
    const struct {
        const char* name;
        QCheckBox* TOptionsF::*box;
        // Clearing a box means something else for each rule: sounds are muted, script errors are
        // put to the user, and the view is not registered. Each function returns true for that
        // cleared state, so one loop serves all three.
        std::function<bool(FakeBrowserView*)> applied;  // the view shows the box cleared
    } cases[] = {
        {"page sounds", &TOptionsF::CheckBox10, [](FakeBrowserView* v) { return v->PageSoundsMuted(); }},
        {"script errors", &TOptionsF::CheckBox14,
         [](FakeBrowserView* v) { return v->scriptErrorAction() == BrowserView::ScriptErrorAction::AskUser; }},
        {"registered", &TOptionsF::CheckBox11, [](FakeBrowserView* v) { return !v->RegisterAsBrowser(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QCheckBox* box = options().*c.box;
        box->setChecked(true);
        EXPECT_FALSE(c.applied(active()));
        // The other page is compared with its own earlier state and not with a fixed value,
        // because it differs by rule: an untouched page is not muted, but it already counts as
        // cleared for "registered".
        const bool other = c.applied(view(0));
        box->setChecked(false);
        EXPECT_TRUE(c.applied(active()));
        EXPECT_EQ(c.applied(view(0)), other) << "another page was touched";
        box->setChecked(true);
        EXPECT_FALSE(c.applied(active()));
    }
    // A page opened later starts with the engine's defaults.
    options().CheckBox10->setChecked(false);
    options().CheckBox14->setChecked(false);
    options().CheckBox11->setChecked(true);
    form().New1Click();
    // Each of these is the opposite of what its box says now, so the boxes are not applied to a
    // new page.
    EXPECT_FALSE(active()->PageSoundsMuted());
    EXPECT_EQ(active()->scriptErrorAction(), BrowserView::ScriptErrorAction::Continue);
    EXPECT_FALSE(active()->RegisterAsBrowser());
}

TEST_F(ActiveViewTest, ShowingSetsTheDefaultBrowserBoxFromTheActiveView)
{
    // Set on the view itself, past the dialog, so the box is out of date until the next showing
    // asks the view.
    active()->setRegisterAsBrowser(true);
    showing();
    EXPECT_TRUE(options().CheckBox11->isChecked());
    EXPECT_TRUE(active()->RegisterAsBrowser());
    // Another page, another answer.
    form().PageControl1->setCurrentIndex(0);
    showing();
    // The box goes from checked to cleared here, which must not be passed on to the page that is
    // no longer active: view(1) keeps its registration.
    EXPECT_FALSE(options().CheckBox11->isChecked());
    EXPECT_FALSE(view(0)->RegisterAsBrowser());
    EXPECT_TRUE(view(1)->RegisterAsBrowser());
}

TEST_F(ActiveViewTest, OkCopiesTheProxyBoxesIntoTheActiveViewAndAppliesThem)
{
    options().show();
    fillProxy(QStringLiteral("+8080"));
    options().Button2->click();
    EXPECT_FALSE(options().isVisible());
    // OK fills the record of the active view and then applies that record to the engine. The sign
    // in "+8080" is gone, since the port is kept as a number, and the record of the other page
    // stays at its defaults.
    const ProxySettings record = active()->proxySettings();
    EXPECT_EQ(record.Address, QStringLiteral("proxy.test"));
    EXPECT_EQ(record.Port, 8080);
    EXPECT_EQ(record.UserName, QStringLiteral("user"));
    EXPECT_EQ(record.Password, QStringLiteral("secret"));
    EXPECT_EQ(view(0)->proxySettings(), ProxySettings());
    EXPECT_EQ(fake.views.appliedProxy(), record);
    EXPECT_EQ(fake.views.calls().last(), QStringLiteral("applyProxy proxy.test:8080"));
    // The recorded calls name the proxy by address and port only, and the password must not appear
    // in any of them.
    for (const QString& call : fake.views.calls())
        EXPECT_FALSE(call.contains(QStringLiteral("secret")));
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
}

TEST_F(ActiveViewTest, ABadPortStopsOkAfterTheAddress)
{
    // Empty text, a sign without digits, one past each end of the 32-bit range, and a number far
    // beyond it. All of them are refused with the same message, which quotes the text as entered.
    for (const char* port : {"", "+", "2147483648", "-2147483649", "99999999999"}) {
        SCOPED_TRACE(port);
        // The rows share one view, so the record is reset to show what this OK alone has copied.
        active()->setProxySettings(ProxySettings());
        fake.dialogs.messages.clear();
        const QStringList callsBefore = fake.views.calls();
        options().show();
        fillProxy(QString::fromLatin1(port));
        options().Button2->click();
        EXPECT_EQ(fake.dialogs.messages,
                  QStringList{QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(port))});
        EXPECT_TRUE(options().isVisible());
        const ProxySettings record = active()->proxySettings();
        EXPECT_EQ(record.Address, QStringLiteral("proxy.test"));
        // OK copies address, port, user name and password in that order and stops at the port. The
        // address is therefore already new, the port still has its default 80, the other two stay
        // empty, and nothing reaches the engine.
        EXPECT_EQ(record.Port, 80);
        EXPECT_EQ(record.UserName, QString());
        EXPECT_EQ(record.Password, QString());
        EXPECT_EQ(fake.views.calls(), callsBefore) << "nothing was applied";
        options().hide();
    }
    // The largest and smallest 32-bit numbers convert.
    for (const char* port : {"2147483647", "-2147483648"}) {
        options().show();
        fillProxy(QString::fromLatin1(port));
        options().Button2->click();
        EXPECT_FALSE(options().isVisible()) << port;
        EXPECT_EQ(QString::number(active()->proxySettings().Port), QString::fromLatin1(port));
    }
}

TEST_F(ActiveViewTest, EnterInTheEmptiedPortBoxPressesOkWithoutLeavingIt)
{
    options().show();
    fillProxy(QStringLiteral("8080"));
    options().Edit3->setFocus();
    options().Edit3->clear();
    // Enter presses OK while the focus stays in the port box. The box turns empty text into 0 only
    // when it loses the focus, so OK still meets the empty text and refuses it.
    QTest::keyClick(options().Edit3, Qt::Key_Return);
    EXPECT_EQ(fake.dialogs.messages, QStringList{QStringLiteral("'' is not a valid integer value")});
    EXPECT_TRUE(options().isVisible());
    EXPECT_EQ(active()->proxySettings().Address, QStringLiteral("proxy.test"));
    // Leaving the box makes it 0, which OK then sends.
    options().Edit3->clear();
    QFocusEvent leaving(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(options().Edit3, &leaving);
    EXPECT_EQ(options().Edit3->text(), QStringLiteral("0"));
    options().Button2->click();
    EXPECT_FALSE(options().isVisible());
    EXPECT_EQ(active()->proxySettings().Port, 0);
}

TEST_F(ActiveViewTest, CancelAndEscapeKeepWhatWasTypedAndApplyNothing)
{
    const QStringList callsBefore = fake.views.calls();
    options().show();
    fillProxy(QStringLiteral("3128"));
    QTest::keyClick(&options(), Qt::Key_Escape);
    EXPECT_TRUE(options().isVisible()) << "Esc is bound to no button";
    options().Button1->click();
    EXPECT_FALSE(options().isVisible());
    EXPECT_EQ(active()->proxySettings(), ProxySettings());
    EXPECT_EQ(fake.views.calls(), callsBefore);
    // A showing refreshes the home page and the default browser, but not the proxy boxes, so what
    // was typed before Cancel is still there.
    showing();
    EXPECT_EQ(options().Edit2->text(), QStringLiteral("proxy.test"));
    EXPECT_EQ(options().Edit3->text(), QStringLiteral("3128"));
    EXPECT_EQ(options().Edit5->text(), QStringLiteral("secret"));
    // The shutdown saves what the boxes hold, so a proxy that was typed and cancelled still
    // reaches the file and is read at the next start.
    EXPECT_EQ(saved("ProxyAdress"), QStringLiteral("proxy.test"));
}

TEST_F(ActiveViewTest, TheHomeCommandOpensWhatApplyWrote)
{
    options().show();
    options().Edit1->setText(QStringLiteral("http://applied.test/"));
    options().Button3->click();
    // Changed after Apply and then cancelled, so the box and the key store differ. The Home
    // command goes by the key store.
    options().Edit1->setText(QStringLiteral("http://typed-only.test/"));
    options().Button1->click();
    form().Home1Click();
    ASSERT_FALSE(active()->navigations().isEmpty());
    EXPECT_EQ(active()->navigations().last(), QStringLiteral("http://applied.test/"));
    EXPECT_EQ(fake.wave.paths().last(), Home + QStringLiteral("/Data/Sounds/Home.wav"));
}

TEST_F(ActiveViewTest, ClearTheCacheClearsTheEnginesDataWithTheCacheLast)
{
    options().Button4->click();
    const QStringList calls = fake.views.calls();
    ASSERT_GE(calls.size(), 3);
    // Only the end of the list is compared, because opening the two pages may have recorded calls
    // before it. The size check above keeps mid() from starting at a negative position.
    EXPECT_EQ(calls.mid(calls.size() - 3),
              QStringList({"clearVisitedLinks", "clearCookies", "clearHttpCache"}));
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
}

TEST_F(OptionsDialogTest, WithoutAPageTheViewRulesAndOkDoTheRest)
{
    // This fixture loads the App without showing it, so no page is open and the rules below have
    // no view to act on.
    ASSERT_EQ(form().activeView(), nullptr);
    options().CheckBox10->setChecked(false);
    options().CheckBox11->setChecked(true);
    options().CheckBox14->setChecked(false);
    showing();  // no view to ask
    // With no view to answer, the showing leaves the box as the user set it, and that is what gets
    // saved.
    EXPECT_TRUE(options().CheckBox11->isChecked());
    options().show();
    options().Edit2->setText(QStringLiteral("proxy.test"));
    options().Edit3->setText(QStringLiteral("3128"));
    options().Button2->click();
    EXPECT_FALSE(options().isVisible());
    // OK has no view record to fill here, yet the proxy from the boxes still reaches the engine.
    EXPECT_EQ(fake.views.appliedProxy().Address, QStringLiteral("proxy.test"));
    EXPECT_EQ(fake.views.appliedProxy().Port, 3128);
    options().Button4->click();
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
    EXPECT_EQ(saved("SoundsPage"), "0");
    EXPECT_EQ(saved("DefaultBrowser"), "1");
    EXPECT_EQ(saved("IgnoreErrors"), "0");
}

TEST_F(OptionsDialogTest, OkWritesTheWholeFileAtOnceWhileCancelAndABadPortWriteNothing)
{
    const FakeProfileIni::Disk& disk = fake.inis.disk(SettingsIni);
    // Looks a key up like saved(), but without ending the App, so it can see what OK wrote while
    // the dialog still exists. It reads through the reference above and so follows each later
    // write.
    const auto stored = [&](const QString& key) {
        for (const Entry& entry : disk.saved)
            if (entry.key == key)
                return entry.value;
        return QStringLiteral("<missing>");
    };
    options().show();
    options().CheckBox15->setChecked(false);
    options().Button1->click();
    // Seeding does not count as a save, so the count starts at 0 and each step below can be told
    // by it.
    EXPECT_EQ(disk.saves, 0) << "Cancel writes nothing";

    options().show();
    options().Edit3->setText(QStringLiteral("+"));
    options().Button2->click();
    ASSERT_TRUE(options().isVisible());
    EXPECT_EQ(disk.saves, 0) << "an OK that did not close writes nothing";

    options().Edit3->setText(QStringLiteral("3128"));
    options().Edit2->setText(QStringLiteral("proxy.test"));
    options().Button2->click();
    ASSERT_FALSE(options().isVisible());
    EXPECT_EQ(disk.saves, 1);
    EXPECT_EQ(disk.saved.size(), 26) << "the whole file, as the shutdown writes it";
    EXPECT_EQ(stored(QStringLiteral("Sounds")), "0");
    EXPECT_EQ(stored(QStringLiteral("ProxyAdress")), QStringLiteral("proxy.test"));
    EXPECT_EQ(stored(QStringLiteral("ProxyPort")), QStringLiteral("3128"));

    // The shutdown still writes, after OK's write.
    EXPECT_EQ(saved("Sounds"), "0");
    // saved() ended the App just before, and that shutdown made the second write.
    EXPECT_EQ(disk.saves, 2);
}

TEST_F(OptionsDialogTest, ViewKeysAreReadWithoutAViewAndTheKeysAfterThemToo)
{
    // No page is open while these keys are read. The three that concern a view set their boxes
    // only, and the keys after them in the file order must still be read, down to SizeProgressBar.
    load({{"SoundsPage", "0"}, {"DefaultBrowser", "1"}, {"IgnoreErrors", "0"}, {"Sounds", "0"}, {"S3", "1"},
          {"HomePage", "http://home.test/"}, {"ProxyAdress", "proxy.test"}, {"ProxyPort", "3128"},
          {"ActionOnStart", "Создать пустую вкладку"}, {"SizeProgressBar", "Большой"}});
    EXPECT_FALSE(options().CheckBox10->isChecked());
    EXPECT_TRUE(options().CheckBox11->isChecked());
    EXPECT_FALSE(options().CheckBox14->isChecked());
    EXPECT_FALSE(options().CheckBox15->isChecked());
    EXPECT_TRUE(options().RadioButton3->isChecked());
    EXPECT_EQ(options().Edit1->text(), QStringLiteral("http://home.test/"));
    EXPECT_EQ(form().PanelProgress->width(), 190);
    app->show();
    ASSERT_EQ(form().pageCount(), 1);
    FakeBrowserView* first = static_cast<FakeBrowserView*>(form().activeView());
    // The first page opens with the engine's defaults although all three boxes were loaded with
    // the opposite. They act on the view only when changed while it is active.
    EXPECT_FALSE(first->PageSoundsMuted());
    EXPECT_FALSE(first->RegisterAsBrowser());
    EXPECT_EQ(first->scriptErrorAction(), BrowserView::ScriptErrorAction::Continue);
    // The stored proxy was applied before the first page.
    EXPECT_EQ(fake.views.appliedProxy().Address, QStringLiteral("proxy.test"));
    EXPECT_EQ(fake.views.appliedProxy().Port, 3128);
}

TEST(OptionsDialogProxy, TheStoredProxyServesDownloadsFromTheStartAndOkReplacesIt)
{
    FakePlatform fake;
    FakeUrlService urls;
    HandOverUrlService handOver(urls);
    // Adds the URL service and the hand-over service to the fake platform. Both are declared
    // before any App, so they outlive each one that uses them.
    Platform platform = fake.with({.urls = &urls, .handOver = &handOver});
    AppPaths paths;
    paths.home = Home;
    const struct {
        const char* address;
        const char* port;
        const char* user;
        // Spaces around the address are trimmed and "+8080" is read as 8080. A port of 0, one
        // above 65535, one that is no 32-bit number, or an empty address all mean a direct
        // connection, which shows as an empty host with port 80.
        const char* expectedHost;  // what downloads go through
        int expectedPort;
    } cases[] = {
        {"proxy.test", "3128", "user", "proxy.test", 3128},
        {" proxy.test ", "+8080", "", "proxy.test", 8080},
        {"proxy.test", "0", "user", "", 80},       // no usable port: direct
        {"proxy.test", "70000", "user", "", 80},
        {"", "3128", "user", "", 80},
        {"proxy.test", "99999999999", "user", "", 80},  // not a number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + ":" + c.port);
        // The App of the previous row ended with its pass through the loop and saved its own
        // settings, so the file is seeded anew for each row.
        fake.inis.seed(SettingsIni, {{"Settings", "ProxyAdress", QString::fromLatin1(c.address)},
                                     {"Settings", "ProxyPort", QString::fromLatin1(c.port)},
                                     {"Settings", "ProxyUser", QString::fromLatin1(c.user)},
                                     {"Settings", "ProxyPassword", "secret"}});
        // Nothing is shown or clicked, so the proxy has to be set while the App is being built,
        // before any download can start.
        auto app = std::make_unique<App>(platform, paths, QStringList{QStringLiteral("veltrane")});
        EXPECT_EQ(urls.proxy.host, QString::fromLatin1(c.expectedHost));
        EXPECT_EQ(urls.proxy.port, c.expectedPort);
        // Without a usable proxy the user name and password are not handed on either, although
        // both are in the file.
        if (urls.proxy.host.isEmpty()) {
            EXPECT_EQ(urls.proxy.user, QString());
            EXPECT_EQ(urls.proxy.password, QString());
        } else {
            EXPECT_EQ(urls.proxy.user, QString::fromLatin1(c.user));
            EXPECT_EQ(urls.proxy.password, QStringLiteral("secret"));
        }
    }
    // Starts from the file that the last row's App saved, whose port was unusable, so downloads go
    // direct until OK is pressed.
    auto app = std::make_unique<App>(platform, paths, QStringList{QStringLiteral("veltrane")});
    app->options().show();
    app->options().Edit2->setText(QStringLiteral("other.test"));
    app->options().Edit3->setText(QStringLiteral("8000"));
    app->options().Edit4->setText(QString());
    // OK replaces the proxy for downloads in the running App, with no restart, and the emptied
    // user name goes along with it.
    app->options().Button2->click();
    EXPECT_EQ(urls.proxy.host, QStringLiteral("other.test"));
    EXPECT_EQ(urls.proxy.port, 8000);
    EXPECT_EQ(urls.proxy.user, QString());
}

} // namespace
