/*
 * Checks how a list of typed addresses is written to a key store and read back, and what happens
 * when the store fails. Writing lays the list out as numbered values under one key of the current
 * user, and reading turns them into a list again, so the tests look at the raw values as well as
 * at the result. Each test has a store of its own, and its reads depend on what it wrote before.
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
    // Counting from 1 makes the numbers agree: site1 is expected in url1.
    for (int i = 1; i <= count; ++i)
        addresses << QStringLiteral("http://site%1.test/").arg(i);
    return addresses;
}

TEST(TypedAddresses, AreKeptAsUrl1ToUrl25NewestFirst)
{
    FakeKeyStore keys;
    ASSERT_TRUE(TypedAddresses::write(keys, numbered(30)).isOk());
    QList<KeyStore::Value> values;
    ASSERT_TRUE(keys.values(Root::CurrentUser, Key, &values).isOk());
    // Thirty addresses went in, so the last five, site26 to site30, are dropped.
    ASSERT_EQ(values.size(), TypedAddresses::MaxCount);
    EXPECT_EQ(values.first().name, QStringLiteral("url1"));
    EXPECT_EQ(std::get<QString>(values.first().data), QStringLiteral("http://site1.test/"));
    QStringList read;
    ASSERT_TRUE(TypedAddresses::read(keys, &read).isOk());
    EXPECT_EQ(read, numbered(25));

    // A shorter list leaves no older values behind.
    ASSERT_TRUE(TypedAddresses::write(keys, numbered(2)).isOk());
    ASSERT_TRUE(TypedAddresses::read(keys, &read).isOk());
    EXPECT_EQ(read, numbered(2));
    ASSERT_TRUE(keys.values(Root::CurrentUser, Key, &values).isOk());
    EXPECT_EQ(values.size(), 2);
}

TEST(TypedAddresses, ReadingSkipsWhatIsNoTypedAddress)
{
    FakeKeyStore keys;
    // The list starts filled to show that reading replaces it, even when the key is missing.
    QStringList read{QStringLiteral("stale")};
    // No key yet: nothing was ever typed.
    ASSERT_TRUE(TypedAddresses::read(keys, &read).isOk());
    EXPECT_TRUE(read.isEmpty());

    // Of these seven values two survive: url2 is a number, url3 repeats url1, url4 is blank, url26
    // lies beyond the 25 places, and other has no number. URL6 counts, so case does not matter and
    // the gap at url5 does not end the reading.
    ASSERT_TRUE(keys.writeString(Root::CurrentUser, Key, QStringLiteral("url1"), QStringLiteral("http://a.test/")).isOk());
    ASSERT_TRUE(keys.writeValue(Root::CurrentUser, Key, QStringLiteral("url2"), quint32(7)).isOk());
    ASSERT_TRUE(keys.writeString(Root::CurrentUser, Key, QStringLiteral("url3"), QStringLiteral("http://a.test/")).isOk());
    ASSERT_TRUE(keys.writeString(Root::CurrentUser, Key, QStringLiteral("url4"), QStringLiteral("  ")).isOk());
    ASSERT_TRUE(keys.writeString(Root::CurrentUser, Key, QStringLiteral("URL6"), QStringLiteral("http://b.test/")).isOk());
    ASSERT_TRUE(keys.writeString(Root::CurrentUser, Key, QStringLiteral("url26"), QStringLiteral("http://c.test/")).isOk());
    ASSERT_TRUE(keys.writeString(Root::CurrentUser, Key, QStringLiteral("other"), QStringLiteral("http://d.test/")).isOk());
    ASSERT_TRUE(TypedAddresses::read(keys, &read).isOk());
    EXPECT_EQ(read, QStringList({"http://a.test/", "http://b.test/"}));
}

TEST(TypedAddresses, AFailingStoreIsReported)
{
    FakeKeyStore keys;
    keys.setFailWrites(true);
    // Reads still work here, so this failure comes from the writing.
    EXPECT_FALSE(TypedAddresses::write(keys, numbered(1)).isOk());
    keys.setFailReads(true);
    QStringList read;
    EXPECT_FALSE(TypedAddresses::read(keys, &read).isOk());
}

} // namespace
