// The links bar on the real SQLite key store in a temporary file: adding,
// replacing, removing and clearing links, the messages of each failure, the
// captions, link clicks, and the main window's commands and start-up.
#include <memory>

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/main_window.h"
#include "app/status_panels.h"
#include "bookmarks/links_bar.h"
#include "platform/storage/sqlite_database.h"
#include "platform/storage/sqlite_key_store.h"
#include "support/fake_platform.h"

namespace {

using Root = KeyStore::Root;
using Answer = Dialogs::Answer;

const QString Links = QStringLiteral("SOFTWARE\\Veltrane\\Links");
const QString ReadError = QStringLiteral("Error while reading the links from the registry!");
const QString AddError = QStringLiteral("Error while adding the site to the registry!");
const QString SiteNotFound = QStringLiteral("We could not find the site in the list.");
const QString RemoveSiteError = QStringLiteral("Error while removing the site from the registry!");
const QString ListNotFound = QStringLiteral("We could not locate the list.");
const QString RemoveListError = QStringLiteral("Error while removing the list from the registry!");
const QString Question = QStringLiteral("Вы действительно хотите очистить все закладки?");

class LinksBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        reopen();
    }
    // A new store and bar on the same file, as after a restart.
    void reopen()
    {
        // The bar was built on the old store and goes first, so that it never outlives it.
        bar.reset();
        keys = std::make_unique<SqliteKeyStore>(path());
        ASSERT_TRUE(keys->openError().isEmpty()) << keys->openError().toStdString();
        bar = std::make_unique<TLinksBar>(*keys, dialogs, &window);
        bar->MaxCaptionLength = 20;
        // Hidden first, so that a bar seen afterwards was shown by Loaded or by a later command.
        bar->hide();
        bar->Loaded();
    }
    QString path() const { return folder.filePath(QStringLiteral("keys.db")); }
    // The window is never shown, so isVisible would be false whatever the bar does; isVisibleTo
    // tells whether the bar would appear along with it.
    bool barShown() const { return bar->isVisibleTo(&window); }
    QStringList names() const
    {
        QStringList result;
        for (const TLinksBar::Link& link : bar->links())
            result << link.name;
        return result;
    }
    // Reads the store directly, in stored order, so a test can tell what was saved from what the
    // bar shows. A value that is no string would make std::get throw.
    QStringList stored() const
    {
        QList<KeyStore::Value> values;
        // A missing key reads as no links.
        static_cast<void>(keys->values(Root::LocalMachine, Links, &values));
        QStringList result;
        for (const KeyStore::Value& value : values)
            result << value.name + QStringLiteral(" -> ") + std::get<QString>(value.data);
        return result;
    }
    QStringList captions() const
    {
        QStringList result;
        for (QToolButton* button : bar->buttons())
            result << button->text();
        return result;
    }
    // Another connection forbids every change of the file; reads still work.
    void makeUnwritable()
    {
        // The triggers are part of the database file, so they also stop the connection that the
        // bar's store already has open. Each one aborts its statement with an error; with the keys
        // covered too, neither adding a value nor deleting the whole list gets through.
        SqliteDatabase other;
        ASSERT_TRUE(other.open(path(), 1000));
        for (const char* sql :
             {"CREATE TRIGGER no_value_insert BEFORE INSERT ON key_values BEGIN SELECT RAISE(ABORT, 'read-only'); END",
              "CREATE TRIGGER no_value_update BEFORE UPDATE ON key_values BEGIN SELECT RAISE(ABORT, 'read-only'); END",
              "CREATE TRIGGER no_value_delete BEFORE DELETE ON key_values BEGIN SELECT RAISE(ABORT, 'read-only'); END",
              "CREATE TRIGGER no_key_insert BEFORE INSERT ON keys BEGIN SELECT RAISE(ABORT, 'read-only'); END",
              "CREATE TRIGGER no_key_delete BEFORE DELETE ON keys BEGIN SELECT RAISE(ABORT, 'read-only'); END"})
            ASSERT_TRUE(other.execute(sql)) << other.errorMessage().toStdString();
    }

    QTemporaryDir folder;
    FakeDialogs dialogs;
    // The bar's parent. It is declared before the bar and so destroyed after it, and the bar is
    // freed once by its pointer, not a second time as a child of the window.
    QWidget window;
    std::unique_ptr<SqliteKeyStore> keys;
    std::unique_ptr<TLinksBar> bar;
};

TEST_F(LinksBarTest, AddedLinksAreStoredAndShownInOrderAndSurviveARestart)
{
    EXPECT_TRUE(bar->buttons().isEmpty());
    bar->AddLink(QStringLiteral("Новости"), QStringLiteral("http://news.test/"));
    bar->AddLink(QStringLiteral("Mail"), QStringLiteral("http://mail.test/"));
    bar->AddLink(QStringLiteral("Погода"), QStringLiteral("http://weather.test/"));
    EXPECT_TRUE(barShown());
    const QStringList expected{"Новости -> http://news.test/", "Mail -> http://mail.test/",
                               "Погода -> http://weather.test/"};
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(captions(), (QStringList{"Новости", "Mail", "Погода"}));
    EXPECT_EQ(bar->buttons().at(1)->toolTip(), "http://mail.test/");
    EXPECT_TRUE(dialogs.messages.isEmpty());

    reopen();
    EXPECT_EQ(captions(), (QStringList{"Новости", "Mail", "Погода"}));
    EXPECT_TRUE(barShown());
    EXPECT_EQ(stored(), expected);
}

struct SameNameCase {
    const char* name;
    QString first;
    QString second;
};

class SameNameTest : public LinksBarTest, public ::testing::WithParamInterface<SameNameCase> {};

// Three additions leave two links: for News, Other and nEWS the store holds News with the second
// address, then Other. Deleting and adding again would move the link to the end and change its
// spelling.
TEST_P(SameNameTest, ATitleStoredAgainInAnyCaseReplacesTheAddressInPlace)
{
    const SameNameCase& c = GetParam();
    bar->AddLink(c.first, QStringLiteral("http://one.test/"));
    bar->AddLink(QStringLiteral("Other"), QStringLiteral("http://other.test/"));
    bar->AddLink(c.second, QStringLiteral("http://two.test/"));
    // One link, in its first place, under the first spelling.
    EXPECT_EQ(stored(), (QStringList{c.first + " -> http://two.test/", "Other -> http://other.test/"}));
    EXPECT_EQ(names(), (QStringList{c.first, "Other"}));
    EXPECT_EQ(bar->buttons().at(0)->toolTip(), "http://two.test/");
}

// Comparing case for ASCII letters only would pass the Latin case and fail the Cyrillic ones. Ё
// has its own case because it lies outside the run from А to Я in Unicode.
INSTANTIATE_TEST_SUITE_P(Names, SameNameTest,
                         ::testing::Values(SameNameCase{"Same", "News", "News"},
                                           SameNameCase{"LatinCase", "News", "nEWS"},
                                           SameNameCase{"CyrillicCase", "Новости", "НОВОСТИ"},
                                           SameNameCase{"CyrillicYo", "Ёлка", "ёЛКА"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinksBarTest, ATitleWithEqualSignsKeepsItsNameAndAddressApart)
{
    // A list kept as "name=address" lines and split at the first sign would give the name "a"
    // here; the address has signs of its own as well.
    const QString title = QStringLiteral("a=b == c");
    const QString address = QStringLiteral("http://x.test/?q=1&r=2");
    bar->AddLink(title, address);
    ASSERT_EQ(bar->links().size(), 1);
    EXPECT_EQ(bar->links().at(0).name, title);
    EXPECT_EQ(bar->links().at(0).address, address);
    EXPECT_EQ(captions(), QStringList{title});
    EXPECT_EQ(bar->buttons().at(0)->toolTip(), address);
}

TEST_F(LinksBarTest, RemovingFindsTheNameInAnyCaseAndReportsAnUnknownOne)
{
    bar->AddLink(QStringLiteral("Новости"), QStringLiteral("http://news.test/"));
    bar->AddLink(QStringLiteral("Mail"), QStringLiteral("http://mail.test/"));
    // The whole name must match: a title that only begins with Mail does not remove Mail. The
    // failed search changes no link and gives one message.
    bar->RemoveLink(QStringLiteral("Mail - Inbox (3)"));  // the title changed since
    EXPECT_EQ(dialogs.messages, QStringList{SiteNotFound});
    EXPECT_EQ(names(), (QStringList{"Новости", "Mail"}));

    bar->RemoveLink(QStringLiteral("новости"));
    EXPECT_EQ(names(), QStringList{"Mail"});
    EXPECT_TRUE(barShown());
    bar->RemoveLink(QStringLiteral("Mail"));
    EXPECT_TRUE(bar->buttons().isEmpty());
    EXPECT_FALSE(barShown());  // no link left
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(LinksBarTest, RemovingWhenNothingWasEverStoredSaysNothing)
{
    // Shown by hand although it has no links, to tell a bar left alone from one hidden by a
    // rebuild.
    bar->show();
    bar->RemoveLink(QStringLiteral("Anything"));
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(barShown());  // no key: the bar stays as it was
    // A removal must not create the keys it looks for, not even the one above the list.
    EXPECT_EQ(keys->openKey(Root::LocalMachine, QStringLiteral("SOFTWARE\\Veltrane")).code(),
              KeyStoreStatus::Code::NotFound);
}

struct ClearCase {
    const char* name;
    bool withLinks;        // links stored first
    bool withoutSubkey;    // then the subkey deleted, the application key kept
    Answer answer;
    QStringList messages;
    int linksAfter;
};

class ClearTest : public LinksBarTest, public ::testing::WithParamInterface<ClearCase> {};

// The links are added through the bar, but the subkey is deleted behind its back, so in that case
// the bar still shows two links when clearing starts. The question comes in all cases, even with
// nothing stored.
TEST_P(ClearTest, ClearingAsksFirstAndReportsAMissingList)
{
    const ClearCase& c = GetParam();
    if (c.withLinks) {
        bar->AddLink(QStringLiteral("A"), QStringLiteral("http://a.test/"));
        bar->AddLink(QStringLiteral("B"), QStringLiteral("http://b.test/"));
    }
    if (c.withoutSubkey) {
        ASSERT_TRUE(keys->deleteKey(Root::LocalMachine, Links).isOk());
    }
    // Given before the call, because ClearLinks asks before it returns and the fake takes its
    // answer from this list.
    dialogs.answers = {c.answer};
    bar->ClearLinks();
    EXPECT_EQ(dialogs.questions, QStringList{Question});
    EXPECT_EQ(dialogs.messages, c.messages);
    EXPECT_EQ(bar->links().size(), c.linksAfter);
    EXPECT_EQ(barShown(), c.linksAfter > 0);
    EXPECT_EQ(stored().size(), c.linksAfter);
}

// A list that is gone is reported only while the key above it exists; when nothing was ever
// stored, clearing is silent. Cancelling keeps both links.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClearTest,
    ::testing::Values(ClearCase{"WithLinks", true, false, Answer::Ok, {}, 0},
                      ClearCase{"Cancelled", true, false, Answer::Cancel, {}, 2},
                      ClearCase{"WithoutSubkey", true, true, Answer::Ok, {ListNotFound}, 0},
                      ClearCase{"WithoutApplicationKey", false, false, Answer::Ok, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinksBarTest, AValueThatIsNoStringEndsTheReadingAtEveryRebuild)
{
    // In stored order: First gives a link, Empty is passed over, Number stops the reading with a
    // message, and After is never reached.
    ASSERT_TRUE(keys->writeString(Root::LocalMachine, Links, "First", "http://first.test/").isOk());
    ASSERT_TRUE(keys->writeString(Root::LocalMachine, Links, "Empty", "").isOk());
    ASSERT_TRUE(keys->writeValue(Root::LocalMachine, Links, "Number", quint32(5)).isOk());
    ASSERT_TRUE(keys->writeString(Root::LocalMachine, Links, "After", "http://after.test/").isOk());
    bar->Loaded();
    EXPECT_EQ(dialogs.messages, QStringList{ReadError});
    EXPECT_EQ(names(), QStringList{"First"});  // an empty address gives no link
    EXPECT_TRUE(barShown());
    // The new link is stored behind Number, so the rebuild that follows stops before it: the
    // message comes again and the bar still shows only First.
    bar->AddLink(QStringLiteral("New"), QStringLiteral("http://new.test/"));
    EXPECT_EQ(dialogs.messages, (QStringList{ReadError, ReadError}));
    EXPECT_EQ(names(), QStringList{"First"});
}

struct CaptionCase {
    const char* name;
    QString title;
    QString caption;  // as the button shows it ("&&" is one "&")
};

class CaptionTest : public LinksBarTest, public ::testing::WithParamInterface<CaptionCase> {};

// The cut is for the button alone; the name that the bar keeps for the link stays whole.
TEST_P(CaptionTest, LongTitlesAreCutAtMaxCaptionLengthAndTheHintKeepsTheAddress)
{
    const CaptionCase& c = GetParam();
    const QString address = QStringLiteral("http://site.test/a/very/long/path/that/is/never/cut?x=1");
    bar->AddLink(c.title, address);
    EXPECT_EQ(captions(), QStringList{c.caption});
    EXPECT_EQ(bar->buttons().at(0)->toolTip(), address);
    EXPECT_EQ(bar->links().at(0).name, c.title);
}

// Twenty characters fit as they are; with 21 the first twenty stay and three dots follow. The
// emoji takes two UTF-16 units, at places 20 and 21, so a cut after twenty would halve it; the
// caption ends after the 19 digits instead. The doubled ampersand keeps Qt from taking it for a
// shortcut mark.
INSTANTIATE_TEST_SUITE_P(
    Titles, CaptionTest,
    ::testing::Values(CaptionCase{"Twenty", "12345678901234567890", "12345678901234567890"},
                      CaptionCase{"TwentyOne", "123456789012345678901", "12345678901234567890..."},
                      CaptionCase{"Cyrillic", "Новости дня и недели сразу", "Новости дня и недели..."},
                      CaptionCase{"Ampersand", "Q & A", "Q && A"},
                      CaptionCase{"SplitPair", "1234567890123456789\U0001F600x", "1234567890123456789..."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinksBarTest, WithoutImagesOrAfterClearingButtonsAreSmall)
{
    bar->AddLink(QStringLiteral("A"), QStringLiteral("http://a.test/"));
    EXPECT_FALSE(bar->buttons().at(0)->icon().isNull());
    EXPECT_EQ(bar->buttons().at(0)->height(), 26);
    bar->ShowImages = false;
    // A change of ShowImages is applied by building the buttons again: the icon goes and the
    // height falls from 26 to 16.
    bar->RebuildButtons(0);
    EXPECT_TRUE(bar->buttons().at(0)->icon().isNull());
    EXPECT_EQ(bar->buttons().at(0)->height(), 16);
}

TEST_F(LinksBarTest, AStoreThatCannotBeWrittenReportsEachChangeAndKeepsItsLinks)
{
    bar->AddLink(QStringLiteral("Kept"), QStringLiteral("http://kept.test/"));
    // From here each command fails with its own message, but the bar can still read the one link
    // that was stored before, so no read error joins them.
    makeUnwritable();
    bar->AddLink(QStringLiteral("Lost"), QStringLiteral("http://lost.test/"));
    bar->RemoveLink(QStringLiteral("Kept"));
    dialogs.answers = {Answer::Ok};
    bar->ClearLinks();
    EXPECT_EQ(dialogs.messages, (QStringList{AddError, RemoveSiteError, RemoveListError}));
    EXPECT_EQ(names(), QStringList{"Kept"});
    EXPECT_TRUE(barShown());
    EXPECT_EQ(stored(), QStringList{"Kept -> http://kept.test/"});
}

TEST_F(LinksBarTest, AFailedFirstAdditionLeavesTheBarHidden)
{
    // With the key already there, the first step that fails is the writing of the value, and the
    // bar has no link to show.
    ASSERT_TRUE(keys->createKey(Root::LocalMachine, Links).isOk());
    makeUnwritable();
    bar->AddLink(QStringLiteral("Lost"), QStringLiteral("http://lost.test/"));
    EXPECT_EQ(dialogs.messages, QStringList{AddError});
    EXPECT_FALSE(barShown());
    EXPECT_TRUE(bar->buttons().isEmpty());
}

TEST_F(LinksBarTest, AStoreThatCannotBeOpenedReportsEveryOperation)
{
    SqliteKeyStore broken(folder.path());  // a folder is no store
    ASSERT_FALSE(broken.openError().isEmpty());
    TLinksBar other(broken, dialogs, &window);
    other.hide();
    other.Loaded();
    other.AddLink(QStringLiteral("Lost"), QStringLiteral("http://lost.test/"));
    other.RemoveLink(QStringLiteral("Lost"));
    dialogs.answers = {Answer::Ok};
    other.ClearLinks();
    // Loaded gives the first ReadError. Each of the three commands then gives its own message
    // followed by another ReadError, as the bar reads its links again even after a failure: one
    // and three times two make seven.
    EXPECT_EQ(dialogs.messages, (QStringList{ReadError, AddError, ReadError, RemoveSiteError, ReadError,
                                             RemoveListError, ReadError}));
    EXPECT_FALSE(other.isVisibleTo(&window));
}

TEST_F(LinksBarTest, ALinkClickNavigatesTheViewGivenAtTheClickAndShowsTheAddress)
{
    FakeBrowserView first;
    FakeBrowserView second;
    BrowserView* current = &first;
    QString status;
    // The view is asked for at the click through this function and not kept, so changing current
    // is enough to send the next link to another view.
    bar->WebBrowser = [&current] { return current; };
    bar->StatusBar = [&status](const QString& address) { status = address; };
    bar->AddLink(QStringLiteral("A"), QStringLiteral("http://a.test/?x=1"));
    bar->AddLink(QStringLiteral("B"), QStringLiteral("http://b.test/"));
    // The list is taken once; no link is added or removed after this, so the buttons in it stay
    // the same.
    const QList<QToolButton*> buttons = bar->buttons();

    buttons.at(0)->click();
    current = &second;
    buttons.at(1)->click();
    EXPECT_EQ(first.navigations(), QStringList{"http://a.test/?x=1"});
    EXPECT_EQ(second.navigations(), QStringList{"http://b.test/"});
    EXPECT_EQ(status, "http://b.test/");
    // Check style: the pressed link stays down until another one is pressed.
    EXPECT_FALSE(buttons.at(0)->isChecked());
    EXPECT_TRUE(buttons.at(1)->isChecked());

    // With AutoNavigate off, and then with no view, a click neither navigates nor touches the
    // status text, which still shows the address of the second click.
    bar->AutoNavigate = false;
    buttons.at(0)->click();
    current = nullptr;
    bar->AutoNavigate = true;
    buttons.at(1)->click();
    EXPECT_EQ(second.navigations().size(), 1);
    EXPECT_EQ(status, "http://b.test/");

    current = &second;
    // A view that refuses the address gives its error text, and that text reaches the user in a
    // message.
    second.setNavigateError(QStringLiteral("Недопустимый адрес"));
    buttons.at(0)->click();
    EXPECT_EQ(dialogs.messages, QStringList{"Недопустимый адрес"});
}

// The main window with the SQLite store and fakes for the rest.
class LinksCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    // pLinks goes into Window.ini as the saved visibility of the bar. A test may call this again
    // after stop to play a restart on the same key store file.
    void start(const QString& pLinks = QStringLiteral("0"))
    {
        fake.inis.seed(Home + QStringLiteral("/Settings.ini"),
                       {{"Settings", "ActionOnStart", QStringLiteral("Создать пустую вкладку")}});
        // Removes what an earlier run may have saved, so that the value seeded next decides alone.
        fake.inis.disk(Home + QStringLiteral("/Window.ini")).saved.clear();
        fake.inis.seed(Home + QStringLiteral("/Window.ini"), {{"Options", "PLinks", pLinks}});
        keys = std::make_unique<SqliteKeyStore>(folder.filePath(QStringLiteral("keys.db")));
        platform = std::make_unique<Platform>(fake.with({.keys = keys.get()}));
        AppPaths paths;
        paths.home = Home;
        app = std::make_unique<App>(*platform, paths, QStringList{QStringLiteral("veltrane")});
        app->show();
    }
    // The app goes first, then the platform, then the store they use; the next start opens the
    // file afresh.
    void stop()
    {
        app.reset();
        platform.reset();
        keys.reset();
    }
    TForm1& form() { return app->mainWindow(); }
    FakeBrowserView* view() { return static_cast<FakeBrowserView*>(form().activeView()); }
    bool barShown() { return form().LinksBar1->isVisibleTo(&form()); }
    QStringList captions()
    {
        QStringList result;
        for (QToolButton* button : form().LinksBar1->buttons())
            result << button->text();
        return result;
    }

    const QString Home = QStringLiteral("/fake/home");
    QTemporaryDir folder;
    FakePlatform fake;
    std::unique_ptr<SqliteKeyStore> keys;
    std::unique_ptr<Platform> platform;
    std::unique_ptr<App> app;
};

TEST_F(LinksCommandsTest, CommandsAddAndRemoveTheActivePageAndSetTheBarsMark)
{
    start();
    EXPECT_FALSE(barShown());
    form().AddLClick();  // an empty page has nothing to keep
    EXPECT_TRUE(captions().isEmpty());
    EXPECT_FALSE(form().N45->isChecked());

    // The commands take the address and title from the active view, so the fake view is given both
    // before the click.
    view()->setLocationURL(QStringLiteral("http://news.test/"));
    view()->setLocationName(QStringLiteral("Новости = главное"));
    form().AddLClick();
    EXPECT_EQ(captions(), QStringList{"Новости = главное"});
    EXPECT_TRUE(barShown());
    EXPECT_TRUE(form().N45->isChecked());

    form().N45->trigger();  // hidden by the user
    EXPECT_FALSE(barShown());
    form().DelLClick();     // the mark is not touched
    EXPECT_TRUE(captions().isEmpty());
    EXPECT_FALSE(form().N45->isChecked());

    // The list is empty but its key is still there, so the name is looked for and not found; with
    // no key at all the bar says nothing.
    form().RemoveTheCurrentSiteFromTheLinksList1->trigger();  // gone already
    EXPECT_EQ(fake.dialogs.messages, QStringList{"We could not find the site in the list."});
}

TEST_F(LinksCommandsTest, TheContextMenuRunsTheSameCommandsAndClearingUnchecksTheMark)
{
    start();
    EXPECT_EQ(form().LinksBar1->PopupMenu, form().PopupMenu2);
    QStringList items;
    // Separators are written as a dash, so the comparison also checks their place among the items.
    for (QAction* action : form().PopupMenu2->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, (QStringList{"Добавить сайт в закладки", "Удалить сайт из закладок", "-", "Очистить список"}));

    view()->setLocationURL(QStringLiteral("http://a.test/"));
    view()->setLocationName(QStringLiteral("A"));
    form().AddCurrentSiteToTheLinksList1->trigger();
    EXPECT_EQ(captions(), QStringList{"A"});
    fake.dialogs.answers = {Answer::Cancel};
    form().ClearTheLinksList1->trigger();
    EXPECT_EQ(captions(), QStringList{"A"});
    EXPECT_TRUE(barShown());
    EXPECT_FALSE(form().N45->isChecked());  // unchecked whatever the answer

    // The mark went off with the cancelled clearing; it is set again here, so the check at the end
    // sees it go off.
    form().N45->trigger();
    fake.dialogs.answers = {Answer::Ok};
    form().ClearLClick();
    EXPECT_TRUE(captions().isEmpty());
    EXPECT_FALSE(barShown());
    EXPECT_FALSE(form().N45->isChecked());
}

TEST_F(LinksCommandsTest, TheBookmarksMenuItemsRunTheCommands)
{
    start();
    view()->setLocationURL(QStringLiteral("http://a.test/"));
    view()->setLocationName(QStringLiteral("A"));
    form().AddL->trigger();
    EXPECT_EQ(captions(), QStringList{"A"});
    EXPECT_TRUE(form().N45->isChecked());
    form().DelL->trigger();
    EXPECT_TRUE(captions().isEmpty());
    fake.dialogs.answers = {Answer::Ok};
    // Removing a link leaves the mark alone, so it is still set here and clearing is what takes it
    // off.
    form().ClearL->trigger();
    EXPECT_EQ(fake.dialogs.questions, QStringList{Question});
    EXPECT_EQ(fake.dialogs.messages, QStringList{});  // the emptied subkey is deleted silently
    EXPECT_FALSE(form().N45->isChecked());
}

TEST_F(LinksCommandsTest, WithoutAPageTheCommandsDoNothing)
{
    start();
    form().Close1Click();
    ASSERT_EQ(form().activeView(), nullptr);
    form().AddLClick();
    form().DelLClick();
    EXPECT_TRUE(captions().isEmpty());
    EXPECT_FALSE(form().N45->isChecked());
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
}

TEST_F(LinksCommandsTest, LinksOpenInTheActivePageAndShowTheirAddress)
{
    start();
    view()->setLocationURL(QStringLiteral("http://a.test/"));
    view()->setLocationName(QStringLiteral("A"));
    form().AddLClick();
    // The new page becomes the active one, so the link kept from the first page must open here.
    form().New1Click();
    FakeBrowserView* second = view();
    // Set to a known text first, so that a link writing its address to the hint would be noticed.
    form().StatusBar1->setToolTip(QStringLiteral("It is a secure web page."));
    form().LinksBar1->buttons().at(0)->click();
    EXPECT_EQ(second->navigations(), QStringList{"http://a.test/"});
    // The address is the status bar's simple text; the bar's hint stays.
    EXPECT_EQ(form().StatusBar1->simpleText(), "http://a.test/");
    EXPECT_EQ(form().StatusBar1->toolTip(), "It is a secure web page.");
}

TEST_F(LinksCommandsTest, AfterARestartTheBarIsRebuiltAndWindowIniDecidesItsVisibility)
{
    start();
    view()->setLocationURL(QStringLiteral("http://a.test/"));
    view()->setLocationName(QStringLiteral("A"));
    form().AddLClick();
    view()->setLocationURL(QStringLiteral("http://b.test/"));
    view()->setLocationName(QStringLiteral("B"));
    form().AddLClick();
    // Closing everything leaves the links only in the file, so the next start has nothing else to
    // build the bar from.
    stop();

    // The links are read and their buttons made even while the bar stays hidden.
    start(QStringLiteral("0"));
    EXPECT_EQ(captions(), (QStringList{"A", "B"}));
    EXPECT_EQ(form().LinksBar1->buttons().at(1)->toolTip(), "http://b.test/");
    EXPECT_FALSE(barShown());
    stop();

    // The same links with the other setting: now the bar is shown and its menu mark is set to
    // agree.
    start(QStringLiteral("1"));
    EXPECT_EQ(captions(), (QStringList{"A", "B"}));
    EXPECT_TRUE(barShown());
    EXPECT_TRUE(form().N45->isChecked());
}

} // namespace
