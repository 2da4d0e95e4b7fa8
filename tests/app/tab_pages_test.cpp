/*
 * Drives the layer that ties browser views to the tabs of a real QTabWidget, with fake views in
 * place of real ones. Pages are added, chosen and removed through the layer or chosen on the
 * widget itself, and signal spies record what is reported. The line the tests draw is that
 * activated comes for a choice made on the widget, while the layer's own changes do not raise it.
 */
#include <QSignalSpy>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "app/tab_page.h"
#include "app/tab_pages.h"
#include "support/fake_browser_view_factory.h"

namespace {

class TabPagesTest : public ::testing::Test {
protected:
    // Declared first because pages is built on the views and the control, and the spies on pages.
    FakeBrowserViewFactory views;
    QTabWidget control;
    TabPages pages{&control, views, nullptr};
    QSignalSpy added{&pages, &TabPages::added};
    QSignalSpy navigated{&pages, &TabPages::navigated};
    QSignalSpy closed{&pages, &TabPages::closed};
    QSignalSpy activated{&pages, &TabPages::activated};

    FakeBrowserView* view(TTabSheetEx* page) { return static_cast<FakeBrowserView*>(page->Browser); }
};

TEST_F(TabPagesTest, AnAddedPageIsLastActiveAndHasAnInitialisedView)
{
    TTabSheetEx* first = pages.add(QStringLiteral("one"));
    TTabSheetEx* second = pages.add(QStringLiteral("two"));

    ASSERT_EQ(pages.count(), 2);
    EXPECT_EQ(pages.page(1), second);
    EXPECT_EQ(pages.active(), second);
    EXPECT_EQ(pages.pageOf(first->Browser), first);
    EXPECT_EQ(control.tabText(0), QStringLiteral("one"));
    EXPECT_EQ(view(second)->initialiseCount(), 1);
    ASSERT_EQ(added.count(), 2);
    EXPECT_EQ(added.at(1).at(0).value<TTabSheetEx*>(), second);
    // Changes made by the layer itself are not the user's choice.
    EXPECT_EQ(activated.count(), 0);
}

TEST_F(TabPagesTest, ANavigationOrTitleOfAPageIsReportedWithThePage)
{
    pages.add(QStringLiteral("one"));
    TTabSheetEx* second = pages.add(QStringLiteral("two"));

    view(second)->raiseNavigateComplete(QStringLiteral("http://a.test/"));
    view(second)->raiseTitleChange(QStringLiteral("A"));

    ASSERT_EQ(navigated.count(), 2);
    EXPECT_EQ(navigated.at(0).at(0).value<TTabSheetEx*>(), second);
    EXPECT_EQ(navigated.at(1).at(0).value<TTabSheetEx*>(), second);
}

TEST_F(TabPagesTest, RemovingAPageMakesTheFollowingOneOrTheFirstActive)
{
    TTabSheetEx* first = pages.add(QStringLiteral("one"));
    TTabSheetEx* second = pages.add(QStringLiteral("two"));
    TTabSheetEx* third = pages.add(QStringLiteral("three"));

    // Adding left the third page active, so the middle one is chosen before its removal.
    pages.setActive(second);
    pages.remove(second);
    EXPECT_EQ(pages.active(), third);
    // The last page has no follower, so the choice goes to the first one.
    pages.remove(third);
    EXPECT_EQ(pages.active(), first);
    pages.remove(first);
    EXPECT_EQ(pages.active(), nullptr);

    ASSERT_EQ(closed.count(), 3);
    EXPECT_EQ(closed.at(0).at(0).value<TTabSheetEx*>(), second);
    EXPECT_EQ(activated.count(), 0);
}

TEST_F(TabPagesTest, TheUsersChoiceOfATabIsReported)
{
    TTabSheetEx* first = pages.add(QStringLiteral("one"));
    pages.add(QStringLiteral("two"));

    // Changing the index on the widget stands in for a click on the tab; the second page was
    // active, so this is a real change.
    control.setCurrentIndex(0);

    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).value<TTabSheetEx*>(), first);
}

} // namespace
