/*
 * Checks how a suggested download name becomes one that can be written to disk, and how a number
 * is put into such a name. One table of names serves two tests: the first compares exact results,
 * the second checks rules that must hold whatever the result is. The numbering test has its own
 * table and passes its results back through SafeFileName, so the two functions have to agree on
 * what a safe name is. Lengths are limited in UTF-8 bytes, not in characters.
 */
#include "downloads/safe_file_name.h"

#include <gtest/gtest.h>

namespace {

// One suggested name and the exact result expected for it; the label only names the row when a
// check fails.
struct NameCase {
    const char* label;
    QString suggested;
    // Empty when nothing usable is left, as for ".." or a name made of separators only.
    QString safe;
};

// For pairs such as a letter and its combining mark, times counts the whole part, not single
// characters.
QString Repeat(const QString& part, int times) { return part.repeated(times); }

// Built at run time, since several names hold NUL and need an explicit size.
std::vector<NameCase> Cases()
{
    // The long names are cut to 255 bytes at most, on whole characters. 300 two-byte letters leave
    // 127, or 254 bytes, as one more would make 256; with ".txt" 125 are left, 250 + 4. Four-byte
    // characters stop at 63, or 252 bytes. A letter with its mark takes 3 bytes, so 85 pairs fill
    // 255 exactly. Dots and blanks at the end go after the cut too: 254 letters and ".." leave
    // 254. The lone surrogate's literal is split in two because the "b" after it would be read as
    // a hex digit.
    return {
        {"absolute path", QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        {"backslash climb", QStringLiteral("..\\..\\x"), QStringLiteral("x")},
        {"slash climb", QStringLiteral("a/../../b"), QStringLiteral("b")},
        {"trailing separator", QStringLiteral("release-2.0/"), QStringLiteral("release-2.0")},
        {"only separators", QStringLiteral("/\\/"), QString()},
        {"leading NUL", QString::fromUtf16(u"\0evil", 5), QStringLiteral("evil")},
        {"inner NUL", QString::fromUtf16(u"a\0b.txt", 7), QStringLiteral("ab.txt")},
        {"hidden file", QStringLiteral(".bashrc"), QStringLiteral("bashrc")},
        {"dot dot", QStringLiteral(".."), QString()},
        {"three dots", QStringLiteral("..."), QString()},
        {"one dot", QStringLiteral("."), QString()},
        {"dots and blanks", QStringLiteral(" . . "), QString()},
        {"device name is fine here", QStringLiteral("CON"), QStringLiteral("CON")},
        {"newline", QStringLiteral("a\nb.txt"), QStringLiteral("ab.txt")},
        {"newline before dots", QStringLiteral("\n..\r\n.profile"), QStringLiteral("profile")},
        {"tab and DEL", QStringLiteral("a\tb\x7F.txt"), QStringLiteral("ab.txt")},
        {"C1 control", QString::fromUtf16(u"a\u0085b.txt"), QStringLiteral("ab.txt")},
        {"bidi override", QString::fromUtf16(u"invoice\u202Etxt.exe"),
         QStringLiteral("invoicetxt.exe")},
        {"line separator", QString::fromUtf16(u"a\u2028b"), QStringLiteral("ab")},
        {"lone surrogate", QString::fromUtf16(u"a\xD800" u"b.txt"), QStringLiteral("ab.txt")},
        {"paired surrogate kept", QString::fromUtf16(u"\U0001F600.png"),
         QString::fromUtf16(u"\U0001F600.png")},
        {"unportable characters", QStringLiteral("a:b*c?d\"e<f>g|h.txt"),
         QStringLiteral("a_b_c_d_e_f_g_h.txt")},
        {"query from an address", QStringLiteral("get.php?id=7"), QStringLiteral("get.php_id=7")},
        {"trailing dots and blanks", QStringLiteral("report.pdf. . "), QStringLiteral("report.pdf")},
        {"leading blanks", QStringLiteral("  name.txt"), QStringLiteral("name.txt")},
        {"inner blanks kept", QStringLiteral("a b.zip"), QStringLiteral("a b.zip")},
        {"Cyrillic kept", QStringLiteral("Отчёт 2024.docx"), QStringLiteral("Отчёт 2024.docx")},
        {"empty", QString(), QString()},
        {"300 characters keep the extension", Repeat(QStringLiteral("a"), 300) + QStringLiteral(".txt"),
         Repeat(QStringLiteral("a"), 251) + QStringLiteral(".txt")},
        {"300 Cyrillic characters", Repeat(QStringLiteral("я"), 300), Repeat(QStringLiteral("я"), 127)},
        {"300 Cyrillic characters with extension", Repeat(QStringLiteral("я"), 300) + QStringLiteral(".txt"),
         Repeat(QStringLiteral("я"), 125) + QStringLiteral(".txt")},
        {"four-byte characters are not split", Repeat(QString::fromUtf16(u"\U0001F600"), 70),
         Repeat(QString::fromUtf16(u"\U0001F600"), 63)},
        {"pair after an Indic letter is not split",
         Repeat(QString::fromUtf16(u"\u0C30\U0001F600"), 40),
         Repeat(QString::fromUtf16(u"\u0C30\U0001F600"), 36) + QString::fromUtf16(u"\u0C30")},
        {"combining marks stay with their letter", Repeat(QString::fromUtf16(u"e\u0301"), 100),
         Repeat(QString::fromUtf16(u"e\u0301"), 85)},
        {"overlong extension is cut as name", QStringLiteral("a.") + Repeat(QStringLiteral("b"), 300),
         QStringLiteral("a.") + Repeat(QStringLiteral("b"), 253)},
        {"cut lands on a dot", Repeat(QStringLiteral("a"), 254) + QStringLiteral(".."), Repeat(QStringLiteral("a"), 254)},
        {"cut before a blank", Repeat(QStringLiteral("a"), 254) + QStringLiteral(" bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"),
         Repeat(QStringLiteral("a"), 254)},
        {"exactly 255 bytes stays", Repeat(QStringLiteral("a"), 251) + QStringLiteral(".txt"),
         Repeat(QStringLiteral("a"), 251) + QStringLiteral(".txt")},
    };
}

TEST(SafeFileNameTest, MakesHostileNamesSafe)
{
    for (const NameCase& c : Cases()) {
        const QString safe = SafeFileName(c.suggested);
        EXPECT_EQ(safe, c.safe) << c.label << ": " << safe.toStdString();
    }
}

// Runs the same table against general rules, so a wrong expectation in a row can't hide a broken
// one. An empty result passes them all.
TEST(SafeFileNameTest, ResultsHoldTheInvariantsTheWriterRelyOn)
{
    for (const NameCase& c : Cases()) {
        const QString safe = SafeFileName(c.suggested);
        // Measured after the conversion to UTF-8: 127 Cyrillic letters already count as 254.
        EXPECT_LE(safe.toUtf8().size(), MaxFileNameBytes) << c.label;
        EXPECT_FALSE(safe.contains(u'/') || safe.contains(u'\\') || safe.contains(QChar(0)))
            << c.label;
        EXPECT_FALSE(safe.startsWith(u'.')) << c.label;
        // Half of a surrogate pair can't be written as UTF-8 and would come back as another
        // character, so this catches a cut through a pair.
        EXPECT_EQ(QString::fromUtf8(safe.toUtf8()), safe) << c.label << " has a broken character";
        // A second pass must change nothing. A cut that left a dot or blank at the end would show
        // here, since the next pass would remove it.
        EXPECT_EQ(SafeFileName(safe), safe) << c.label << " is not stable";
    }
}

// A name that is safe already, the number to insert and the exact result.
struct NumberedCase {
    const char* label;
    QString name;
    int number;
    QString numbered;
};

TEST(NumberedFileNameTest, PutsTheNumberBeforeTheExtensionWithinTheLimit)
{
    // The number goes before the extension, and ".tar" joins a short last part when a name stands
    // before it: "a.tar.gz" gives "a (1).tar.gz", but "tar.gz" gives "tar (1).gz". Only the stem
    // is shortened to make room. 247 letters with ".tar.gz" are 254 bytes and " (1)" adds 4, so
    // three letters go: 244 + 4 + 7 = 255. With 125 two-byte letters, " (10)" and ".txt" leave 246
    // bytes, which is 123 letters.
    const NumberedCase cases[] = {
        {"plain", QStringLiteral("data.bin"), 1, QStringLiteral("data (1).bin")},
        {"second", QStringLiteral("data.bin"), 2, QStringLiteral("data (2).bin")},
        {"no extension", QStringLiteral("README"), 1, QStringLiteral("README (1)")},
        {"compound extension", QStringLiteral("a.tar.gz"), 1, QStringLiteral("a (1).tar.gz")},
        {"compound in capitals", QStringLiteral("Src.TAR.XZ"), 3, QStringLiteral("Src (3).TAR.XZ")},
        {"compound of four", QStringLiteral("pkg-1.2.tar.zst"), 1, QStringLiteral("pkg-1.2 (1).tar.zst")},
        {"tar alone", QStringLiteral("backup.tar"), 1, QStringLiteral("backup (1).tar")},
        {"only the last of other dots", QStringLiteral("report.v2.pdf"), 1, QStringLiteral("report.v2 (1).pdf")},
        {"a name called tar", QStringLiteral("tar.gz"), 1, QStringLiteral("tar (1).gz")},
        {"long last part is no compound", QStringLiteral("a.tar.backup"), 1, QStringLiteral("a.tar (1).backup")},
        {"Cyrillic", QStringLiteral("Отчёт.docx"), 12, QStringLiteral("Отчёт (12).docx")},
        {"overlong extension counts as name", QStringLiteral("a.") + Repeat(QStringLiteral("b"), 40), 1,
         QStringLiteral("a.") + Repeat(QStringLiteral("b"), 40) + QStringLiteral(" (1)")},
        {"cut to fit", Repeat(QStringLiteral("a"), 247) + QStringLiteral(".tar.gz"), 1,
         Repeat(QStringLiteral("a"), 244) + QStringLiteral(" (1).tar.gz")},
        {"cut between characters", Repeat(QStringLiteral("я"), 125) + QStringLiteral(".txt"), 10,
         Repeat(QStringLiteral("я"), 123) + QStringLiteral(" (10).txt")},
    };
    for (const NumberedCase& c : cases) {
        const QString numbered = NumberedFileName(c.name, c.number);
        EXPECT_EQ(numbered, c.numbered) << c.label << ": " << numbered.toStdString();
        EXPECT_LE(numbered.toUtf8().size(), MaxFileNameBytes) << c.label;
        // Numbering must not undo the cleaning, so SafeFileName has to give the numbered name back
        // unchanged.
        EXPECT_EQ(SafeFileName(numbered), numbered) << c.label << " is no safe name";
    }
}

} // namespace
