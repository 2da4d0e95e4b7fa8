// A download continued after a restart of the browser carries the cookies
// the engine reloaded from its own file, which it never notifies.
#include <csignal>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/main_window.h"
#include "downloads/binding.h"
#include "downloads/download_form.h"
#include "platform/engine/web_engine_view_factory.h"
#include "platform/storage/engine_cookie_file.h"
#include "support/download_harness.h"
#include "support/fake_platform.h"
#include "support/fault_server.h"
#include "support/local_http_server.h"
#include "support/wait_until.h"

namespace {

// The test has two halves over one home folder. A browser process collects the cookie from /login
// and exits, then an App in this process continues a partial download over the same engine folder.
// The file server answers 403 without the cookie, so a finished file shows that the cookie came
// back from disk.
TEST(ContinuedDownloadEngineTest, ContinuingAfterARestartSendsTheSessionCookieTheEngineReloadedAndCompletesTheFile)
{
    // 3 MiB + 17 is 3145745 bytes. With 1 MiB already on disk, 2097169 bytes are left to fetch,
    // and the odd tail keeps the size off any round block boundary.
    const QByteArray content = Pattern(3 * 1024 * 1024 + 17, 23);
    FaultServer files;
    files.on("/files/big.bin", [&](const FaultServer::Request& r) {
        if (!r.header("Cookie").value_or("").contains("session=s3cr3t"))
            return FaultServer::status(403, "Forbidden", "log in first");
        return FaultServer::versioned(content, 1, FaultServer::Validator::StrongETag, r);
    });
    LocalHttpServer site;
    site.on("/login", [](const httplib::Request&, httplib::Response& response) {
        // Without Expires or Max-Age this is a session cookie. Path=/ makes it apply to
        // /files/big.bin as well, although /login sets it.
        response.set_header("Set-Cookie", "session=s3cr3t; Path=/");
        response.set_content("<html><head><title>login</title></head><body>in</body></html>", "text/html");
    });

    // The last run: the real browser logs in on its start page and ends cleanly.
    QTemporaryDir home;
    QTemporaryDir xdg;
    QTemporaryDir runtime;
    {
        // The inner block closes the file, and so flushes it, before the browser process starts
        // and reads it.
        QFile settings(home.filePath(QStringLiteral("Settings.ini")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // The text is UTF-8 with a byte order mark. The last hex escape ends at the bracket
        // because that is no hex digit; a letter from A to F there would become part of the
        // escape.
        settings.write("\xEF\xBB\xBF[Settings]\r\nActionOnStart=Запуск с домашней страницы\r\nHomePage="
                       + site.url(QStringLiteral("/login")).toUtf8() + "\r\n");
    }
    QProcess browser;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELTRANE_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // These folders are redirected too, so the child process does not mix its data with that of
    // the user who runs the test.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(name), xdg.path() + u'/' + QString::fromLatin1(name));
    browser.setProcessEnvironment(environment);
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.start(qEnvironmentVariable("VELTRANE_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/veltrane"), {});
    ASSERT_TRUE(site.waitForRequest("/login", 30000).has_value());
    // The request having arrived does not mean that the engine has taken in the reply and its
    // cookie, so the browser gets some time before it is told to end.
    QTest::qWait(1500);
    ::kill(pid_t(browser.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return browser.state() == QProcess::NotRunning; }, 30000));
    // QProcess reports a process killed by a signal as CrashExit, so this holds only if the
    // browser handles SIGTERM and leaves by itself.
    ASSERT_EQ(browser.exitStatus(), QProcess::NormalExit);

    // This run: a new engine profile over the same folder, as after a restart.
    WebEngineViewFactory views(home.filePath(QStringLiteral("Engine")), home.filePath(QStringLiteral("Cache")));
    const EngineCookieFile stored(views.cookieFilePath());
    // The callback reads the cookie file whenever it is called, instead of handing out a copy made
    // here.
    views.setStoredCookies([&stored] { return stored.read(); });
    FakePlatform fake;
    Platform platform = fake.with({.views = &views});

    // What the last run had written of the file, and its record.
    const QString folder = home.filePath(QStringLiteral("saved"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/big.bin");
    const QByteArray part = content.left(1024 * 1024);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(part);
    }
    // The record below carries the device and inode number, so they are taken after the part is
    // written. Creating the file anew afterwards could change the inode.
    struct stat facts {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &facts), 0);
    const QString address = QString::fromLatin1(files.url("/files/big.bin"));
    // The validator is that of version 1, the version the server hands out, and the size is that
    // of the whole content, not of the part on disk.
    ASSERT_TRUE(fake.unfinished.put({path, address, site.url(QStringLiteral("/login")),
                                     QString::fromLatin1(FaultServer::validatorOf(1, FaultServer::Validator::StrongETag)),
                                     quint64(content.size()), quint64(facts.st_dev), quint64(facts.st_ino), QString()}));

    AppPaths paths;
    paths.home = home.path();
    // This run starts with an empty tab instead of the home page, so it does not visit /login and
    // cannot get a fresh cookie there.
    fake.inis.seed(paths.settingsIni(), {{"Settings", "ActionOnStart", "Создать пустую вкладку"}});
    auto app = std::make_unique<App>(platform, paths, QStringList{QStringLiteral("veltrane")});
    app->show();
    TDownloadForm& downloads = app->downloadForm();
    downloads.chkAutoClose->setChecked(false);
    app->mainWindow().Downloads1->trigger();
    ASSERT_EQ(downloads.lvDownloads->topLevelItemCount(), 1);
    ASSERT_EQ(downloads.lvDownloads->topLevelItem(0)->text(1), QStringLiteral("Прервано"));
    QTreeWidgetItem* row = downloads.lvDownloads->topLevelItem(0);
    bool handled = false;
    // The popup handler is called directly with the centre of the row, and the menu item's handler
    // likewise below, so no mouse events are needed.
    downloads.lvDownloadsContextPopup(downloads.lvDownloads->visualItemRect(row).center(), handled);
    ASSERT_TRUE(downloads.pmUnfinishedItem->isVisible());
    downloads.pmUnfinishedItem->hide();
    downloads.miContinueClick();

    // The row may have no binding yet, hence the null check. State 3 is the end of a successful
    // download; a failed one ends in 4 and would let the wait run out, printing the row's text.
    ASSERT_TRUE(waitUntil([&] {
        TBSCB* binding = downloads.rowBinding(0);
        return binding && binding->State == 3;
    }, 20000)) << downloads.lvDownloads->topLevelItem(0)->text(1).toStdString();
    QFile done(path);
    ASSERT_TRUE(done.open(QIODevice::ReadOnly));
    // The hash covers the old part and the fetched rest together, so bytes joined at a wrong
    // offset would show here.
    EXPECT_EQ(Sha256(done.readAll()), Sha256(content));
    const FaultServer::Request last = files.requests().last();
    EXPECT_TRUE(last.header("Cookie").value_or("").contains("session=s3cr3t"));
    // The part is 1048576 bytes long, so the expected header is bytes=1048576- with an open end.
    EXPECT_EQ(last.header("Range"), "bytes=" + QByteArray::number(part.size()) + '-');
    app.reset();
}

} // namespace
