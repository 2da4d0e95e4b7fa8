// One suite that both stores of unfinished downloads pass, then what only the
// file store has: records across runs, two programs at once, files it cannot
// use, a private folder.
#include <functional>
#include <memory>
#include <utility>

#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/storage/sqlite_database.h"
#include "platform/storage/sqlite_statement.h"
#include "platform/storage/sqlite_unfinished_downloads.h"
#include "support/fake_unfinished_downloads.h"
#include "support/store_lock.h"

namespace {

using Record = UnfinishedDownloads::Record;

// Builds a record whose fields, apart from path and referrer, vary with the seed, so a stale or
// mixed-up record compares unequal. Keep seeds below 256: the device number starts 256 short of
// the 64-bit limit and would wrap to 0.
Record SomeRecord(const QString& path, int seed = 1)
{
    Record record;
    record.path = path;
    // Both %1 marks are replaced by the one argument: seed 2 gives "/files/2.bin?v=2".
    record.address = QStringLiteral("http://127.0.0.1:8080/files/%1.bin?v=%1").arg(seed);
    record.referrer = QStringLiteral("http://127.0.0.1:8080/page.html");
    record.validator = QStringLiteral("\"v%1-etag\"").arg(seed);
    record.expectedSize = 209715200 + quint64(seed);
    // Numbers past the signed range come back whole.
    record.device = 0xFFFFFFFFFFFFFF00ULL + quint64(seed);
    // This is 2^63 plus the seed, beyond what SQLite's signed 64-bit integer can hold as a
    // positive number. The store must therefore bring the same bits back, not merely a similar
    // value.
    record.inode = 0x8000000000000000ULL + quint64(seed);
    record.ranges = QStringLiteral("0-1048575,4194304-%1").arg(5242879 + seed);
    return record;
}

// Keeps the order of the list it is given, so tests can compare the order of records as well as
// their presence.
QStringList PathsOf(const QList<Record>& records)
{
    QStringList paths;
    for (const Record& record : records)
        paths.append(record.path);
    return paths;
}

enum class StoreKind { Sqlite, Fake };

// Gives each test a fresh, empty store of the kind under test, reached only through the common
// interface.
class UnfinishedDownloadsContract : public testing::TestWithParam<StoreKind> {
protected:
    // Has to run before the test body because the body uses m_store unchecked. A failed ASSERT
    // here makes googletest skip the body.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        if (GetParam() == StoreKind::Sqlite)
            m_store = std::make_unique<SqliteUnfinishedDownloads>(m_folder.filePath(QStringLiteral("downloads.db")));
        else
            m_store = std::make_unique<FakeUnfinishedDownloads>();
    }

    // Declared before the store so that it is destroyed after it: the database is closed before
    // its folder is deleted.
    QTemporaryDir m_folder;
    std::unique_ptr<UnfinishedDownloads> m_store;
};

TEST_P(UnfinishedDownloadsContract, ARecordComesBackWholeUntilItIsRemoved)
{
    // Cyrillic letters, a blank and brackets in the path must neither break the lookup nor change
    // on the way back.
    const QString path = QStringLiteral("/home/юзер/Загрузки/отчёт (1).tar.gz");
    EXPECT_FALSE(m_store->find(path).has_value());
    const Record record = SomeRecord(path);
    ASSERT_TRUE(m_store->put(record));
    EXPECT_EQ(m_store->find(path), record);
    // Only the path is set here. Unset texts and numbers must be stored and come back equal to the
    // original, not be refused.
    Record empty;
    empty.path = QStringLiteral("/tmp/a");
    ASSERT_TRUE(m_store->put(empty));
    EXPECT_EQ(m_store->find(empty.path), empty);
    EXPECT_TRUE(m_store->remove(path));
    EXPECT_FALSE(m_store->find(path).has_value());
    // The lookup just before found nothing, and that is an answer, not an error, so lastError()
    // stays empty.
    EXPECT_TRUE(m_store->lastError().isEmpty());
    EXPECT_EQ(PathsOf(m_store->all()), QStringList{empty.path});
    EXPECT_TRUE(m_store->remove(path));  // nothing there: no harm
    EXPECT_EQ(PathsOf(m_store->all()), QStringList{empty.path});
}

// Paths are keys, not names to be tidied. Letter case, a trailing blank, a doubled slash, a
// missing last letter and a missing leading slash each make a different key.
TEST_P(UnfinishedDownloadsContract, PathsAreComparedExactly)
{
    ASSERT_TRUE(m_store->put(SomeRecord(QStringLiteral("/d/data.bin"))));
    for (const char* other : {"/d/Data.bin", "/d/data.bin ", "/d//data.bin", "/d/data.bi", "d/data.bin"})
        EXPECT_FALSE(m_store->find(QString::fromLatin1(other)).has_value()) << other;
}

// The order of all() is the order of first insertion. Replacing a record keeps its position, but
// removing it and putting it again moves it to the end: a, b, c becomes b, c, a.
TEST_P(UnfinishedDownloadsContract, AReplacedRecordKeepsItsPlace)
{
    for (const char* path : {"/d/a", "/d/b", "/d/c"})
        ASSERT_TRUE(m_store->put(SomeRecord(QString::fromLatin1(path))));
    // Seed 7 changes the other fields under the same path, so the check on the first record shows
    // that the content was replaced and not just left in place.
    const Record changed = SomeRecord(QStringLiteral("/d/a"), 7);
    ASSERT_TRUE(m_store->put(changed));
    const QList<Record> all = m_store->all();
    EXPECT_EQ(PathsOf(all), (QStringList{"/d/a", "/d/b", "/d/c"}));
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.first(), changed);
    ASSERT_TRUE(m_store->remove(QStringLiteral("/d/a")));
    ASSERT_TRUE(m_store->put(SomeRecord(QStringLiteral("/d/a"))));
    EXPECT_EQ(PathsOf(m_store->all()), (QStringList{"/d/b", "/d/c", "/d/a"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, UnfinishedDownloadsContract, testing::Values(StoreKind::Sqlite, StoreKind::Fake),
                         [](const auto& info) { return info.param == StoreKind::Sqlite ? "Sqlite" : "Fake"; });

// Two connections to one file stand in for two programs. Each must see the other's changes without
// reopening, and the records must remain when both are closed.
TEST(SqliteUnfinishedDownloads, TwoProgramsShareTheRecordsAndTheyOutliveBoth)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("downloads.db"));
    {
        SqliteUnfinishedDownloads browser(path);
        SqliteUnfinishedDownloads tool(path);
        ASSERT_TRUE(browser.openError().isEmpty()) << browser.openError().toStdString();
        ASSERT_TRUE(tool.openError().isEmpty()) << tool.openError().toStdString();
        ASSERT_TRUE(browser.put(SomeRecord(QStringLiteral("/d/one"))));
        ASSERT_TRUE(tool.put(SomeRecord(QStringLiteral("/d/two"), 2)));
        EXPECT_EQ(tool.find(QStringLiteral("/d/one")), SomeRecord(QStringLiteral("/d/one")));
        ASSERT_TRUE(tool.remove(QStringLiteral("/d/one")));
        // The browser object wrote this record and the tool object removed it, so an answer from a
        // private copy would fail here.
        EXPECT_FALSE(browser.find(QStringLiteral("/d/one")).has_value());
    }
    // Opened after both others are closed, so the one remaining record can come only from the
    // file.
    SqliteUnfinishedDownloads later(path);
    EXPECT_EQ(later.all(), QList<Record>{SomeRecord(QStringLiteral("/d/two"), 2)});
}

// Builds a version 1 file by hand, opens it with the store, and checks that the upgrade to version
// 2 keeps the old row and accepts new ones.
TEST(SqliteUnfinishedDownloads, AVersionOneStoreGainsTheRangesAndKeepsItsRecords)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("downloads.db"));
    {
        SqliteDatabase database;
        ASSERT_TRUE(database.open(path, 1000));
        ASSERT_TRUE(database.execute("PRAGMA journal_mode=WAL"));
        // The old table has seven columns and none for the ranges. It is spelled out here so that
        // the test does not depend on the statements the store uses now.
        ASSERT_TRUE(database.execute("CREATE TABLE unfinished(path TEXT PRIMARY KEY, address TEXT NOT NULL,"
                                     " referrer TEXT NOT NULL, validator TEXT NOT NULL,"
                                     " expected_size INTEGER NOT NULL, device INTEGER NOT NULL,"
                                     " inode INTEGER NOT NULL)"));
        ASSERT_TRUE(database.execute("INSERT INTO unfinished VALUES('/d/old', 'http://127.0.0.1:8080/old.bin', '',"
                                     " '\"old\"', 8388608, 2049, 131077)"));
        // The version number is what marks this as an old store. Without it the file would carry
        // 0, SQLite's value for a database that was never given one.
        ASSERT_TRUE(database.execute("PRAGMA user_version = 1"));
    }
    // The expected form of the old row. Its ranges stay unset, so the upgrade must fill the new
    // column with a value that reads back as empty.
    Record old;
    old.path = QStringLiteral("/d/old");
    old.address = QStringLiteral("http://127.0.0.1:8080/old.bin");
    old.validator = QStringLiteral("\"old\"");
    old.expectedSize = 8388608;
    old.device = 2049;
    old.inode = 131077;
    {
        SqliteUnfinishedDownloads store(path);
        ASSERT_TRUE(store.openError().isEmpty()) << store.openError().toStdString();
        // An upgrade is not worth a message, unlike a store that had to be moved aside.
        EXPECT_TRUE(store.notice().isEmpty());
        EXPECT_EQ(store.all(), QList<Record>{old});
        ASSERT_TRUE(store.put(SomeRecord(QStringLiteral("/d/new"))));
    }
    SqliteUnfinishedDownloads later(path);
    // The upgraded row comes first and the new one after it, so the order survives the upgrade and
    // another reopening.
    EXPECT_EQ(later.all(), (QList<Record>{old, SomeRecord(QStringLiteral("/d/new"))}));
    SqliteDatabase database;
    ASSERT_TRUE(database.open(path, 1000));
    SqliteStatement version(database, "PRAGMA user_version");
    ASSERT_EQ(version.step(), SqliteStatement::Step::Row);
    // Read through a separate connection to prove that the new version number was written to the
    // file, which keeps the upgrade from being tried again.
    EXPECT_EQ(version.columnInt(0), 2);
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("downloads.db.corrupt-*")}, QDir::AllEntries).size(), 0);
}

// Three stores that must be refused without being changed: one whose parent is a plain file, one
// of version 99 and one of version 3. The operations fail with an error text, and the files are
// compared afterwards.
TEST(SqliteUnfinishedDownloads, AStoreOfAnotherFormatOrOutOfReachIsLeftAsItIsAndEveryOperationFails)
{
    QTemporaryDir folder;
    const QString plainFile = folder.filePath(QStringLiteral("plain"));
    const QString newer = folder.filePath(QStringLiteral("newer.db"));
    const QString next = folder.filePath(QStringLiteral("next.db"));
    {
        QFile out(plainFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(4096, 'x'));
    }
    {
        SqliteDatabase database;
        ASSERT_TRUE(database.open(newer, 1000));
        ASSERT_TRUE(database.execute("PRAGMA user_version = 99"));
    }
    {
        // The next version, with a table this program does not know.
        SqliteDatabase database;
        ASSERT_TRUE(database.open(next, 1000));
        // The table has the name the store uses but other columns, so a store that ignored the
        // version would run into it.
        ASSERT_TRUE(database.execute("CREATE TABLE unfinished(path TEXT PRIMARY KEY, pieces BLOB)"));
        ASSERT_TRUE(database.execute("PRAGMA user_version = 3"));
    }
    for (const QString& path : {plainFile + QStringLiteral("/inside/downloads.db"), newer, next}) {
        SCOPED_TRACE(path.toStdString());
        SqliteUnfinishedDownloads store(path);
        EXPECT_FALSE(store.openError().isEmpty());
        // Nothing was moved aside. That is kept for damaged files, and a newer format is not
        // damage.
        EXPECT_TRUE(store.notice().isEmpty());
        EXPECT_FALSE(store.put(SomeRecord(QStringLiteral("/d/a"))));
        EXPECT_FALSE(store.find(QStringLiteral("/d/a")).has_value());
        // The text is checked after a failed find(), because an empty result alone could also mean
        // that there is no such record.
        EXPECT_TRUE(store.lastError().startsWith(QStringLiteral("Запись незавершённых загрузок недоступна: ")))
            << store.lastError().toStdString();
        EXPECT_TRUE(store.all().isEmpty());
        EXPECT_FALSE(store.remove(QStringLiteral("/d/a")));
    }
    // The exact list of files shows that nothing was renamed and that no journal or other side
    // file was left behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name), (QStringList{"newer.db", "next.db", "plain"}));
    for (const auto& [path, expected] : {std::pair{newer, 99}, std::pair{next, 3}}) {
        SqliteDatabase database;
        ASSERT_TRUE(database.open(path, 1000));
        SqliteStatement version(database, "PRAGMA user_version");
        ASSERT_EQ(version.step(), SqliteStatement::Step::Row);
        EXPECT_EQ(version.columnInt(0), expected);
        // Counts the columns of the table: 2 in the version 3 file, path and pieces, and 0 in the
        // version 99 file, which has no such table. A store that created or altered the table
        // would change one of these numbers.
        SqliteStatement columns(database, "SELECT count(*) FROM pragma_table_info('unfinished')");
        ASSERT_EQ(columns.step(), SqliteStatement::Step::Row);
        EXPECT_EQ(columns.columnInt(0), expected == 3 ? 2 : 0);
    }
}

// Each case spoils the path in its own way. The first opening must then move the bad item aside,
// name it in the notice and start empty; the second must find a good store and leave it alone.
TEST(SqliteUnfinishedDownloads, ACorruptStoreOrAFolderInItsPlaceIsMovedAsideOnceAndANewOneMade)
{
    const struct {
        const char* name;
        // Runs before the store is opened and receives the database path. An ASSERT inside it ends
        // only this function, though the failure is still recorded.
        std::function<void(const QString& path)> damage;
    } cases[] = {
        {"not a database",
         [](const QString& path) {
             QFile out(path);
             ASSERT_TRUE(out.open(QIODevice::WriteOnly));
             out.write(QByteArray(4096, 'x'));
         }},
        {"damaged pages",
         [](const QString& path) {
             {
                 // The inner block closes the store before the file is overwritten. 200 records
                 // make the file large enough that pages remain beyond the part kept below.
                 SqliteUnfinishedDownloads store(path);
                 for (int i = 0; i < 200; ++i)
                     ASSERT_TRUE(store.put(SomeRecord(QStringLiteral("/d/%1").arg(i), i)));
             }
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_GT(file.size(), 8192);
             // The first 4096 bytes stay, so the file still begins with a valid SQLite header and
             // the damage shows only when later pages are read. In a file of 40960 bytes the last
             // 36864 are overwritten.
             file.seek(4096);
             file.write(QByteArray(file.size() - 4096, '\xff'));
         }},
        {"a folder in its place", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/x"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("downloads.db"));
        c.damage(path);
        {
            SqliteUnfinishedDownloads store(path);
            ASSERT_TRUE(store.openError().isEmpty()) << store.openError().toStdString();
            const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("downloads.db.corrupt-*")},
                                                                    QDir::AllEntries);
            // Exactly one item may be moved aside, and the notice must contain its actual name so
            // that the user can find it.
            ASSERT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();
            EXPECT_TRUE(store.notice().contains(aside.first())) << store.notice().toStdString();
            EXPECT_TRUE(store.all().isEmpty());
            EXPECT_TRUE(store.put(SomeRecord(QStringLiteral("/d/new"))));
        }
        // A good store is never moved again.
        SqliteUnfinishedDownloads again(path);
        EXPECT_TRUE(again.notice().isEmpty());
        EXPECT_EQ(PathsOf(again.all()), QStringList{QStringLiteral("/d/new")});
        EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("downloads.db.corrupt-*")}, QDir::AllEntries).size(), 1);
    }
}

// Holds a lock on the file and checks that operations give up in time with the busy message. The
// limit is for a whole operation, so several waits inside one must share it.
TEST(SqliteUnfinishedDownloads, ABusyStoreIsWaitedForAtMostItsLimitInAllThenSaysSo)
{
    constexpr int LimitMs = 700;
    const QString busy = QStringLiteral("Запись незавершённых загрузок занята другой программой.");
    // Returns the elapsed milliseconds. The checks allow twice the limit, 1400 for a limit of 700,
    // which leaves room for a slow machine but not for two full waits in a row.
    const auto took = [](const std::function<void()>& operation) {
        QElapsedTimer timer;
        timer.start();
        operation();
        return timer.elapsed();
    };
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive holder" : "writer");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("downloads.db"));
        auto store = std::make_unique<SqliteUnfinishedDownloads>(path, LimitMs);
        ASSERT_TRUE(store->put(SomeRecord(QStringLiteral("/d/a"))));
        // An exclusive holder gets its lock only while nobody else has the file open.
        if (exclusive)
            store.reset();
        StoreLock lock(path, exclusive, 4000);
        if (store) {
            // Another program's open write does not block reading; only put() and remove() have to
            // wait and then fail.
            EXPECT_EQ(store->find(QStringLiteral("/d/a")), SomeRecord(QStringLiteral("/d/a")));
            EXPECT_TRUE(store->lastError().isEmpty());
            EXPECT_LT(took([&] { EXPECT_FALSE(store->put(SomeRecord(QStringLiteral("/d/b")))); }), 2 * LimitMs);
            EXPECT_EQ(store->lastError(), busy);
            EXPECT_LT(took([&] { EXPECT_FALSE(store->remove(QStringLiteral("/d/a"))); }), 2 * LimitMs);
            EXPECT_EQ(store->lastError(), busy);
        }
        // Opening takes several statements, each of which could wait the whole
        // limit; a store that could not be opened cannot say what it holds.
        EXPECT_LT(took([&] {
            SqliteUnfinishedDownloads later(path, LimitMs);
            // Opening fails under both kinds of lock, even the plain writer's that still lets an
            // open store read.
            EXPECT_FALSE(later.openError().isEmpty());
            // A busy store must not be taken for a damaged one: moving it aside would pull the
            // file from under the program using it.
            EXPECT_TRUE(later.notice().isEmpty());
            EXPECT_FALSE(later.find(QStringLiteral("/d/a")).has_value());
            EXPECT_EQ(later.lastError(), busy);
        }), 2 * LimitMs);
    }
}

// The path has two missing levels, and the store has to create them before it can open the file.
TEST(SqliteUnfinishedDownloads, AMissingFolderIsMadeForThisUserAlone)
{
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("config/veltrane"));
    SqliteUnfinishedDownloads store(config + QStringLiteral("/downloads.db"));
    ASSERT_TRUE(store.openError().isEmpty()) << store.openError().toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(config).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions. 0700 means the owner alone may
    // list or enter the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(store.put(SomeRecord(QStringLiteral("/d/a"))));
}

} // namespace
