// Number rules of the INI helpers, and the behaviour that the real IniFile
// and FakeProfileIni share.
#include <memory>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/storage/ini_file.h"
#include "platform/storage/profile_ini.h"
#include "support/fake_profile_ini.h"
#include "support/fake_profile_ini_factory.h"

namespace {

using Entry = FakeProfileIni::Entry;

// One row of the table of number texts. A row that expects -99 says that its text must be refused,
// because -99 is the fallback and no row's text spells that number.
struct NumberCase {
    const char* name;
    const char* text;
    IniNumberRule rule;
    int expected; // with fallback -99
};

// googletest finds this overload through the argument's namespace, so it has to stay beside the
// struct. Failure output then shows the row's name instead of its raw bytes.
void PrintTo(const NumberCase& c, std::ostream* out)
{
    *out << c.name;
}


class IniIntegerTest : public ::testing::TestWithParam<NumberCase> {};

// Runs once for each row. The text is decoded as UTF-8 so that the rows with non-Latin digits
// reach the parser as real characters.
TEST_P(IniIntegerTest, ReadsTextAsInteger)
{
    const NumberCase& c = GetParam();
    EXPECT_EQ(IniInteger(QString::fromUtf8(c.text), -99, c.rule), c.expected) << c.text;
}

// Short names for the two rules, used by the tables and by the read calls further down.
constexpr auto Plain = IniNumberRule::Plain;
constexpr auto Dollar = IniNumberRule::DollarHex;

// Hex and decimal treat the top of the range differently. "0xFFFFFFFF" is taken as a 32-bit
// pattern and gives -1, and one digit more falls back; decimal "2147483648" does not wrap but
// falls back at once. A sign is accepted only before decimal digits, so "-0x20", "0x-1" and "$-1"
// all give -99. The smallest int is written as a difference because 2147483648 alone does not fit
// an int literal.
INSTANTIATE_TEST_SUITE_P(
    Table, IniIntegerTest,
    ::testing::Values(
        NumberCase{"Decimal", "870", Plain, 870}, NumberCase{"Negative", "-12", Plain, -12},
        NumberCase{"PlusSign", "+5", Plain, 5}, NumberCase{"Zero", "0", Plain, 0},
        NumberCase{"Blanks", " \t 42 \t", Plain, 42},
        NumberCase{"HexLower", "0x20", Plain, 32}, NumberCase{"HexUpper", "0X1f", Plain, 31},
        NumberCase{"HexZero", "0x0", Plain, 0}, NumberCase{"HexWithDollarRule", "0x20", Dollar, 32},
        NumberCase{"HexAllOnes", "0xFFFFFFFF", Plain, -1},
        NumberCase{"HexTooLong", "0x100000000", Plain, -99},
        NumberCase{"BarePrefix", "0x", Plain, -99}, NumberCase{"BarePrefixDollar", "0x", Dollar, -99},
        NumberCase{"HexBadDigit", "0x1G", Plain, -99}, NumberCase{"HexSigned", "-0x20", Plain, -99},
        NumberCase{"HexInnerSign", "0x-1", Plain, -99},
        NumberCase{"Dollar", "$1F", Dollar, 31}, NumberCase{"DollarPlain", "$1F", Plain, -99},
        NumberCase{"DollarAlone", "$", Dollar, -99}, NumberCase{"DollarBlanks", " $ff ", Dollar, 255},
        NumberCase{"DollarSigned", "$-1", Dollar, -99},
        NumberCase{"Letters", "abc", Plain, -99}, NumberCase{"Yes", "yes", Plain, -99},
        NumberCase{"Empty", "", Plain, -99}, NumberCase{"OnlyBlanks", "   ", Plain, -99},
        NumberCase{"SignAlone", "-", Plain, -99}, NumberCase{"InnerBlank", "1 2", Plain, -99},
        NumberCase{"TrailingText", "12px", Plain, -99},
        NumberCase{"Fraction", "1.5", Plain, -99},
        NumberCase{"ArabicIndicDigits", "\u0663\u0664", Plain, -99},
        NumberCase{"FullWidthDigits", "\uFF11", Plain, -99},
        NumberCase{"IntMax", "2147483647", Plain, 2147483647},
        NumberCase{"AboveIntMax", "2147483648", Plain, -99},
        NumberCase{"IntMin", "-2147483648", Plain, -2147483647 - 1},
        NumberCase{"BelowIntMin", "-2147483649", Plain, -99},
        NumberCase{"Huge", "99999999999999999999999", Plain, -99}),
    [](const auto& info) { return std::string(info.param.name); });

struct BoolCase {
    const char* name;
    // Missing and empty are separate cases here: "" stores the key with no text, while nullptr
    // stores no key. Both must end in the fallback.
    const char* stored; // nullptr: key missing
    bool fallback;
    bool expected;
};

void PrintTo(const BoolCase& c, std::ostream* out)
{
    *out << c.name;
}


class IniBoolTest : public ::testing::TestWithParam<BoolCase> {};

// Builds a one-key file from the row and reads it back. Text that is no number yields the fallback
// and not false, which is why "yes" appears with both fallbacks.
TEST_P(IniBoolTest, ReadsAnyNonZeroNumberAsTrue)
{
    const BoolCase& c = GetParam();
    QList<Entry> content;
    // Without this check a missing key could not be told from an empty one; for nullptr the
    // content list stays empty.
    if (c.stored)
        content.append({"Settings", "BBack", QString::fromUtf8(c.stored)});
    const FakeProfileIni ini("Settings.ini", content);
    EXPECT_EQ(ReadIniBool(ini, "Settings", "BBack", c.fallback, Plain), c.expected);
}

// The fallback is chosen to expose wrong answers. Rows with a valid number carry the opposite
// fallback: "0" has fallback true and must give false, "7" has fallback false and must give true.
// "0x" and "" have fallback true, so reading them as zero would fail.
INSTANTIATE_TEST_SUITE_P(Table, IniBoolTest,
                         ::testing::Values(BoolCase{"One", "1", false, true},
                                           BoolCase{"Zero", "0", true, false},
                                           BoolCase{"HexZero", "0x0", true, false},
                                           BoolCase{"Seven", "7", false, true},
                                           BoolCase{"MinusOne", "-1", false, true},
                                           BoolCase{"HexTwenty", "0x20", false, true},
                                           BoolCase{"YesGivesTrueFallback", "yes", true, true},
                                           BoolCase{"YesGivesFalseFallback", "yes", false, false},
                                           BoolCase{"BarePrefix", "0x", true, true},
                                           BoolCase{"Empty", "", true, true},
                                           BoolCase{"Missing", nullptr, false, false},
                                           BoolCase{"MissingTrue", nullptr, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks the exact text that the write helpers hand to the file, then reads two of the values
// back.
TEST(IniNumberWriteTest, WritesDecimalAndZeroOrOne)
{
    FakeProfileIni ini;
    WriteIniInteger(ini, "Position", "Left", -262);
    WriteIniInteger(ini, "Position", "Width", 2147483647);
    WriteIniBool(ini, "Options", "NewWindow", true);
    WriteIniBool(ini, "Options", "Offline", false);
    // The fake logs its writes in call order, with the names spelled as the caller gave them.
    // Nothing has been saved at this point, so the log does not depend on save().
    const QList<Entry> expected{{"Position", "Left", "-262"},
                                {"Position", "Width", "2147483647"},
                                {"Options", "NewWindow", "1"},
                                {"Options", "Offline", "0"}};
    EXPECT_EQ(ini.disk().writes, expected);
    // These reads use other letter case than the writes did, and they see the new values without a
    // save.
    EXPECT_EQ(ReadIniInteger(ini, "position", "LEFT", 0, Plain), -262);
    EXPECT_TRUE(ReadIniBool(ini, "OPTIONS", "newwindow", false, Dollar));
}

// The factory owns the state of each path, so a test can look at it after the code that opened the
// file has let it go. The inner block ends before the checks for that reason.
TEST(FakeProfileIniFactoryTest, KeepsEachPathsFileAfterRelease)
{
    FakeProfileIniFactory factory;
    factory.seed("Window.ini", {{"Position", "Left", "10"}});
    {
        const auto ini = factory.open("Window.ini");
        EXPECT_EQ(ini->readString("position", "left", ""), "10");
        ini->writeString("Position", "Top", "234");
        ini->writeString("Options", "Last", "http://a.test/");
        // Left is written last but was seeded first. The saved list must keep it in its old place,
        // while the write log shows it at the end.
        ini->writeString("Position", "Left", "262");
        ASSERT_TRUE(ini->save());
        const auto other = factory.open("Settings.ini");
        other->writeString("Settings", "BBack", "1");
    }
    const FakeProfileIni::Disk& window = factory.disk("Window.ini");
    // The content after one save: the seeded "10" is replaced by "262" where it stood, and the two
    // new entries follow it.
    const QList<Entry> saved{{"Position", "Left", "262"},
                             {"Position", "Top", "234"},
                             {"Options", "Last", "http://a.test/"}};
    EXPECT_EQ(window.saved, saved);
    // The log holds the three writeString calls only; the seeded entry is not counted as a write.
    EXPECT_EQ(window.writes.size(), 3);
    EXPECT_EQ(window.writes.back(), (Entry{"Position", "Left", "262"}));
    EXPECT_EQ(window.saves, 1);
    // Written but never saved: the "file" stays empty.
    EXPECT_TRUE(factory.disk("Settings.ini").saved.isEmpty());
    EXPECT_EQ(factory.disk("Settings.ini").writes.size(), 1);
    // Looking at disk() does not count as opening: it was called for this path above, and the
    // count is still 1.
    EXPECT_EQ(factory.openCount("Window.ini"), 1);
    EXPECT_EQ(factory.openCount("Missing.ini"), 0);
}

// --- The shared suite: the real file and the fake behave alike. ---

// Opens the same "file" again and again, seeded with entries.
class IniHarness {
public:
    // Harnesses are destroyed through a pointer to this base.
    virtual ~IniHarness() = default;
    virtual void seed(const QList<Entry>& content) = 0;
    // Each call gives a new object over the same stored content, so a second open() shows what was
    // really saved and not what the first object holds in memory.
    virtual std::unique_ptr<ProfileIni> open() = 0;
    // Call this before open(): the real harness copies the switch into the file object when it
    // creates it.
    virtual void setSaveFails(bool fails) = 0;
};

// Keeps the stored content in a shared Disk that outlives the objects opened on it, as a file on a
// real disk would.
class FakeHarness : public IniHarness {
public:
    void seed(const QList<Entry>& content) override { m_disk->saved = content; }
    std::unique_ptr<ProfileIni> open() override
    {
        return std::make_unique<FakeProfileIni>("Settings.ini", m_disk);
    }
    void setSaveFails(bool fails) override { m_disk->failSave = fails; }

private:
    std::shared_ptr<FakeProfileIni::Disk> m_disk = std::make_shared<FakeProfileIni::Disk>();
};

// An IniFile whose rename fails while the switch is on.
class SwitchableIniFile : public IniFile {
public:
    SwitchableIniFile(const QString& path, bool fails)
        : IniFile(path)
        , m_fails(fails)
    {
    }

protected:
    // Makes the save fail at its rename step without touching the target. errno is set because a
    // failed system call would leave its reason there.
    bool renameFile(const QByteArray& from, const QByteArray& to) override
    {
        if (m_fails) {
            errno = EIO;
            return false;
        }
        return IniFile::renameFile(from, to);
    }

private:
    bool m_fails;
};

class RealHarness : public IniHarness {
public:
    // Writes the bytes of an INI file directly, so that reading is tested without relying on
    // IniFile's own writer. A failed ASSERT here leaves only this function, not the calling test.
    void seed(const QList<Entry>& content) override
    {
        QString text;
        QString section;
        for (qsizetype i = 0; i < content.size(); ++i) {
            // A header is written when the section changes. Position/Left=1 followed by
            // Foreign/Keep=me becomes "[Position]", "Left=1", "[Foreign]", "Keep=me". The test for
            // i == 0 gives the first entry a header even if its section name is empty, like the
            // initial value of section.
            if (i == 0 || content.at(i).section != section) {
                section = content.at(i).section;
                text += "[" + section + "]\r\n";
            }
            text += content.at(i).key + "=" + content.at(i).value + "\r\n";
        }
        // The seed is stored as windows-1251, one byte for each Cyrillic letter. The check below
        // stops the seeding where Qt has no such converter.
        QStringEncoder ansi("windows-1251");
        ASSERT_TRUE(ansi.isValid());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ansi.encode(text));
    }
    std::unique_ptr<ProfileIni> open() override
    {
        return std::make_unique<SwitchableIniFile>(path(), m_fails);
    }
    void setSaveFails(bool fails) override { m_fails = fails; }

private:
    QString path() const { return m_folder.filePath("Settings.ini"); }

    // Each harness has its own folder, removed with it, so tests cannot see each other's file.
    QTemporaryDir m_folder;
    bool m_fails = false;
};

using HarnessMaker = std::unique_ptr<IniHarness> (*)();

// The maker is a plain function pointer, which the lambdas of the table convert to because they
// capture nothing.
struct HarnessKind {
    const char* name;
    HarnessMaker make;
};

void PrintTo(const HarnessKind& c, std::ostream* out)
{
    *out << c.name;
}


class ProfileIniContract : public ::testing::TestWithParam<HarnessKind> {
protected:
    // Built anew for each test together with the fixture, so no content or failure switch carries
    // over.
    std::unique_ptr<IniHarness> harness = GetParam().make();
};

TEST_P(ProfileIniContract, NamesMatchInAnyCaseAlsoCyrillic)
{
    harness->seed({{"Position", "Left", "12"}, {"Настройки", "Ключ", "значение"}});
    const auto ini = harness->open();
    EXPECT_EQ(ini->readString("POSITION", "left", "-"), "12");
    EXPECT_EQ(ini->readString("position", "LeFt", "-"), "12");
    // Cyrillic names need real case folding; comparing only ASCII letters without case would miss
    // them.
    EXPECT_EQ(ini->readString("НАСТРОЙКИ", "ключ", "-"), "значение");
    EXPECT_EQ(ini->readString("настройки", "КЛЮЧ", "-"), "значение");
    EXPECT_TRUE(ini->contains("нАСТРОЙКИ", "кЛЮЧ"));
    // Both names exist, but in different sections, so the pair must not be found.
    EXPECT_FALSE(ini->contains("Position", "Ключ"));
}

TEST_P(ProfileIniContract, MissingGivesFallbackAndEmptyGivesEmpty)
{
    harness->seed({{"Settings", "ProxyPort", ""}});
    const auto ini = harness->open();
    EXPECT_TRUE(ini->contains("Settings", "ProxyPort"));
    // A stored empty value wins over the fallback "80"; only a missing key or section gives the
    // fallback.
    EXPECT_EQ(ini->readString("Settings", "ProxyPort", "80"), QString(""));
    EXPECT_FALSE(ini->contains("Settings", "ProxyUser"));
    EXPECT_EQ(ini->readString("Settings", "ProxyUser", "nobody"), "nobody");
    EXPECT_EQ(ini->readString("Other", "ProxyPort", "80"), "80");
}

TEST_P(ProfileIniContract, ValuesAreCutTo2047Characters)
{
    const QString exact(ProfileIni::MaxValueLength, u'я');
    // The extra letter differs from the rest, so a value cut in the wrong place cannot equal the
    // expected one.
    const QString longer = exact + u'z';
    harness->seed({{"Settings", "Exact", exact}, {"Settings", "Longer", longer}});
    auto ini = harness->open();
    EXPECT_EQ(ini->readString("Settings", "Exact", ""), exact);
    EXPECT_EQ(ini->readString("Settings", "Longer", ""), exact);
    ini->writeString("Settings", "Written", longer);
    // The limit shows at once on a value just written, and again below after saving and reopening.
    EXPECT_EQ(ini->readString("Settings", "Written", ""), exact);
    ASSERT_TRUE(ini->save());
    EXPECT_EQ(harness->open()->readString("Settings", "Written", ""), exact);
}

TEST_P(ProfileIniContract, FirstOfDuplicateKeysCounts)
{
    harness->seed({{"Options", "Last", "first"}, {"Options", "LAST", "second"}});
    auto ini = harness->open();
    EXPECT_EQ(ini->readString("Options", "Last", ""), "first");
    // The write has to land on the first of the two keys. Had it changed the second, the read
    // below would still return "first".
    ini->writeString("Options", "last", "new");
    EXPECT_EQ(ini->readString("Options", "Last", ""), "new");
}

TEST_P(ProfileIniContract, SavedWritesReadBackAndOtherKeysStay)
{
    harness->seed({{"Position", "Left", "1"}, {"Foreign", "Keep", "me"}});
    auto ini = harness->open();
    ini->writeString("position", "LEFT", "262");
    ini->writeString("Options", "Last", "http://example.test/путь");
    ASSERT_TRUE(ini->save());
    // Drops the first object so that the checks below can draw only on what was saved.
    ini.reset();
    const auto again = harness->open();
    EXPECT_EQ(again->readString("Position", "Left", ""), "262");
    EXPECT_EQ(again->readString("Options", "Last", ""), "http://example.test/путь");
    EXPECT_EQ(again->readString("Foreign", "Keep", ""), "me");
}

TEST_P(ProfileIniContract, FailedSaveLeavesOldContent)
{
    harness->seed({{"Position", "Left", "1"}});
    // Set before open() so that the object opened next carries the failing rename.
    harness->setSaveFails(true);
    auto ini = harness->open();
    ini->writeString("Position", "Left", "2");
    ini->writeString("Position", "Top", "3");
    EXPECT_FALSE(ini->save());
    // The writes stay in memory, the "file" does not change.
    EXPECT_EQ(ini->readString("Position", "Left", ""), "2");
    // A second object opened while the first still holds the unsaved writes must see the seeded
    // content.
    const auto again = harness->open();
    EXPECT_EQ(again->readString("Position", "Left", ""), "1");
    EXPECT_FALSE(again->contains("Position", "Top"));
}

// Runs each contract test twice, once on a real file and once on the fake, so a difference between
// the two shows as a failure of one of them.
INSTANTIATE_TEST_SUITE_P(
    Both, ProfileIniContract,
    ::testing::Values(
        HarnessKind{"IniFile", [] { return std::unique_ptr<IniHarness>(new RealHarness); }},
        HarnessKind{"Fake", [] { return std::unique_ptr<IniHarness>(new FakeHarness); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
