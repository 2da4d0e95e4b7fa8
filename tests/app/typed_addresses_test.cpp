/*
 * Tests the list of typed addresses on a fake key store, where each address is a value named url1
 * to url25, newest first. The tests go through the limit and the shrinking of the list, the values
 * that reading passes over, and failures. The last two count calls: a TypedAddresses object
 * remembers what it last read or wrote and changes only the values that differ, until a failed
 * write makes it set them all.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "app/typed_addresses.h"
#include "support/fake_key_store.h"

namespace {

using Root = KeyStore::Root;
const QString Key = QStringLiteral("SOFTWARE\\Veltrane\\TypedURLs");

QStringList numbered(int count)
{
    QStringList addresses;
    for (int i = 1; i <= count; ++i)
        addresses << QStringLiteral("http://site%1.test/").arg(i);
    return addresses;
}

TEST(TypedAddresses, AreKeptAsUrl1ToUrl25NewestFirst)
{
    FakeKeyStore keys;
    TypedAddresses store(keys);
    // Thirty addresses go in and the write still succeeds; the last five are dropped without a
    // report.
    ASSERT_TRUE(store.write(numbered(30)).isOk());
    QList<KeyStore::Value> values;
    ASSERT_TRUE(keys.values(Root::CurrentUser, Key, &values).isOk());
    ASSERT_EQ(values.size(), TypedAddresses::MaxCount);
    EXPECT_EQ(values.first().name, QStringLiteral("url1"));
    EXPECT_EQ(std::get<QString>(values.first().data), QStringLiteral("http://site1.test/"));
    QStringList read;
    ASSERT_TRUE(store.read(&read).isOk());
    EXPECT_EQ(read, numbered(25));

    // A shorter list leaves no older values behind.
    ASSERT_TRUE(store.write(numbered(2)).isOk());
    ASSERT_TRUE(store.read(&read).isOk());
    // Without the deletion of url3 to url25 this would still return the older addresses.
    EXPECT_EQ(read, numbered(2));
    ASSERT_TRUE(keys.values(Root::CurrentUser, Key, &values).isOk());
    EXPECT_EQ(values.size(), 2);
}

TEST(TypedAddresses, ReadingSkipsWhatIsNoTypedAddress)
{
    FakeKeyStore keys;
    TypedAddresses store(keys);
    // The old content shows that read replaces the list rather than adding to it.
    QStringList read{QStringLiteral("stale")};
    // No key yet: nothing was ever typed.
    ASSERT_TRUE(store.read(&read).isOk());
    EXPECT_TRUE(read.isEmpty());

    // Of these seven values two are read: url2 is a number, url3 repeats the address of url1, url4
    // is blank, url26 lies past the limit and "other" is no place in the list. URL6 counts, as
    // names match in any case and the gap at url5 does not end the reading.
    ASSERT_TRUE(keys.writeString(Root::CurrentUser, Key, QStringLiteral("url1"), QStringLiteral("http://a.test/")).isOk());
    ASSERT_TRUE(keys.writeValue(Root::CurrentUser, Key, QStringLiteral("url2"), quint32(7)).isOk());
    ASSERT_TRUE(keys.writeString(Root::CurrentUser, Key, QStringLiteral("url3"), QStringLiteral("http://a.test/")).isOk());
    ASSERT_TRUE(keys.writeString(Root::CurrentUser, Key, QStringLiteral("url4"), QStringLiteral("  ")).isOk());
    ASSERT_TRUE(keys.writeString(Root::CurrentUser, Key, QStringLiteral("URL6"), QStringLiteral("http://b.test/")).isOk());
    ASSERT_TRUE(keys.writeString(Root::CurrentUser, Key, QStringLiteral("url26"), QStringLiteral("http://c.test/")).isOk());
    ASSERT_TRUE(keys.writeString(Root::CurrentUser, Key, QStringLiteral("other"), QStringLiteral("http://d.test/")).isOk());
    ASSERT_TRUE(store.read(&read).isOk());
    EXPECT_EQ(read, QStringList({"http://a.test/", "http://b.test/"}));
}

TEST(TypedAddresses, AFailingStoreIsReported)
{
    FakeKeyStore keys;
    TypedAddresses store(keys);
    keys.setFailWrites(true);
    EXPECT_FALSE(store.write(numbered(1)).isOk());
    keys.setFailReads(true);
    QStringList read;
    EXPECT_FALSE(store.read(&read).isOk());
}

// A key store that counts the calls that read or change values.
class CountingKeyStore : public FakeKeyStore {
public:
    // Each override records the call and passes it on, so the store behaves as the fake does and
    // the counts come on top.
    KeyStoreStatus values(Root root, const QString& path, QList<Value>* values) override
    {
        ++reads;
        return FakeKeyStore::values(root, path, values);
    }
    KeyStoreStatus readValue(Root root, const QString& path, const QString& name, Data* data) override
    {
        ++reads;
        return FakeKeyStore::readValue(root, path, name, data);
    }
    KeyStoreStatus writeValue(Root root, const QString& path, const QString& name, const Data& data) override
    {
        changed.append(QStringLiteral("write ") + name);
        return FakeKeyStore::writeValue(root, path, name, data);
    }
    KeyStoreStatus deleteValue(Root root, const QString& path, const QString& name) override
    {
        changed.append(QStringLiteral("delete ") + name);
        return FakeKeyStore::deleteValue(root, path, name);
    }
    int reads = 0;
    QStringList changed;
};

TEST(TypedAddresses, AreReadInOneCallAndWrittenOnlyWhereTheyChange)
{
    CountingKeyStore keys;
    ASSERT_TRUE(TypedAddresses(keys).write(numbered(3)).isOk());
    // A new object with no memory of the write before; its one read is what the later writes
    // compare with.
    TypedAddresses store(keys);
    QStringList read;
    keys.reads = 0;
    ASSERT_TRUE(store.read(&read).isOk());
    EXPECT_EQ(keys.reads, 1);
    EXPECT_EQ(read, numbered(3));

    // The second address typed again comes first: the third stays as it is.
    keys.changed.clear();
    // url1 becomes site2 and url2 becomes site1, while url3 keeps site3 and is left alone.
    ASSERT_TRUE(store.write({read[1], read[0], read[2]}).isOk());
    EXPECT_EQ(keys.changed, QStringList({"write url1", "write url2"}));
    // One more address: only the new place is written, nothing is deleted.
    keys.changed.clear();
    // Everything moves down one place: url2 was site1 and becomes site2, url3 was site3 and
    // becomes site1, and url4 is new with site3, so no place can be skipped.
    ASSERT_TRUE(store.write({QStringLiteral("http://new.test/"), read[1], read[0], read[2]}).isOk());
    EXPECT_EQ(keys.changed, QStringList({"write url1", "write url2", "write url3", "write url4"}));
    keys.changed.clear();
    ASSERT_TRUE(store.write({QStringLiteral("http://new.test/")}).isOk());
    EXPECT_EQ(keys.changed, QStringList({"delete url2", "delete url3", "delete url4"}));
    // The writes did not read the store again; they compared with what the object remembers.
    EXPECT_EQ(keys.reads, 1);
    ASSERT_TRUE(TypedAddresses(keys).read(&read).isOk());
    EXPECT_EQ(read, QStringList{"http://new.test/"});
}

TEST(TypedAddresses, AfterAFailedWriteTheNextOneSetsEveryValue)
{
    CountingKeyStore keys;
    TypedAddresses store(keys);
    QStringList read;
    ASSERT_TRUE(store.read(&read).isOk());
    // A value the list does not know of, and a store that fails midway.
    ASSERT_TRUE(keys.writeString(Root::CurrentUser, Key, QStringLiteral("url3"), QStringLiteral("http://x.test/")).isOk());
    keys.setFailWrites(true);
    EXPECT_FALSE(store.write(numbered(1)).isOk());
    keys.setFailWrites(false);
    keys.changed.clear();
    ASSERT_TRUE(store.write(numbered(1)).isOk());
    // One write of url1 and 24 deletions make 25 changes. They include url3, which came in behind
    // the object's back and would have stayed if only known differences were written.
    EXPECT_EQ(keys.changed.size(), TypedAddresses::MaxCount);
    ASSERT_TRUE(TypedAddresses(keys).read(&read).isOk());
    EXPECT_EQ(read, numbered(1));
}

} // namespace
