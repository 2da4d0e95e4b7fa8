/*
 * Pins the texts that the download code shows for HTTP statuses, bind statuses, error codes, sizes
 * and file names taken from addresses. Tables of input and expected text cover chosen cases and
 * their edges, while loops over code ranges count or compare entries to catch what the tables
 * leave out. Locales are passed explicitly, and the one message that comes from the operating
 * system is compared with qt_error_string instead of a literal. Each table loop prints its input
 * on failure, which identifies the row.
 */
#include "downloads/download_texts.h"

#include <cerrno>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// The expected text is held as UTF-8 because some entries are Russian; the tests decode it with
// QString::fromUtf8 before comparing.
struct HttpCase {
    qint32 code;
    const char* text;
};

// Unknown codes sit next to known ones or in gaps, such as 99 before 100 and 506 after 505, and
// the two limits show that any qint32 is printed in full with its sign. Code 0 counts as known and
// reads OK, like 200.
const HttpCase HttpCases[] = {
    {0, "OK"},
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {203, "Non-Authoritative Information"},
    {206, "Partial Content"},
    {302, "Moved Temporarily"},
    {305, "Use Proxy"},
    {401, "Unauthorized"},
    {404, "Не найдено"},
    {406, "None Acceptable"},
    {414, "Request-URI Too Long"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {500, "Internal Server Error"},
    {505, "HTTP Version Not Supported"},
    {418, "Unknown Response: 418"},
    {-1, "Unknown Response: -1"},
    {99, "Unknown Response: 99"},
    {306, "Unknown Response: 306"},
    {506, "Unknown Response: 506"},
    {std::numeric_limits<qint32>::min(), "Unknown Response: -2147483648"},
    {std::numeric_limits<qint32>::max(), "Unknown Response: 2147483647"},
};

TEST(HttpStatusTextTest, MapsKnownCodesAndNamesUnknownOnes)
{
    for (const HttpCase& c : HttpCases)
        EXPECT_EQ(HttpStatusText(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(HttpStatusTextTest, KnowsExactlyFortyCodes)
{
    // Counts the codes from -1000 to 1000 whose text lacks the unknown prefix. Code 0 is among the
    // 40, and adding or removing a status means changing this number.
    int known = 0;
    for (qint32 code = -1000; code <= 1000; ++code)
        known += HttpStatusText(code).startsWith(u"Unknown Response: ") ? 0 : 1;
    EXPECT_EQ(known, 40);
}

// The code is unsigned here, unlike in HttpCase, so values with the top bit set must not turn
// negative in the text.
struct BindCase {
    quint32 code;
    const char* text;
};

// 34 is the first code past the known range. 0x80000000 must read 2147483648; formatted as a
// signed number it would be -2147483648.
const BindCase BindCases[] = {
    {0, "OK"},
    {1, "Поиск ресурса..."},
    {2, "Соединение..."},
    {3, "Server redirecting client..."},
    {5, "Скачивание данных..."},
    {6, "Ending data download..."},
    {8, "Установка компонентов..."},
    {13, "MIME type available..."},
    {20, "Protocol handler CLSID is available..."},
    {26, "Content-Disposition resource is an attachment..."},
    {29, "IUnknown interface has been released..."},
    {33, "Valid types of range requests..."},
    {34, "Unknown Bindstatus: 34"},
    {0x80000000u, "Unknown Bindstatus: 2147483648"},
    {0xFFFFFFFFu, "Unknown Bindstatus: 4294967295"},
};

TEST(BindStatusTextTest, MapsKnownCodesAndWritesUnknownOnesUnsigned)
{
    for (const BindCase& c : BindCases)
        EXPECT_EQ(BindStatusText(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(BindStatusTextTest, EveryCodeUpToThirtyThreeHasItsOwnText)
{
    // Each text is compared with the one before it, starting with code 1 against the OK of code 0,
    // so a row copied from its neighbour fails.
    for (quint32 code = 1; code <= 33; ++code) {
        EXPECT_FALSE(BindStatusText(code).startsWith(u"Unknown")) << code;
        EXPECT_NE(BindStatusText(code), BindStatusText(code - 1)) << code;
    }
}

struct ErrorCase {
    HResult code;
    const char* text;
};

// Hexadecimal codes with the top bit set are unsigned literals, so they need the cast to HResult.
// Unknown codes print as signed decimals: 0x800C0019 is 2148270105, less 4294967296 gives
// -2146697191. The space after the number stays even when no message follows it.
const ErrorCase ErrorCases[] = {
    {S_OK, "OK"},
    {ERROR_INTERNET_SEC_CERT_DATE_INVALID,
     "SSL certificate date that was received from the server is bad. The certificate is expired."},
    {ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR,
     "The application is moving from an SSL to an non-SSL connection because of a redirect."},
    {ERROR_INTERNET_INVALID_CA,
     "The function is unfamiliar with the Certificate Authority that generated the server's "
     "certificate."},
    {ERROR_INTERNET_SEC_CERT_REV_FAILED, "SSL Certificate revision failed."},
    {ERROR_INTERNET_SEC_CERT_REVOKED, "SSL certificate was revoked."},
    {E_ABORT, "Cancelled ..."},
    {STG_E_ACCESSDENIED, "Unable to access the storage object."},
    {MK_E_SYNTAX, "Неправильно введен адрес"},
    {MK_E_NOSTORAGE, "The object identified by the moniker does not have its own storage."},
    {E_OUTOFMEMORY, "There was insufficient memory ..."},
    {E_INVALIDARG, "One or more parameters are invalid."},
    {static_cast<HResult>(0x800BFD18), "Permission to download is declined."},
    {static_cast<HResult>(0x800BFF18),
     "Cannot replace a protected System File Protection (SFP) file."},
    {INET_E_INVALID_URL, "The URL could not be parsed."},
    {INET_E_OBJECT_NOT_FOUND, "Объект не найден."},
    {INET_E_DOWNLOAD_FAILURE, "The download has failed (the connection was interrupted)."},
    {INET_E_CONNECTION_TIMEOUT, "The Internet connection has timed out."},
    {INET_E_DEFAULT_ACTION, "Use the default action."},
    {INET_E_REDIRECTING, "The request is being redirected."},
    {INET_E_TERMINATED_BIND, "Binding is terminated."},
    // Codes outside the table carry no system message here.
    {static_cast<HResult>(0x800C0019), "Ошибка: -2146697191 "},
    {static_cast<HResult>(0x800C0012), "Ошибка: -2146697198 "},
    {E_FAIL, "Ошибка: -2147467259 "},
    {12047, "Ошибка: 12047 "},
    {200, "Ошибка: 200 "},
};

TEST(ErrorTextTest, MapsKnownCodesAndNumbersUnknownOnes)
{
    for (const ErrorCase& c : ErrorCases)
        EXPECT_EQ(ErrorText(c.code), QString::fromUtf8(c.text)) << c.code;
}

// A mistyped key drops out of these counts.
TEST(ErrorTextTest, KnowsEveryListedCodeOfTheUrlServiceAndSecurityRanges)
{
    // The counter is 64 bits wide because bounds such as 0x800C0FFF do not fit a signed 32-bit
    // integer; each value is narrowed to HResult only for the call. Both ends of the range are
    // included.
    const auto known = [](qint64 from, qint64 to) {
        int count = 0;
        for (qint64 code = from; code <= to; ++code)
            count += ErrorText(static_cast<HResult>(code)).startsWith(u"Ошибка: ") ? 0 : 1;
        return count;
    };
    // The totals cover more codes than ErrorCases lists, so a new entry in one of these ranges
    // changes its number.
    EXPECT_EQ(known(0x800C0000, 0x800C0FFF), 22);
    EXPECT_EQ(known(0x800BF000, 0x800BFFFF), 3);
    EXPECT_EQ(known(0x80040000, 0x8004FFFF), 5);
    EXPECT_EQ(known(12000, 12200), 15);
}

TEST(ErrorTextTest, CommonNameTextHasItsFixedStartAndAnExample)
{
    // The fixed start is 58 characters long, so a length above 70 proves that more text follows
    // without tying the test to its wording.
    const QString text = ErrorText(ERROR_INTERNET_SEC_CERT_CN_INVALID);
    EXPECT_TRUE(text.startsWith(u"SSL certificate common name (host name field) is incorrect"));
    EXPECT_GT(text.size(), 70);
}

TEST(ErrorTextTest, SystemErrorsCarryTheSystemMessageCleaned)
{
    // ENOSPC serves as a system error: it is packed into an HResult, and ErrorText must recover
    // the errno to find its message.
    const HResult code = HResultFromErrno(ENOSPC);
    EXPECT_EQ(ErrnoFromHResult(code), ENOSPC);
    const QString prefix = QStringLiteral("Ошибка: ") + QString::number(code) + u' ';
    const QString text = ErrorText(code);
    // The assertion guards the slice below, which needs a text at least as long as the prefix.
    ASSERT_TRUE(text.startsWith(prefix)) << text.toStdString();
    const QString message = text.sliced(prefix.size());
    EXPECT_FALSE(message.isEmpty());
    EXPECT_LE(message.size(), 255);
    EXPECT_FALSE(message.back().isSpace() || message.back() == u'.');
    // The message may be shorter than the system's own text, since trailing spaces and full stops
    // are dropped and the length is held to 255, so only a common start is required.
    EXPECT_TRUE(qt_error_string(ENOSPC).startsWith(message));
}

TEST(ErrorTextTest, ErrnoValuesMapIntoTheSystemFacilityOnly)
{
    EXPECT_EQ(HResultFromErrno(0), S_OK);
    // The errno goes into the low 16 bits under 0x8007: ENOENT is 2, giving 0x80070002. Zero is
    // the exception and stays S_OK.
    EXPECT_EQ(HResultFromErrno(ENOENT), static_cast<HResult>(0x80070002));
    // Codes of other facilities give 0 even though their low bits are not zero; E_FAIL ends in
    // 0x4005, which must not be read as an errno.
    EXPECT_EQ(ErrnoFromHResult(INET_E_CONNECTION_TIMEOUT), 0);
    EXPECT_EQ(ErrnoFromHResult(E_FAIL), 0);
    EXPECT_EQ(ErrnoFromHResult(S_OK), 0);
}

// The size is a double, which lets the table include negative, infinite and NaN values.
struct SizeCase {
    double bytes;
    const char* text;
};

// The unit is chosen from the magnitude before rounding: 1048575 bytes is still below a megabyte,
// and 1023.999 then rounds to 1,024.00 Кб. Megabytes are the largest unit, so the qint64 maximum,
// which becomes 2^63 as a double, shows 2^43 of them. Negative sizes scale like positive ones, and
// values that are not finite show as zero.
const SizeCase SizeCases[] = {
    {0, "0.00 б"},
    {512, "512.00 б"},
    {1023, "1,023.00 б"},
    {1024, "1.00 Кб"},
    {1536, "1.50 Кб"},
    {1024.0 * 1024 - 1, "1,024.00 Кб"},
    {1024.0 * 1024, "1.00 Мб"},
    {5242880, "5.00 Мб"},
    {1073741824, "1,024.00 Мб"},
    {1099511627776.0, "1,048,576.00 Мб"},
    {static_cast<double>(std::numeric_limits<qint64>::max()), "8,796,093,022,208.00 Мб"},
    {-512, "-512.00 б"},
    {-1536, "-1.50 Кб"},
    {-5242880, "-5.00 Мб"},
    {std::numeric_limits<double>::quiet_NaN(), "0.00 б"},
    {std::numeric_limits<double>::infinity(), "0.00 б"},
    {-std::numeric_limits<double>::infinity(), "0.00 б"},
};

TEST(SizeTextTest, ScalesToBytesKilobytesAndMegabytesWithGroupedThousands)
{
    // The C locale has "." and ","; its default of omitting group separators
    // must not win.
    for (const SizeCase& c : SizeCases)
        EXPECT_EQ(SizeText(c.bytes, QLocale::c()), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(SizeTextTest, UsesTheSeparatorsOfTheGivenLocale)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // The separators are read from the locale because its data may use a non-breaking space that a
    // literal would easily get wrong.
    const QString group = russian.groupSeparator();
    const QString decimal = russian.decimalPoint();
    // If both separators were equal, the checks below could not tell them apart.
    ASSERT_NE(group, decimal);
    EXPECT_EQ(SizeText(1536, russian), QStringLiteral("1") + decimal + QStringLiteral("50 Кб"));
    EXPECT_EQ(SizeText(1073741824, russian), QStringLiteral("1") + group + QStringLiteral("024") + decimal + QStringLiteral("00 Мб"));
}

struct UrlCase {
    const char* address;
    const char* name;
};

// The expected names follow one rule: take what follows the last slash, not counting a slash in
// the final position, and fall back to index.html if that part has no dot. So release-2.0/ is kept
// with its slash, while docs/ and file are replaced. Without such a slash the whole address is the
// candidate, as in a.b/ and noslash. Queries, fragments and percent escapes stay as they are.
const UrlCase UrlCases[] = {
    {"http://host/files/setup.exe", "setup.exe"},
    {"http://host/get.php?id=7", "get.php?id=7"},
    {"http://host/docs/", "index.html"},
    {"http://host/release-2.0/", "release-2.0/"},
    {"http://host/a%20b.zip#part", "a%20b.zip#part"},
    {"http://host/dir/file", "index.html"},
    {"http://host.example", "host.example"},
    {"http://host//", "index.html"},
    {"a.b/", "a.b/"},
    {"setup.exe", "setup.exe"},
    {"noslash", "index.html"},
    {"/", "index.html"},
    {".", "."},
    {"", "index.html"},
};

// The empty address belongs to the table too: it must yield index.html, so callers get a non-empty
// name for it.
TEST(FileNameFromUrlTest, TakesThePartAfterTheLastSlashBeforeTheEnd)
{
    for (const UrlCase& c : UrlCases)
        EXPECT_EQ(FileNameFromUrl(QString::fromUtf8(c.address)), QString::fromUtf8(c.name))
            << c.address;
}

} // namespace
