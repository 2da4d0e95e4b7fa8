// Sealing secrets: what the real key-file sealing and the fake share, and
// how the real one guards its key file.
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/storage/sodium_data_protection.h"
#include "support/fake_data_protection.h"

namespace {

// Binary-safe: the bytes after the NUL count too.
constexpr char RawPassword[] = "пароль прокси \0 и дальше";
// The length is passed explicitly because a QByteArray built from a bare pointer stops at the
// first NUL. sizeof also counts the terminator added to the literal, hence the minus one.
const QByteArray Password(RawPassword, sizeof RawPassword - 1);

// Makes sealers by user: the same user gets the same key in every run.
class SealerHarness {
public:
    virtual ~SealerHarness() = default;
    // Two calls with one user stand for two runs of the program. Whatever the second sealer needs
    // from the first has to come from outside the sealer object.
    virtual std::unique_ptr<DataProtection> run(const QString& user) = 0;
};

// Here the key file under the temporary home is what outlives a sealer. The user name is part of
// the path, so "ivan" and "maria" get separate folders and cannot find each other's key.
class SodiumHarness : public SealerHarness {
public:
    std::unique_ptr<DataProtection> run(const QString& user) override
    {
        return std::make_unique<SodiumDataProtection>(m_home.filePath(user + "/.config/veltrane"));
    }

private:
    // Deletes the folder and its keys when the harness goes, so no key passes from one test to the
    // next.
    QTemporaryDir m_home;
};

class FakeHarness : public SealerHarness {
public:
    std::unique_ptr<DataProtection> run(const QString& user) override
    {
        // The name's bytes are all that tells one fake from another, so this harness needs no
        // state of its own.
        return std::make_unique<FakeDataProtection>(user.toUtf8());
    }
};

struct SealerKind {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    // Each test builds its own harness this way, where an object held in the parameter would be
    // shared.
    std::unique_ptr<SealerHarness> (*make)();
};

// GoogleTest finds this overload through the argument's namespace. Without it, a failing case
// would be shown as the raw bytes of the struct.
void PrintTo(const SealerKind& c, std::ostream* out)
{
    *out << c.name;
}


class DataProtectionContract : public ::testing::TestWithParam<SealerKind> {
protected:
    // The parameter is already set when GoogleTest constructs the fixture, so an initialiser may
    // read it.
    std::unique_ptr<SealerHarness> harness = GetParam().make();
};

TEST_P(DataProtectionContract, ValueSealedInOneRunUnsealsInTheNext)
{
    std::optional<QByteArray> sealed = harness->run("ivan")->seal(Password);
    ASSERT_TRUE(sealed);
    EXPECT_FALSE(sealed->contains(Password));
    // A single word is searched for as well, since a value that leaks only part of the text would
    // pass the check above.
    EXPECT_FALSE(sealed->contains("пароль"));
    const auto nextRun = harness->run("ivan");
    EXPECT_EQ(nextRun->unseal(*sealed), Password);
    // An empty value must come back as a result that holds no bytes, which differs from the empty
    // optional that reports a failure.
    EXPECT_EQ(nextRun->unseal(*nextRun->seal(QByteArray())), QByteArray());
}

TEST_P(DataProtectionContract, AnyChangedByteFailsToUnseal)
{
    const auto sealer = harness->run("ivan");
    const QByteArray sealed = *sealer->seal(Password);
    for (qsizetype i = 0; i < sealed.size(); ++i) {
        QByteArray tampered = sealed;
        // Flips the lowest bit of one byte, starting from an untouched copy each time, so exactly
        // one byte differs from the good value.
        tampered[i] = char(tampered[i] ^ 0x01);
        EXPECT_FALSE(sealer->unseal(tampered)) << "byte " << i;
    }
    // Tries every proper prefix, from no bytes at all up to one byte short of the whole.
    for (qsizetype length = 0; length < sealed.size(); ++length)
        EXPECT_FALSE(sealer->unseal(sealed.first(length))) << "length " << length;
    EXPECT_FALSE(sealer->unseal(sealed + 'x'));
    // The untouched value still unseals, so the refusals above come from the changes and not from
    // a sealer that stopped working.
    EXPECT_EQ(sealer->unseal(sealed), Password);
}

TEST_P(DataProtectionContract, AnotherUsersValueDoesNotUnseal)
{
    const QByteArray sealed = *harness->run("ivan")->seal(Password);
    EXPECT_FALSE(harness->run("maria")->unseal(sealed));
}

INSTANTIATE_TEST_SUITE_P(
    Both, DataProtectionContract,
    ::testing::Values(
        SealerKind{"Sodium", [] { return std::unique_ptr<SealerHarness>(new SodiumHarness); }},
        SealerKind{"Fake", [] { return std::unique_ptr<SealerHarness>(new FakeHarness); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FakeDataProtectionTest, NoKeySwitchSealsAndUnsealsNothing)
{
    FakeDataProtection sealer;
    const QByteArray sealed = *sealer.seal(Password);
    // The switch blocks both directions but does not discard the key: once it is off again, the
    // value sealed before it was set still opens.
    sealer.setNoKey(true);
    EXPECT_FALSE(sealer.seal(Password));
    EXPECT_FALSE(sealer.unseal(sealed));
    sealer.setNoKey(false);
    EXPECT_EQ(sealer.unseal(sealed), Password);
}

class SodiumKeyFileTest : public ::testing::Test {
protected:
    // Two levels below the temporary home, and neither level exists at the start, so the first
    // seal has to make both.
    QString folder() const { return m_home.filePath("config/veltrane"); }
    QString keyPath() const { return folder() + "/" + SodiumDataProtection::KeyFileName; }
    QByteArray keyName() const { return QFile::encodeName(keyPath()); }

    // Uses lstat so that a symbolic link is described itself and not its target. A function that
    // returns a value cannot use ASSERT, so on failure it records the error and hands back a
    // zeroed struct.
    static struct stat statOf(const QString& path)
    {
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info;
    }

    // Gives no bytes when the path cannot be opened as a file, as with a directory, and follows a
    // symbolic link to the target's content.
    static QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_home;
};

TEST_F(SodiumKeyFileTest, FirstSealCreatesAPrivateKeyFile)
{
    SodiumDataProtection sealer(folder());
    ASSERT_TRUE(sealer.seal(Password));
    const struct stat key = statOf(keyPath());
    EXPECT_TRUE(S_ISREG(key.st_mode));
    // The mask drops the file type bits but keeps setuid, setgid and sticky, so none of those may
    // be set either.
    EXPECT_EQ(key.st_mode & 07777, 0600u);
    EXPECT_EQ(key.st_uid, ::geteuid());
    EXPECT_EQ(key.st_size, 32);
    EXPECT_EQ(statOf(folder()).st_mode & 07777, 0700u);
    EXPECT_EQ(statOf(m_home.filePath("config")).st_mode & 07777, 0700u);
    // Only the key is left in the folder.
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{SodiumDataProtection::KeyFileName});
}

TEST_F(SodiumKeyFileTest, UnsealWithoutAKeyCreatesNothing)
{
    SodiumDataProtection sealer(folder());
    EXPECT_FALSE(sealer.unseal(QByteArray(64, 'x')));
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(SodiumKeyFileTest, KeyIsNeverCreatedThroughASymbolicLink)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString target = m_home.filePath("planted.key");
    // The link dangles, as its target was never made. A plain open with O_CREAT would follow it
    // and create the target, which the last check would notice.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), keyName().constData()), 0);
    SodiumDataProtection sealer(folder());
    EXPECT_FALSE(sealer.seal(Password));
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(SodiumKeyFileTest, FolderThatCannotBeMadeGivesNoKey)
{
    // A regular file takes the place of the parent folder, so making the folder below it fails
    // even for root.
    QFile blocker(m_home.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SodiumDataProtection sealer(folder());
    EXPECT_FALSE(sealer.seal(Password));
}

enum class Damage { GroupRead, OtherRead, GroupWrite, OtherOwner, ShortKey, Symlink, Directory };

struct DamageCase {
    const char* name;
    Damage damage;
};

void PrintTo(const DamageCase& c, std::ostream* out)
{
    *out << c.name;
}


class SodiumRefusedKeyTest : public SodiumKeyFileTest,
                             public ::testing::WithParamInterface<DamageCase> {
protected:
    // Changes the good key file as the case says.
    void damage()
    {
        const QByteArray name = keyName();
        switch (GetParam().damage) {
        case Damage::GroupRead:
            ASSERT_EQ(::chmod(name.constData(), 0640), 0);
            break;
        case Damage::OtherRead:
            ASSERT_EQ(::chmod(name.constData(), 0604), 0);
            break;
        case Damage::GroupWrite:
            ASSERT_EQ(::chmod(name.constData(), 0620), 0);
            break;
        case Damage::OtherOwner:
            // Giving a file to another user needs root privileges, so this case can only pass when
            // the tests run with them.
            ASSERT_EQ(::chown(name.constData(), ::geteuid() + 4242, ::getegid() + 4242), 0);
            break;
        case Damage::ShortKey:
            // Cuts the 32-byte key to half. Owner and mode stay good, leaving the size as the only
            // reason to refuse.
            ASSERT_EQ(::truncate(name.constData(), 16), 0);
            break;
        case Damage::Symlink: {
            const QByteArray moved = QFile::encodeName(folder() + "/moved.key");
            // The link leads to the intact key, so only its being a link can cause the refusal.
            ASSERT_EQ(::rename(name.constData(), moved.constData()), 0);
            ASSERT_EQ(::symlink(moved.constData(), name.constData()), 0);
            break;
        }
        case Damage::Directory:
            ASSERT_EQ(::unlink(name.constData()), 0);
            // Has the right owner and no access for others, so the file type alone is wrong. The
            // unlink must come first, because mkdir fails on a name that is taken.
            ASSERT_EQ(::mkdir(name.constData(), 0700), 0);
            break;
        }
    }
};

TEST_P(SodiumRefusedKeyTest, RefusesTheKeyAndLeavesTheFileAlone)
{
    // This seal creates the good key file that damage() then spoils, and yields a value that would
    // open if the key were accepted.
    const QByteArray sealed = *SodiumDataProtection(folder()).seal(Password);
    damage();
    // Taken after the damage, since the damaged state is the one that must survive both refused
    // calls.
    const struct stat before = statOf(keyPath());
    const QByteArray content = contentOf(keyPath());

    SodiumDataProtection sealer(folder());
    EXPECT_FALSE(sealer.unseal(sealed));
    EXPECT_FALSE(sealer.seal(Password));

    const struct stat after = statOf(keyPath());
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    // The same inode shows that the key was not replaced by a new file under the old name.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(contentOf(keyPath()), content);
}

INSTANTIATE_TEST_SUITE_P(Damages, SodiumRefusedKeyTest,
                         ::testing::Values(DamageCase{"GroupRead", Damage::GroupRead},
                                           DamageCase{"OtherRead", Damage::OtherRead},
                                           DamageCase{"GroupWrite", Damage::GroupWrite},
                                           DamageCase{"OtherOwner", Damage::OtherOwner},
                                           DamageCase{"ShortKey", Damage::ShortKey},
                                           DamageCase{"Symlink", Damage::Symlink},
                                           DamageCase{"Directory", Damage::Directory}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
