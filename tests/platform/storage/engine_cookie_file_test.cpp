/*
 * Checks that EngineCookieFile reads cookies from an SQLite table laid out like the engine's, and
 * that it returns nothing for a file that is missing or holds other tables. Test databases are
 * written through SqliteDatabase in a temporary folder, and that object goes out of scope before
 * the file is read.
 */
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "platform/storage/engine_cookie_file.h"
#include "platform/storage/sqlite_database.h"

namespace {

// The columns of the engine's cookie table that are read, and some it has besides.
const char* const Schema =
    "CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL, top_frame_site_key TEXT NOT NULL,"
    " name TEXT NOT NULL, value TEXT NOT NULL, encrypted_value BLOB DEFAULT '', path TEXT NOT NULL,"
    " expires_utc INTEGER NOT NULL, is_secure INTEGER NOT NULL, is_httponly INTEGER NOT NULL,"
    " has_expires INTEGER NOT NULL DEFAULT 1, is_persistent INTEGER NOT NULL DEFAULT 1)";

TEST(EngineCookieFileTest, ReadsTheEnginesCookiesAsItStoresThemAndLeavesEncryptedOnesOut)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Cookies"));
    {
        SqliteDatabase database;
        ASSERT_TRUE(database.open(path, 100));
        ASSERT_TRUE(database.execute(Schema));
        // 13_400_000_000_000_000 µs after 1601 is 2025-08-18 14:13:20 UTC.
        ASSERT_TRUE(database.execute(
            "INSERT INTO cookies VALUES"
            " (1, '127.0.0.1', '', 'session', 's3cr3t', x'', '/', 0, 0, 1, 0, 0),"
            " (2, '.site.test', '', 'pref', 'ru', x'', '/docs', 13400000000000000, 1, 0, 1, 1),"
            " (3, 'site.test', '', 'locked', '', x'763130deadbeef', '/', 0, 0, 0, 0, 0)"));
    }
    const std::vector<QNetworkCookie> cookies = EngineCookieFile(path).read();
    // Stops the test here on a wrong count, as the lines below index both entries.
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].name(), "session");
    EXPECT_EQ(cookies[0].value(), "s3cr3t");
    EXPECT_EQ(cookies[0].domain(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(cookies[0].isSessionCookie());
    EXPECT_TRUE(cookies[0].isHttpOnly());
    // The leading dot is kept, as it marks a cookie that subdomains share.
    EXPECT_EQ(cookies[1].domain(), QStringLiteral(".site.test"));
    EXPECT_EQ(cookies[1].path(), QStringLiteral("/docs"));
    EXPECT_TRUE(cookies[1].isSecure());
    // In Unix time this is 13400000000 - 11644473600 = 1755526400 seconds.
    EXPECT_EQ(cookies[1].expirationDate(), QDateTime(QDate(2025, 8, 18), QTime(14, 13, 20), QTimeZone::utc()));
}

TEST(EngineCookieFileTest, AMissingOrForeignFileGivesNoCookiesAndIsNeitherMadeNorChanged)
{
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("Cookies"));
    EXPECT_TRUE(EngineCookieFile(missing).read().empty());
    // SQLite creates a missing database by default when it opens one, so reading has to avoid
    // that.
    EXPECT_FALSE(QFileInfo::exists(missing));

    const QString other = folder.filePath(QStringLiteral("other"));
    {
        SqliteDatabase database;
        ASSERT_TRUE(database.open(other, 100));
        ASSERT_TRUE(database.execute("CREATE TABLE t(x)"));
    }
    const QDateTime before = QFileInfo(other).lastModified();
    EXPECT_TRUE(EngineCookieFile(other).read().empty());
    EXPECT_EQ(QFileInfo(other).lastModified(), before);
    // Neither the missing file nor a journal beside the foreign one may have appeared.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"other"}));
}

} // namespace
