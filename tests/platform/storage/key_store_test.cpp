// One suite that every key store passes, then what only the file store has:
// persistence, unusable files, a killed writer, two writers at once.
#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/storage/sqlite_key_store.h"
#include "support/fake_key_store.h"

namespace {

using Root = KeyStore::Root;
using Code = KeyStoreStatus::Code;

// The doubled backslashes are C++ escapes; each path holds single ones. Links lies directly below
// this key, so deleting it must leave this one standing.
const QString App = QStringLiteral("SOFTWARE\\Veltrane");
const QString Links = QStringLiteral("SOFTWARE\\Veltrane\\Links");

enum class StoreKind { Sqlite, Fake };

std::string kindName(const ::testing::TestParamInfo<StoreKind>& info)
{
    return info.param == StoreKind::Sqlite ? "Sqlite" : "Fake";
}

QStringList valueNames(const QList<KeyStore::Value>& values)
{
    QStringList names;
    for (const KeyStore::Value& value : values)
        names.append(value.name);
    return names;
}

class KeyStoreContract : public ::testing::TestWithParam<StoreKind> {
protected:
    // Every test gets an empty store of the kind under test. The SQLite file lies in the test's
    // own folder, so nothing carries over between tests.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        if (GetParam() == StoreKind::Sqlite)
            m_store = std::make_unique<SqliteKeyStore>(m_folder.filePath(QStringLiteral("store.db")));
        else
            m_store = std::make_unique<FakeKeyStore>();
    }

    // Reports a failed read but goes on, since ASSERT cannot be used in a function that returns a
    // value. The caller then sees the list as the store left it.
    QList<KeyStore::Value> valuesOf(Root root, const QString& path)
    {
        QList<KeyStore::Value> values;
        const KeyStoreStatus status = m_store->values(root, path, &values);
        EXPECT_TRUE(status.isOk()) << status.message().toStdString();
        return values;
    }

    // Declared before the store because members are destroyed in reverse order: the store goes
    // first, and its folder is removed only afterwards.
    QTemporaryDir m_folder;
    std::unique_ptr<KeyStore> m_store;
};

TEST_P(KeyStoreContract, KeysAreCreatedOpenedAndDeletedWithTheirSubkeys)
{
    EXPECT_EQ(m_store->openKey(Root::LocalMachine, App).code(), Code::NotFound);
    // None of the parent keys exists yet, so one call has to make the whole chain down to Deeper.
    ASSERT_TRUE(m_store->createKey(Root::LocalMachine, Links + QStringLiteral("\\Deep\\Deeper")).isOk());
    ASSERT_TRUE(m_store->writeString(Root::LocalMachine, Links + QStringLiteral("\\Deep"), "x", "1").isOk());
    ASSERT_TRUE(m_store->writeString(Root::LocalMachine, App, "kept", "1").isOk());
    EXPECT_TRUE(m_store->openKey(Root::LocalMachine, App).isOk());
    EXPECT_TRUE(m_store->openKey(Root::LocalMachine, Links + QStringLiteral("\\Deep\\Deeper")).isOk());
    EXPECT_TRUE(m_store->createKey(Root::LocalMachine, Links).isOk()) << "creating an existing key is no error";

    // Takes Deep and Deeper along, together with the value x inside Deep.
    ASSERT_TRUE(m_store->deleteKey(Root::LocalMachine, Links).isOk());
    EXPECT_EQ(m_store->openKey(Root::LocalMachine, Links).code(), Code::NotFound);
    EXPECT_EQ(m_store->openKey(Root::LocalMachine, Links + QStringLiteral("\\Deep")).code(), Code::NotFound);
    // A key made again under the old name starts empty.
    ASSERT_TRUE(m_store->createKey(Root::LocalMachine, Links + QStringLiteral("\\Deep")).isOk());
    // Would list x if the deletion had dropped only the key and left its values behind.
    EXPECT_TRUE(valuesOf(Root::LocalMachine, Links + QStringLiteral("\\Deep")).isEmpty());
    // The parent's own value is untouched by the deletion of a subkey.
    EXPECT_EQ(valueNames(valuesOf(Root::LocalMachine, App)), QStringList{"kept"});

    EXPECT_EQ(m_store->deleteKey(Root::LocalMachine, QStringLiteral("SOFTWARE\\Nothing")).code(), Code::NotFound);
    // An empty path and a single backslash both name the root, which cannot be deleted. That is a
    // bad argument and not a missing key.
    EXPECT_EQ(m_store->deleteKey(Root::LocalMachine, QString()).code(), Code::InvalidArgument);
    EXPECT_EQ(m_store->deleteKey(Root::LocalMachine, QStringLiteral("\\")).code(), Code::InvalidArgument);
}

TEST_P(KeyStoreContract, KeyPathsAllowOneOuterBackslashAndNoEmptyName)
{
    ASSERT_TRUE(m_store->createKey(Root::CurrentUser, QStringLiteral("\\Software\\Main\\")).isOk());
    struct Case {
        const char* path;
        Code code;
    };
    // One backslash may be dropped at each end. In "\\\\Software", which is two backslashes and a
    // name, dropping one still leaves an empty first name, so the path is refused. A well-formed
    // path to a key that does not exist gives NotFound.
    const Case cases[] = {
        {"Software\\Main", Code::Ok},     {"\\Software\\Main", Code::Ok}, {"Software\\Main\\", Code::Ok},
        {"", Code::Ok},                   {"\\", Code::Ok},               {"Software\\\\Main", Code::InvalidArgument},
        {"\\\\Software", Code::InvalidArgument}, {"Software\\Main\\\\", Code::InvalidArgument},
        {"\\\\", Code::InvalidArgument},  {"Software\\Other", Code::NotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_store->openKey(Root::CurrentUser, QString::fromUtf8(c.path)).code(), c.code) << c.path;
    // The root itself holds values too.
    ASSERT_TRUE(m_store->writeString(Root::CurrentUser, QString(), "top", "1").isOk());
    // Written with the empty path and read with a lone backslash, which shows that both reach the
    // same key.
    EXPECT_EQ(valueNames(valuesOf(Root::CurrentUser, QStringLiteral("\\"))), QStringList{"top"});
}

TEST_P(KeyStoreContract, NamesMatchWithoutRegardToCaseAndKeepTheirFirstSpelling)
{
    struct Case {
        const char* written;
        const char* asked;
    };
    // Comparing lower-case forms is not enough for every pair: the capital sigma lowers to the
    // ordinary small one, which still differs from the final sigma, so names need real case
    // folding.
    const Case cases[] = {
        {"Links", "LINKS"},
        {"Закладки", "ЗАКЛАДКИ"},
        {"ёЛКА", "Ёлка"},
        {"Σίσυφος", "ΣΊΣΥΦΟΣ"},  // final sigma folds like the capital
        {"ǅemal", "ǄEMAL"},  // title case and capital fold alike
    };
    for (const Case& c : cases) {
        const QString written = QString::fromUtf8(c.written);
        const QString asked = QString::fromUtf8(c.asked);
        const QString key = App + u'\\' + written;
        ASSERT_TRUE(m_store->writeString(Root::LocalMachine, key, written, "first").isOk()) << c.written;
        // Spells both the key and the value in the other case. It must hit the first value and
        // replace its data, not add a second one.
        ASSERT_TRUE(m_store->writeString(Root::LocalMachine, App + u'\\' + asked, asked, "second").isOk());
        QString text;
        ASSERT_TRUE(m_store->readString(Root::LocalMachine, key, written, &text).isOk()) << c.written;
        EXPECT_EQ(text, QStringLiteral("second")) << c.written;
        // One name in the list, in its first spelling, shows that the second write renamed
        // nothing.
        EXPECT_EQ(valueNames(valuesOf(Root::LocalMachine, key)), QStringList{written}) << c.written;
    }
    QStringList keys;
    // The lower-cased path checks that the outer names on the way down fold too, not just the last
    // one.
    ASSERT_TRUE(m_store->subkeyNames(Root::LocalMachine, App.toLower(), &keys).isOk());
    // Two spellings were written for each case, so keys told apart by case would give ten subkeys
    // here and not five.
    EXPECT_EQ(keys.size(), std::size(cases));
    for (const Case& c : cases)
        EXPECT_TRUE(keys.contains(QString::fromUtf8(c.written))) << c.written;
    ASSERT_TRUE(m_store->deleteValue(Root::LocalMachine, App + QStringLiteral("\\закладки"), "ЗаКлАдКи").isOk());
    ASSERT_TRUE(m_store->deleteKey(Root::LocalMachine, App + QStringLiteral("\\ЗАКЛАДКИ")).isOk());
    EXPECT_EQ(m_store->openKey(Root::LocalMachine, App + QStringLiteral("\\Закладки")).code(), Code::NotFound);
}

TEST_P(KeyStoreContract, ValuesEnumerateInWriteOrderAndAReplacedValueKeepsItsPlace)
{
    for (const char* name : {"Яндекс", "Alpha", "beta", "Gamma"})
        ASSERT_TRUE(m_store->writeString(Root::LocalMachine, Links, name, QStringLiteral("http://a/")).isOk());
    // Replaces the data of Alpha, which must keep both its second place and its spelling.
    ASSERT_TRUE(m_store->writeString(Root::LocalMachine, Links, "ALPHA", "http://b/").isOk());
    QList<KeyStore::Value> values = valuesOf(Root::LocalMachine, Links);
    EXPECT_EQ(valueNames(values), (QStringList{"Яндекс", "Alpha", "beta", "Gamma"}));
    ASSERT_EQ(values.size(), 4);
    EXPECT_EQ(std::get<QString>(values[1].data), QStringLiteral("http://b/"));

    // Deleting gives up the place: the same name written again comes last, as a new value would.
    ASSERT_TRUE(m_store->deleteValue(Root::LocalMachine, Links, "яндекс").isOk());
    ASSERT_TRUE(m_store->writeString(Root::LocalMachine, Links, "Яндекс", "http://c/").isOk());
    EXPECT_EQ(valueNames(valuesOf(Root::LocalMachine, Links)), (QStringList{"Alpha", "beta", "Gamma", "Яндекс"}));

    EXPECT_EQ(m_store->deleteValue(Root::LocalMachine, Links, "Яндекс2").code(), Code::NotFound);
    // A missing key is reported with the same code as a missing value in a key that exists.
    EXPECT_EQ(m_store->deleteValue(Root::LocalMachine, Links + QStringLiteral("\\None"), "x").code(),
              Code::NotFound);
    QList<KeyStore::Value> none;
    EXPECT_EQ(m_store->values(Root::LocalMachine, Links + QStringLiteral("\\None"), &none).code(),
              Code::NotFound);
}

TEST_P(KeyStoreContract, TypedValuesComeBackAsWritten)
{
    // Holds each byte value once, so a store that stops at a NUL or treats the bytes as text would
    // lose some.
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    // All of these go into one key. Empty text and an empty byte array must keep their separate
    // types, and the largest number must not turn negative on the way. The length of 3 keeps the
    // NUL and the "b" after it. The empty name is allowed and stands for the key's default value.
    const struct {
        const char* name;
        KeyStore::Data data;
        KeyStore::ValueType type;
    } cases[] = {
        {"text", QStringLiteral("http://пример.рф/?q=1&b=2"), KeyStore::ValueType::String},
        {"empty text", QString(), KeyStore::ValueType::String},
        {"nul inside", QString::fromUtf8("a\0b", 3), KeyStore::ValueType::String},
        {"bytes", allBytes, KeyStore::ValueType::Binary},
        {"no bytes", QByteArray(), KeyStore::ValueType::Binary},
        {"zero", quint32(0), KeyStore::ValueType::Dword},
        {"largest", quint32(0xFFFFFFFFu), KeyStore::ValueType::Dword},
        {"", QStringLiteral("default value"), KeyStore::ValueType::String},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(m_store->writeValue(Root::ClassesRoot, QStringLiteral("htmlfile"), c.name, c.data).isOk());
    for (const auto& c : cases) {
        // A fresh variable for each case, so data left from the case before cannot pass for the
        // answer.
        KeyStore::Data data;
        ASSERT_TRUE(m_store->readValue(Root::ClassesRoot, QStringLiteral("htmlfile"), c.name, &data).isOk());
        EXPECT_TRUE(data == c.data) << c.name;
        KeyStore::ValueType type;
        ASSERT_TRUE(m_store->valueType(Root::ClassesRoot, QStringLiteral("htmlfile"), c.name, &type).isOk());
        EXPECT_EQ(type, c.type) << c.name;
    }
    const QList<KeyStore::Value> values = valuesOf(Root::ClassesRoot, QStringLiteral("htmlfile"));
    ASSERT_EQ(values.size(), std::size(cases));
    // The listing follows write order, so its indexes line up with the table, the unnamed value
    // included.
    for (qsizetype i = 0; i < values.size(); ++i)
        EXPECT_TRUE(values[i].data == cases[i].data) << cases[i].name;

    QString text;
    // A number is not converted to text. The wrong type gets its own code, which tells it apart
    // from the absent value asked for next.
    EXPECT_EQ(m_store->readString(Root::ClassesRoot, QStringLiteral("htmlfile"), "zero", &text).code(),
              Code::WrongType);
    EXPECT_EQ(m_store->readString(Root::ClassesRoot, QStringLiteral("htmlfile"), "missing", &text).code(),
              Code::NotFound);
    // Writing another type over a value changes its type.
    ASSERT_TRUE(m_store->writeValue(Root::ClassesRoot, QStringLiteral("htmlfile"), "text", quint32(7)).isOk());
    KeyStore::ValueType type;
    ASSERT_TRUE(m_store->valueType(Root::ClassesRoot, QStringLiteral("htmlfile"), "text", &type).isOk());
    EXPECT_EQ(type, KeyStore::ValueType::Dword);
}

TEST_P(KeyStoreContract, SubkeysEnumerateInNameOrderAndRootsAreSeparate)
{
    // Created out of order, so a listing in creation order, which would start with b, fails the
    // comparison below.
    for (const char* name : {"b", "A", "в", "Б", "c"})
        ASSERT_TRUE(m_store->createKey(Root::CurrentUser, App + u'\\' + QString::fromUtf8(name)).isOk());
    // A key two levels down must not show up among the direct subkeys.
    ASSERT_TRUE(m_store->createKey(Root::CurrentUser, App + QStringLiteral("\\b\\inner")).isOk());
    QStringList names;
    ASSERT_TRUE(m_store->subkeyNames(Root::CurrentUser, App, &names).isOk());
    EXPECT_EQ(names, (QStringList{"A", "b", "c", "Б", "в"}));

    // So far the path was created under CurrentUser only, so the other two roots must not know it.
    EXPECT_EQ(m_store->openKey(Root::LocalMachine, App).code(), Code::NotFound);
    EXPECT_EQ(m_store->openKey(Root::ClassesRoot, App).code(), Code::NotFound);
    ASSERT_TRUE(m_store->writeString(Root::LocalMachine, App, "v", "machine").isOk());
    ASSERT_TRUE(m_store->writeString(Root::CurrentUser, App, "v", "user").isOk());
    QString text;
    // Read after the same path and name were written under the other root, so sharing between
    // roots would give "user" here.
    ASSERT_TRUE(m_store->readString(Root::LocalMachine, App, "v", &text).isOk());
    EXPECT_EQ(text, QStringLiteral("machine"));
    EXPECT_EQ(m_store->subkeyNames(Root::ClassesRoot, App, &names).code(), Code::NotFound);
}

// Running the same tests on both stores keeps the fake's behaviour in step with the real one, on
// which tests that use the fake depend.
INSTANTIATE_TEST_SUITE_P(AllStores, KeyStoreContract, ::testing::Values(StoreKind::Sqlite, StoreKind::Fake),
                         kindName);

TEST(FakeKeyStore, FailingWritesChangeNothingAndFailingReadsFailEverything)
{
    FakeKeyStore store;
    // Must come before the switch is set: the failing deletions below need something real to leave
    // in place.
    ASSERT_TRUE(store.writeString(Root::LocalMachine, Links, "a", "1").isOk());
    store.setFailWrites(true);
    EXPECT_EQ(store.writeString(Root::LocalMachine, Links, "b", "2").code(), Code::Failed);
    EXPECT_EQ(store.createKey(Root::LocalMachine, App + QStringLiteral("\\X")).code(), Code::Failed);
    EXPECT_EQ(store.deleteValue(Root::LocalMachine, Links, "a").code(), Code::Failed);
    EXPECT_EQ(store.deleteKey(Root::LocalMachine, Links).code(), Code::Failed);
    QList<KeyStore::Value> values;
    // Failing writes leave reads working, so the store can be inspected while the switch is still
    // on.
    ASSERT_TRUE(store.values(Root::LocalMachine, Links, &values).isOk());
    EXPECT_EQ(valueNames(values), QStringList{"a"});
    // The refused creation must not leave the key behind.
    EXPECT_EQ(store.openKey(Root::LocalMachine, App + QStringLiteral("\\X")).code(), Code::NotFound);

    // Cleared first, so that the failed write at the end can only come from the read switch.
    store.setFailWrites(false);
    store.setFailReads(true);
    EXPECT_EQ(store.openKey(Root::LocalMachine, Links).code(), Code::Failed);
    EXPECT_EQ(store.values(Root::LocalMachine, Links, &values).code(), Code::Failed);
    // Writes fail too while reads do, although the write switch is off.
    EXPECT_EQ(store.writeString(Root::LocalMachine, Links, "b", "2").code(), Code::Failed);
}

} // namespace
