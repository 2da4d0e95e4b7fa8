// The desktop services on D-Bus against fake services on a private session
// bus: notifications and the file manager's Show Items.
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

#include "platform/desktop/dbus_notifications.h"
#include "platform/desktop/desktop_shell.h"
#include "support/fake_file_manager.h"
#include "support/fake_notification_service.h"
#include "support/post_click.h"
#include "support/private_bus.h"
#include "support/wait_until.h"

namespace {

// GoogleTest builds the fixture anew for each test, so each one has a bus of its own and no
// service is left over from another.
class DesktopBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so a machine without a usable bus
        // reports a skip and not a failure.
        if (!bus.started())
            GTEST_SKIP() << "no private D-Bus session bus: " << bus.reason().toStdString();
    }

    // Outlives the fake services and clients, which are locals of the test bodies and are
    // destroyed first.
    PrivateBus bus;
};

TEST_F(DesktopBusTest, ANotificationReachesTheServiceAndItsClickRunsOnce)
{
    FakeNotificationService service(bus.connect(QStringLiteral("service")));
    ASSERT_TRUE(service.registered());
    DBusNotifications notifications(bus.address());
    int firstClicks = 0;
    int secondClicks = 0;
    // Each notification has its own counter, so a click passed to the wrong callback shows up.
    notifications.notify(QStringLiteral("отчёт.pdf"), QStringLiteral("Загрузка завершена"), [&] { ++firstClicks; });
    notifications.notify(QStringLiteral("big.iso"), QStringLiteral("Ошибка"), [&] { ++secondClicks; });
    ASSERT_TRUE(waitUntil([&] { return service.calls.size() == 2; }, 5000));
    const FakeNotificationService::Call& call = service.calls[0];
    EXPECT_EQ(call.application, QStringLiteral("Veltrane"));
    EXPECT_EQ(call.icon, QStringLiteral("veltrane"));
    EXPECT_EQ(call.summary, QStringLiteral("отчёт.pdf"));
    EXPECT_EQ(call.body, QStringLiteral("Загрузка завершена"));
    // "default" is the action key that the desktop notification standard reserves for a click on
    // the notification itself.
    EXPECT_EQ(call.actions.value(0), QStringLiteral("default"));
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("veltrane"));
    EXPECT_EQ(service.calls[1].summary, QStringLiteral("big.iso"));

    // The service answered with the id before it sends the click, and the
    // bus keeps a sender's messages in order.
    service.click(service.calls[1].id);
    ASSERT_TRUE(waitUntil([&] { return secondClicks == 1; }, 5000));
    // This id belongs to neither notification. The signal still arrives, and it must be ignored by
    // its id.
    service.click(service.calls[1].id + 100);  // another program's
    // There is no event to wait for when nothing should happen, so the event loop runs a while to
    // let a wrong call show itself.
    QTest::qWait(100);
    EXPECT_EQ(firstClicks, 0);
    EXPECT_EQ(secondClicks, 1);
}

// Covers two failures: a working bus on which nobody offers notifications, and an address whose
// socket does not exist. Neither may run the callback.
TEST_F(DesktopBusTest, WithoutANotificationServiceOrABusNothingIsShownAndNothingFails)
{
    int clicks = 0;
    DBusNotifications withoutService(bus.address());
    withoutService.notify(QStringLiteral("a.zip"), QStringLiteral("Загрузка завершена"), [&] { ++clicks; });
    DBusNotifications withoutBus(QStringLiteral("unix:path=") + QDir::tempPath() + QStringLiteral("/no-such-bus"));
    withoutBus.notify(QStringLiteral("a.zip"), QStringLiteral("Загрузка завершена"), [&] { ++clicks; });
    QTest::qWait(200);
    EXPECT_EQ(clicks, 0);
    // A service that comes later sees only what is shown from then on.
    FakeNotificationService service(bus.connect(QStringLiteral("late")));
    ASSERT_TRUE(service.registered());
    // The same object that found no service before must reach the one that has come since. The
    // callback is empty, which notify has to accept.
    withoutService.notify(QStringLiteral("b.zip"), QStringLiteral("Загрузка завершена"), {});
    ASSERT_TRUE(waitUntil([&] { return !service.calls.isEmpty(); }, 5000));
    // Exactly one call: the earlier a.zip was dropped and not queued for the service.
    EXPECT_EQ(service.calls.size(), 1);
    EXPECT_EQ(service.calls[0].summary, QStringLiteral("b.zip"));
}

// An empty file of that name in the folder; its path.
QString EmptyFile(const QTemporaryDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return path;
}

// What showInFolder answers, once it does.
std::optional<bool> shownInFolder(DesktopShell& shell, const QString& path)
{
    QObject context;
    std::optional<bool> shown;
    shell.showInFolder(path, &context, [&](bool answer) { shown = answer; });
    waitUntil([&] { return shown.has_value(); }, 10000);
    return shown;
}

TEST_F(DesktopBusTest, ShowInFolderAsksTheFileManagerForTheFile)
{
    FakeFileManager manager(bus.connect(QStringLiteral("files")));
    ASSERT_TRUE(manager.registered());
    QTemporaryDir folder;
    const QString path = EmptyFile(folder, QStringLiteral("мой отчёт #1.pdf"));
    DesktopShell shell(bus.address());
    EXPECT_EQ(shownInFolder(shell, path), std::optional<bool>(true));
    ASSERT_EQ(manager.shown.size(), 1);
    EXPECT_EQ(manager.shown[0], QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(QUrl(manager.shown[0].value(0)).toLocalFile(), path);
    // No such file: nothing is asked.
    EXPECT_EQ(shownInFolder(shell, folder.filePath(QStringLiteral("missing.pdf"))), std::optional<bool>(false));
    QTest::qWait(100);
    EXPECT_EQ(manager.shown.size(), 1);
}

// A bus that hangs keeps the window waiting for nothing: the click on it
// is answered at once, and the file is shown once the bus goes on.
TEST_F(DesktopBusTest, TheWindowAnswersAClickWhileTheBusHangs)
{
    FakeFileManager manager(bus.connect(QStringLiteral("files")));
    ASSERT_TRUE(manager.registered());
    QTemporaryDir folder;
    const QString path = EmptyFile(folder, QStringLiteral("a.pdf"));
    DesktopShell shell(bus.address());
    QPushButton window;
    window.show();
    int clicks = 0;
    QObject::connect(&window, &QPushButton::clicked, &window, [&] { ++clicks; });
    std::optional<bool> shown;

    bus.stop();
    QElapsedTimer clock;
    clock.start();
    shell.showInFolder(path, &window, [&](bool answer) { shown = answer; });
    PostClick(window);
    EXPECT_TRUE(waitUntil([&] { return clicks == 1; }, 1000));
    EXPECT_LT(clock.elapsed(), 50);
    EXPECT_FALSE(shown.has_value());
    bus.resume();
    ASSERT_TRUE(waitUntil([&] { return shown.has_value(); }, 10000));
    EXPECT_TRUE(*shown);
    EXPECT_EQ(manager.shown.size(), 1);
}

} // namespace
