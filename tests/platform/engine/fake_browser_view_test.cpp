#include <gtest/gtest.h>

#include <QWidget>

#include "support/fake_browser_view.h"
#include "support/fake_browser_view_factory.h"

namespace {

TEST(FakeBrowserViewTest, RaisedEventsReturnWhatTheHandlersSet)
{
    FakeBrowserView view;
    FakeBrowserView other;
    QObject context;
    QObject::connect(&view, &BrowserView::BeforeNavigate2, &context,
                     [](BrowserView*, const QString& address, bool, bool* cancel) {
                         *cancel = address.contains("blocked");
                     });
    QObject::connect(&view, &BrowserView::NewWindow2, &context,
                     [&](BrowserView*, bool userInitiated, BrowserView** ppDisp, bool* cancel) {
                         // The two answers exclude each other here: a view is handed back or the
                         // window is refused, so both outcomes can be read from one handler.
                         if (userInitiated)
                             *ppDisp = &other;
                         else
                             *cancel = true;
                     });

    EXPECT_TRUE(view.raiseBeforeNavigate("http://blocked/"));
    EXPECT_FALSE(view.raiseBeforeNavigate("http://fine/"));
    // It starts as true so that the check below proves the call resets it, as the handler leaves
    // it alone for a user's request.
    bool cancel = true;
    EXPECT_EQ(view.raiseNewWindow(true, &cancel), &other);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(view.raiseNewWindow(false, &cancel), nullptr);
    EXPECT_TRUE(cancel);
}

TEST(FakeBrowserViewTest, SimulatedLoadSetsPropertiesAndEndsWithTheEndMarker)
{
    FakeBrowserView view;
    QObject context;
    QStringList events;
    QObject::connect(&view, &BrowserView::ProgressChange, &context,
                     [&](BrowserView*, int progress, int) { events << QString("progress %1").arg(progress); });
    QObject::connect(&view, &BrowserView::NavigateComplete2, &context,
                     [&](BrowserView* sender, const QString& address) {
                         // A handler of this event must already find the view idle.
                         EXPECT_FALSE(sender->Busy());
                         events << "complete " + address;
                     });
    QObject::connect(&view, &BrowserView::DownloadComplete, &context, [&](BrowserView*) { events << "done"; });

    view.simulateLoad("http://h.org/", "");
    // The progress of -1 is the end marker, and DownloadComplete follows it as the last event.
    EXPECT_EQ(events, QStringList({"progress 5000", "complete http://h.org/", "progress -1", "done"}));
    EXPECT_EQ(view.LocationURL(), "http://h.org/");
    EXPECT_EQ(view.LocationName(), "http://h.org/"); // no title: the address
}

TEST(FakeBrowserViewTest, NavigateIsRecordedAndAnswersTheScriptedError)
{
    FakeBrowserView view;
    EXPECT_EQ(view.Navigate("a"), "");
    view.setNavigateError("Ошибка");
    // The blank address is recorded as given, and a scripted error does not keep it out of the
    // list.
    EXPECT_EQ(view.Navigate(" "), "Ошибка");
    EXPECT_EQ(view.navigations(), QStringList({"a", " "}));
}

TEST(FakeBrowserViewFactoryTest, RecordsViewsInOrderAndForgetsDestroyedOnes)
{
    FakeBrowserViewFactory factory;
    // Declared after the factory, so it is destroyed first and takes the remaining view with it
    // while the factory still exists.
    QWidget parent;
    BrowserView* first = factory.createView(&parent);
    BrowserView* second = factory.createView(&parent);
    EXPECT_EQ(first->parent(), &parent);
    ASSERT_EQ(factory.views().size(), 2);
    EXPECT_EQ(factory.views()[0], first);
    EXPECT_EQ(factory.last(), second);
    delete second;
    // The answer is null and not the view before it, so a test can tell that the newest view is
    // gone.
    EXPECT_EQ(factory.last(), nullptr);
    EXPECT_EQ(factory.views()[0], first);
}

} // namespace
