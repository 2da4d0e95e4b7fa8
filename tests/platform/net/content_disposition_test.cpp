/*
 * Checks how a suggested file name is picked out of a Content-Disposition header. One table pairs
 * raw header bytes with the name expected or with none, and a single loop passes each row to
 * ContentDispositionFileName and compares the results. A separate test covers a name with a NUL
 * inside, which the table's helper cannot express. Rows share no state, so their order does not
 * matter.
 */
#include "platform/net/content_disposition.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

struct DispositionCase {
    const char* label;
    // Raw bytes, not text, so a row can hold sequences that are not valid UTF-8. A \x escape takes
    // in every hex digit after it, so the next character of the literal must not be one.
    QByteArray header;
    // nullopt means that no name is found, which differs from an empty name: filename="" expects
    // nullopt.
    std::optional<QString> name;
};

// Always returns a filled optional, even for "". The text ends at the first NUL, and the literals
// must reach it as UTF-8.
std::optional<QString> Name(const char* utf8) { return QString::fromUtf8(utf8); }

// Plain and extended names fail differently. A malformed first filename ends in no name even if a
// good filename follows, while a bad filename* gives way to the plain one. Bytes that are not
// UTF-8 are expected as Windows-1251: in a\xF4 the lead byte F4 has no continuation bytes, so it
// reads as ф. In the extended form %E2%82%AC decodes to the three bytes of €, but %C3%28 is
// invalid because 28 cannot continue C3.
const DispositionCase Cases[] = {
    {"token", "attachment; filename=report.pdf", Name("report.pdf")},
    {"token then parameter", "attachment; filename=report.pdf; x=1", Name("report.pdf")},
    {"quoted with blank", "attachment; filename=\"a b.zip\"; size=10", Name("a b.zip")},
    {"quoted with semicolon", "attachment; filename=\"a;b.zip\"", Name("a;b.zip")},
    {"quoted escapes", R"(attachment; filename="a\"b\\c.txt")", Name("a\"b\\c.txt")},
    {"name in capitals", "attachment; FILENAME=x.zip", Name("x.zip")},
    {"blanks around = and ;", "attachment ;  filename = \"x.zip\" ; a=b", Name("x.zip")},
    {"inline with name", "inline; filename=view.html", Name("view.html")},
    {"no disposition type", "filename=bare.txt", Name("bare.txt")},
    {"relative folder part kept for the sanitiser", R"(attachment; filename="..\x.exe")",
     Name("..\\x.exe")},
    {"quoted Windows path keeps its backslashes", R"(attachment; filename="C:\dir\a.txt")",
     Name("C:\\dir\\a.txt")},
    {"percent escapes stay in plain filename", "attachment; filename=a%20b.txt", Name("a%20b.txt")},
    {"raw UTF-8 bytes", "attachment; filename=\"\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.pdf\"",
     Name("отчёт.pdf")},
    {"UTF-8 lead byte at the end is Windows-1251", "attachment; filename=a\xF4", Name("aф")},
    {"raw Windows-1251 bytes", "attachment; filename=\"\xCF\xF0\xE8\xE2\xE5\xF2.txt\"", Name("Привет.txt")},
    {"raw Windows-1251 token", "attachment; filename=\xEE\xF2\xF7\xB8\xF2.pdf", Name("отчёт.pdf")},
    {"extended wins over raw Windows-1251", "attachment; filename=\"\xCF.txt\"; filename*=UTF-8''%D0%AF.txt",
     Name("Я.txt")},
    {"extended UTF-8 wins", "attachment; filename=\"fallback.txt\"; filename*=UTF-8''%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf",
     Name("отчёт.pdf")},
    {"extended before plain", "attachment; filename*=utf-8'ru'%E2%82%AC.txt; filename=euro.txt",
     Name("€.txt")},
    {"extended ISO-8859-1", "attachment; filename*=iso-8859-1'en'%A3%20rates.txt", Name("£ rates.txt")},
    {"extended name in capitals", "attachment; FILENAME*=UTF-8''a.txt", Name("a.txt")},
    {"extended with invalid UTF-8 falls back", "attachment; filename*=UTF-8''%FF%FE.txt; filename=plain.txt",
     Name("plain.txt")},
    {"extended with cut-off UTF-8 falls back", "attachment; filename*=UTF-8''a%F4; filename=plain.txt",
     Name("plain.txt")},
    {"extended with bad escape falls back", "attachment; filename*=UTF-8''a%2.txt; filename=plain.txt",
     Name("plain.txt")},
    {"extended with unknown charset falls back", "attachment; filename*=KOI8-R''%C1.txt; filename=plain.txt",
     Name("plain.txt")},
    {"extended without quotes part falls back", "attachment; filename*=a.txt; filename=plain.txt",
     Name("plain.txt")},
    {"extended empty falls back", "attachment; filename*=UTF-8''; filename=plain.txt", Name("plain.txt")},
    {"extended alone and invalid", "attachment; filename*=UTF-8''%C3%28", std::nullopt},
    {"first occurrence counts", "attachment; filename=one.txt; filename=two.txt", Name("one.txt")},
    {"other parameter with filename in its value", "attachment; x=\"filename=no.txt\"", std::nullopt},
    {"parameter without value skipped", "attachment; broken; filename=ok.txt", Name("ok.txt")},
    {"inline alone", "inline", std::nullopt},
    {"attachment alone", "attachment", std::nullopt},
    {"empty header", "", std::nullopt},
    {"empty token", "attachment; filename=", std::nullopt},
    {"empty quoted", "attachment; filename=\"\"", std::nullopt},
    {"unterminated quote", "attachment; filename=\"open.txt", std::nullopt},
    {"unterminated quote swallows the rest", "attachment; filename=\"open; filename*=UTF-8''a.txt",
     std::nullopt},
    {"text after closing quote", "attachment; filename=\"a.txt\"junk; size=1", std::nullopt},
    {"stray quote in token", "attachment; filename=a\"b.txt", std::nullopt},
    {"control character in quoted", "attachment; filename=\"a\x01.txt\"", std::nullopt},
    {"malformed first occurrence is not replaced", "attachment; filename=\"a\x01\"; filename=b.txt",
     std::nullopt},
    {"malformed extended falls back to plain", "attachment; filename*=\"UTF-8''a\x02\"; filename=b.txt",
     Name("b.txt")},
};

TEST(ContentDispositionTest, FindsTheSuggestedFileName)
{
    for (const DispositionCase& c : Cases) {
        const std::optional<QString> name = ContentDispositionFileName(c.header);
        // EXPECT lets the remaining rows run after a mismatch. The label identifies the row, and
        // an empty optional must not be dereferenced for the message.
        EXPECT_EQ(name, c.name) << c.label << ": " << (name ? name->toStdString() : "(none)");
    }
}

TEST(ContentDispositionTest, NulFromAPercentEscapeIsPassedOnForTheSanitiser)
{
    // The header holds %00 as three ordinary characters, so the literal is not cut short; the NUL
    // appears only on decoding.
    const std::optional<QString> name =
        ContentDispositionFileName("attachment; filename*=UTF-8''a%00b.txt");
    // Stops the test here if there is no name, since the next line dereferences it.
    ASSERT_TRUE(name);
    // The length is explicit because without it the text would end at the NUL: a, NUL, b, the dot
    // and txt make 7 units.
    EXPECT_EQ(*name, QString::fromUtf16(u"a\0b.txt", 7));
}

} // namespace
