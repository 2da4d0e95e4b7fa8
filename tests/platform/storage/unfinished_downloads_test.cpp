// One suite that both stores of unfinished downloads pass, then what only the
// file store has: records across runs, two programs at once, files it cannot
// use, a private folder.
#include <memory>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/storage/sqlite_database.h"
#include "platform/storage/sqlite_statement.h"
#include "platform/storage/sqlite_unfinished_downloads.h"
#include "support/fake_unfinished_downloads.h"

namespace {

using Record = UnfinishedDownloads::Record;

// The same path and seed always give an equal record, so a test can build the expected record
// again instead of keeping it. Another seed changes the address, validator, size, device and
// inode, but not the referrer.
Record SomeRecord(const QString& path, int seed = 1)
{
    Record record;
    record.path = path;
    record.address = QStringLiteral("http://127.0.0.1:8080/files/%1.bin?v=%1").arg(seed);
    record.referrer = QStringLiteral("http://127.0.0.1:8080/page.html");
    record.validator = QStringLiteral("\"v%1-etag\"").arg(seed);
    record.expectedSize = 209715200 + quint64(seed);
    // Numbers past the signed range come back whole.
    record.device = 0xFFFFFFFFFFFFFF00ULL + quint64(seed);
    // With seed 1 this is 2^63 + 1. SQLite's integers are signed 64-bit, where the same bits read
    // as -9223372036854775807, so the store has to convert both ways without losing a bit.
    record.inode = 0x8000000000000000ULL + quint64(seed);
    return record;
}

// Keeps the order of the list, so comparing its result checks the order of the records as well as
// which ones are there.
QStringList PathsOf(const QList<Record>& records)
{
    QStringList paths;
    for (const Record& record : records)
        paths.append(record.path);
    return paths;
}

enum class StoreKind { Sqlite, Fake };

// Each test gets a new, empty store of the kind given by the parameter and sees it only through
// the UnfinishedDownloads interface.
class UnfinishedDownloadsContract : public testing::TestWithParam<StoreKind> {
protected:
    // The folder check is an ASSERT, which works in a void function such as SetUp() but not in a
    // constructor.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        if (GetParam() == StoreKind::Sqlite)
            m_store = std::make_unique<SqliteUnfinishedDownloads>(m_folder.filePath(QStringLiteral("downloads.db")));
        else
            m_store = std::make_unique<FakeUnfinishedDownloads>();
    }

    // Declared before the store, so it is destroyed after it: the database is closed before its
    // folder is deleted.
    QTemporaryDir m_folder;
    std::unique_ptr<UnfinishedDownloads> m_store;
};

TEST_P(UnfinishedDownloadsContract, ARecordComesBackWholeUntilItIsRemoved)
{
    const QString path = QStringLiteral("/home/юзер/Загрузки/отчёт (1).tar.gz");
    EXPECT_FALSE(m_store->find(path).has_value());
    const Record record = SomeRecord(path);
    ASSERT_TRUE(m_store->put(record));
    EXPECT_EQ(m_store->find(path), record);
    // A record with nothing but its path set must also count as found and come back equal, with
    // its unset fields unchanged.
    Record empty;
    empty.path = QStringLiteral("/tmp/a");
    ASSERT_TRUE(m_store->put(empty));
    EXPECT_EQ(m_store->find(empty.path), empty);
    m_store->remove(path);
    EXPECT_FALSE(m_store->find(path).has_value());
    EXPECT_EQ(PathsOf(m_store->all()), QStringList{empty.path});
    m_store->remove(path);  // nothing there: no harm
    EXPECT_EQ(PathsOf(m_store->all()), QStringList{empty.path});
}

TEST_P(UnfinishedDownloadsContract, PathsAreComparedExactly)
{
    ASSERT_TRUE(m_store->put(SomeRecord(QStringLiteral("/d/data.bin"))));
    // Each variant differs in one way: letter case, a trailing blank, a doubled slash, a missing
    // last letter, a missing leading slash. None may match, so paths are neither normalised nor
    // compared by prefix.
    for (const char* other : {"/d/Data.bin", "/d/data.bin ", "/d//data.bin", "/d/data.bi", "d/data.bin"})
        EXPECT_FALSE(m_store->find(QString::fromLatin1(other)).has_value()) << other;
}

TEST_P(UnfinishedDownloadsContract, AReplacedRecordKeepsItsPlace)
{
    for (const char* path : {"/d/a", "/d/b", "/d/c"})
        ASSERT_TRUE(m_store->put(SomeRecord(QString::fromLatin1(path))));
    // Seed 7 makes the record differ from the one stored under the same path, so the check of the
    // first record shows that the content was replaced while the place stayed.
    const Record changed = SomeRecord(QStringLiteral("/d/a"), 7);
    ASSERT_TRUE(m_store->put(changed));
    const QList<Record> all = m_store->all();
    EXPECT_EQ(PathsOf(all), (QStringList{"/d/a", "/d/b", "/d/c"}));
    // Calling first() on an empty list is not allowed, so the test stops here if nothing came
    // back.
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.first(), changed);
    // Removing gives up the place: put again, the same path goes to the end, unlike the
    // replacement above.
    m_store->remove(QStringLiteral("/d/a"));
    ASSERT_TRUE(m_store->put(SomeRecord(QStringLiteral("/d/a"))));
    EXPECT_EQ(PathsOf(m_store->all()), (QStringList{"/d/b", "/d/c", "/d/a"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, UnfinishedDownloadsContract, testing::Values(StoreKind::Sqlite, StoreKind::Fake),
                         [](const auto& info) { return info.param == StoreKind::Sqlite ? "Sqlite" : "Fake"; });

TEST(SqliteUnfinishedDownloads, TwoProgramsShareTheRecordsAndTheyOutliveBoth)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("downloads.db"));
    {
        // Both stores have the file open at the same time. Each must see what the other puts or
        // removes without being reopened, so neither may answer from a copy of its own.
        SqliteUnfinishedDownloads browser(path);
        SqliteUnfinishedDownloads tool(path);
        ASSERT_TRUE(browser.openError().isEmpty()) << browser.openError().toStdString();
        ASSERT_TRUE(tool.openError().isEmpty()) << tool.openError().toStdString();
        ASSERT_TRUE(browser.put(SomeRecord(QStringLiteral("/d/one"))));
        ASSERT_TRUE(tool.put(SomeRecord(QStringLiteral("/d/two"), 2)));
        EXPECT_EQ(tool.find(QStringLiteral("/d/one")), SomeRecord(QStringLiteral("/d/one")));
        tool.remove(QStringLiteral("/d/one"));
        EXPECT_FALSE(browser.find(QStringLiteral("/d/one")).has_value());
    }
    // Opened after both others are closed, so the one record left can only come from the file.
    SqliteUnfinishedDownloads later(path);
    EXPECT_EQ(later.all(), QList<Record>{SomeRecord(QStringLiteral("/d/two"), 2)});
}

TEST(SqliteUnfinishedDownloads, AFileItCannotUseHasNoRecordsAndKeepsNone)
{
    QTemporaryDir folder;
    const QString garbage = folder.filePath(QStringLiteral("garbage.db"));
    const QString plainFile = folder.filePath(QStringLiteral("plain"));
    const QString newer = folder.filePath(QStringLiteral("newer.db"));
    for (const QString& file : {garbage, plainFile}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(4096, 'x'));
    }
    {
        // A valid database whose format number is not one the store accepts. The block closes it
        // before the store under test opens the same file.
        SqliteDatabase database;
        ASSERT_TRUE(database.open(newer, 1000));
        ASSERT_TRUE(database.execute("PRAGMA user_version = 99"));
    }
    // The middle path needs a folder where a plain file already stands, so that folder cannot be
    // made.
    for (const QString& path : {garbage, plainFile + QStringLiteral("/inside/downloads.db"), newer}) {
        SCOPED_TRACE(path.toStdString());
        SqliteUnfinishedDownloads store(path);
        EXPECT_FALSE(store.openError().isEmpty());
        // Only put() reports the failure. The lookups answer as if there were no records, and
        // remove() returns nothing, so for it the test shows just that the call does not crash.
        EXPECT_FALSE(store.put(SomeRecord(QStringLiteral("/d/a"))));
        EXPECT_FALSE(store.find(QStringLiteral("/d/a")).has_value());
        EXPECT_TRUE(store.all().isEmpty());
        store.remove(QStringLiteral("/d/a"));
    }
    // Refusing a file must not change it: the garbage is compared byte for byte, and the database
    // from above must still carry its number 99.
    QFile kept(garbage);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(4096, 'x'));
    SqliteDatabase database;
    ASSERT_TRUE(database.open(newer, 1000));
    SqliteStatement version(database, "PRAGMA user_version");
    ASSERT_EQ(version.step(), SqliteStatement::Step::Row);
    EXPECT_EQ(version.columnInt(0), 99);
}

TEST(SqliteUnfinishedDownloads, AMissingFolderIsMadeForThisUserAlone)
{
    QTemporaryDir folder;
    // Neither of the two folder levels exists yet, so the store has to make both.
    const QString config = folder.filePath(QStringLiteral("config/veltrane"));
    SqliteUnfinishedDownloads store(config + QStringLiteral("/downloads.db"));
    ASSERT_TRUE(store.openError().isEmpty()) << store.openError().toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(config).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions. With a common umask of 022 a
    // folder made with default rights would be 0755, so 0700 has to be asked for.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(store.put(SomeRecord(QStringLiteral("/d/a"))));
}

} // namespace
