/*
 * Checks how HttpResponseHeaders turns raw header lines, fed one at a time to addLine, into a
 * status, header values and typed answers such as lengths and ranges. Parse or a loop in the test
 * feeds the lines, and the getters are then compared with a table or with written-out values.
 * Order matters: a status line drops what the response before it left, an empty line closes the
 * block, and a continuation joins the header above it. Later tests push the caps on lines, bytes
 * and responses, where the outcome is read from overflowed().
 */
#include "platform/net/http_response_headers.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

namespace {

using ContentRange = HttpResponseHeaders::ContentRange;

// Feeds the lines in the given order and adds nothing, so a case must bring its own line ends, and
// its own empty line if it needs the block closed.
HttpResponseHeaders Parse(const QList<QByteArray>& lines)
{
    HttpResponseHeaders headers;
    for (const QByteArray& line : lines)
        headers.addLine(line);
    return headers;
}

// A refused line shows as code 0 with an empty reason. An empty reason alone does not mean
// refusal, since "HTTP/2 200" carries none.
struct StatusCase {
    const char* line;
    int code;
    const char* reason;
};

// A code has three digits: 20 and 2000 fail on length, while 099 and 600 fall outside the accepted
// range. The line may end in CRLF, LF or nothing. Extra spaces before the code are skipped, but
// those inside the reason stay. The version must not be empty and needs a space after it, so
// "HTTP/ 200" and "HTTP/1.1200" both give 0.
const StatusCase StatusCases[] = {
    {"HTTP/1.1 206 Partial Content\r\n", 206, "Partial Content"},
    {"HTTP/1.0 404 Not Found\n", 404, "Not Found"},
    {"HTTP/2 200\r\n", 200, ""},
    {"HTTP/2 200 \r\n", 200, ""},
    {"HTTP/1.1 500 Internal  Server Error", 500, "Internal  Server Error"},
    {"HTTP/1.1  301 Moved\r\n", 301, "Moved"},
    {"HTTP/1.1 20 Short\r\n", 0, ""},
    {"HTTP/1.1 2000 Long\r\n", 0, ""},
    {"HTTP/1.1 abc OK\r\n", 0, ""},
    {"HTTP/1.1 099 Low\r\n", 0, ""},
    {"HTTP/1.1 600 High\r\n", 0, ""},
    {"HTTP/ 200 OK\r\n", 0, ""},
    {"HTTP/1.1\r\n", 0, ""},
    {"HTTP/1.1200 OK\r\n", 0, ""},
};

TEST(HttpResponseHeadersTest, ParsesStatusLines)
{
    for (const StatusCase& c : StatusCases) {
        // The empty line ends the header block but must not clear the status, which is read after
        // it.
        const HttpResponseHeaders headers = Parse({c.line, "\r\n"});
        EXPECT_EQ(headers.statusCode(), c.code) << c.line;
        EXPECT_EQ(headers.reasonPhrase(), QByteArray(c.reason)) << c.line;
    }
}

TEST(HttpResponseHeadersTest, FindsValuesByNameInAnyCaseFirstOneWins)
{
    // X-Folded spans three lines: each continuation is trimmed and joined with one space, whatever
    // blanks or tabs it began with. The orphan at the end follows a dropped line and must not
    // attach itself to X-Folded.
    const HttpResponseHeaders headers = Parse({"HTTP/1.1 200 OK\r\n",
                                               "Content-Type:  text/plain \r\n",
                                               "X-Twice: first\r\n",
                                               "x-twice: second\r\n",
                                               "X-Empty:\r\n",
                                               "X-Folded: one\r\n",
                                               "\t two \r\n",
                                               "  three\r\n",
                                               "Bad Name: ignored\r\n",
                                               ": no name\r\n",
                                               "no colon at all\r\n",
                                               " orphan continuation\r\n",
                                               "\r\n"});
    EXPECT_EQ(headers.value("content-type"), QByteArray("text/plain"));
    EXPECT_EQ(headers.value("CONTENT-TYPE"), QByteArray("text/plain"));
    EXPECT_EQ(headers.value("X-Twice"), QByteArray("first"));
    // A header that is present without text gives an empty value, an absent one gives nullopt, so
    // a caller can tell them apart.
    EXPECT_EQ(headers.value("x-empty"), QByteArray(""));
    EXPECT_EQ(headers.value("X-Folded"), QByteArray("one two three"));
    EXPECT_EQ(headers.value("Bad Name"), std::nullopt);
    EXPECT_EQ(headers.value(""), std::nullopt);
    // The whole name has to match; a prefix of Content-Type finds nothing.
    EXPECT_EQ(headers.value("Content"), std::nullopt);
    EXPECT_FALSE(headers.overflowed());
}

TEST(HttpResponseHeadersTest, NulInsideALineDropsThatLine)
{
    HttpResponseHeaders headers;
    headers.addLine("HTTP/1.1 200 OK\r\n");
    // The length is passed because a view made from the literal alone would end at the NUL. The 12
    // bytes are 7 for the name, colon and space, 3 for a, NUL and b, and 2 for the line end.
    headers.addLine(QByteArrayView("X-Nul: a\0b\r\n", 12));
    headers.addLine("X-After: ok\r\n");
    EXPECT_EQ(headers.value("X-Nul"), std::nullopt);
    EXPECT_EQ(headers.value("X-After"), QByteArray("ok"));
}

TEST(HttpResponseHeadersTest, EachStatusLineStartsAFreshResponse)
{
    const HttpResponseHeaders headers = Parse({"HTTP/1.1 100 Continue\r\n",
                                               "\r\n",
                                               "HTTP/1.1 302 Found\r\n",
                                               "Location: /next\r\n",
                                               "Content-Length: 10\r\n",
                                               "\r\n",
                                               "HTTP/1.1 200 OK\r\n",
                                               "Content-Length: 20\r\n",
                                               "\r\n"});
    EXPECT_EQ(headers.statusCode(), 200);
    EXPECT_EQ(headers.reasonPhrase(), QByteArray("OK"));
    // Location came with the 302; if it were still here, the final 200 would look like a redirect.
    EXPECT_EQ(headers.value("Location"), std::nullopt);
    EXPECT_EQ(headers.contentLength(), 20);
}

TEST(HttpResponseHeadersTest, LinesAfterTheBlockEndAreIgnored)
{
    // If lines after the empty one were still read, lengths 5 and 6 would disagree and
    // contentLength() would give nullopt, as 7 and 8 do in LengthCases.
    const HttpResponseHeaders headers = Parse({"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "\r\n",
                                               "Content-Length: 6\r\n", "X-Trailer: late\r\n"});
    EXPECT_EQ(headers.contentLength(), 5);
    EXPECT_EQ(headers.value("X-Trailer"), std::nullopt);
}

// Each entry of `values` becomes a Content-Length line of its own: two entries mean a repeated
// header, an empty list means no header.
struct LengthCase {
    QList<QByteArray> values;
    std::optional<qint64> length;
};

// Only digits count, apart from blanks around them, so a sign, a hex prefix or an inner space
// spoils the value. 9223372036854775807 is the largest qint64, and one more must give nullopt
// rather than wrap round. Repeats are accepted when they agree, on two lines or in one comma list:
// 7 and 7 give 7, 7 and 8 give nothing. A trailing comma leaves an empty item, which is refused.
const LengthCase LengthCases[] = {
    {{"0"}, 0},
    {{"1234"}, 1234},
    {{"  42  "}, 42},
    {{"9223372036854775807"}, 9223372036854775807LL},
    {{"9223372036854775808"}, std::nullopt},
    {{"99999999999999999999999"}, std::nullopt},
    {{"-1"}, std::nullopt},
    {{"+5"}, std::nullopt},
    {{"5x"}, std::nullopt},
    {{"0x10"}, std::nullopt},
    {{"1 2"}, std::nullopt},
    {{""}, std::nullopt},
    {{"7", "7"}, 7},
    {{"7, 7"}, 7},
    {{"7", "8"}, std::nullopt},
    {{"7, 8"}, std::nullopt},
    {{"7,"}, std::nullopt},
    {{}, std::nullopt},
};

TEST(HttpResponseHeadersTest, ContentLengthIsAPlainAgreedNumber)
{
    for (const LengthCase& c : LengthCases) {
        HttpResponseHeaders headers;
        headers.addLine("HTTP/1.1 200 OK\r\n");
        for (const QByteArray& value : c.values)
            headers.addLine("content-LENGTH: " + value + "\r\n");
        EXPECT_EQ(headers.contentLength(), c.length) << c.values.join('|').constData();
    }
}

struct RangeCase {
    const char* value;
    std::optional<ContentRange> range;
};

// The last byte is inclusive and must lie below the total: 0-99/100 covers everything, 0-99/99
// goes one byte too far. A total of * means unknown and is kept as nullopt, but * in place of the
// range is refused. The unit is matched in any case and needs a space after it.
const RangeCase RangeCases[] = {
    {"bytes 0-99/100", ContentRange{0, 99, 100}},
    {"bytes 100-199/1000", ContentRange{100, 199, 1000}},
    {"BYTES 5-5/*", ContentRange{5, 5, std::nullopt}},
    {"bytes  0-0/1", ContentRange{0, 0, 1}},
    {"bytes 0-9223372036854775806/9223372036854775807",
     ContentRange{0, 9223372036854775806LL, 9223372036854775807LL}},
    {"bytes 0-99/99", std::nullopt},
    {"bytes 10-9/100", std::nullopt},
    {"bytes */100", std::nullopt},
    {"bytes 0-99", std::nullopt},
    {"bytes -5/100", std::nullopt},
    {"bytes 0-/100", std::nullopt},
    {"bytes 0-99/", std::nullopt},
    {"bytes 0-99/1x", std::nullopt},
    {"bytes 0-99/100/200", std::nullopt},
    {"items 0-99/100", std::nullopt},
    {"bytes0-99/100", std::nullopt},
    {"bytes 0-99999999999999999999/*", std::nullopt},
    {"", std::nullopt},
};

TEST(HttpResponseHeadersTest, ContentRangeIsValidatedBytesRange)
{
    for (const RangeCase& c : RangeCases) {
        // The first literal is wrapped in QByteArray so that + joins text; two char pointers
        // cannot be added.
        const HttpResponseHeaders headers = Parse(
            {"HTTP/1.1 206 Partial Content\r\n", QByteArray("Content-Range: ") + c.value + "\r\n"});
        EXPECT_EQ(headers.contentRange(), c.range) << c.value;
    }
    EXPECT_EQ(Parse({"HTTP/1.1 206 Partial Content\r\n"}).contentRange(), std::nullopt);
}

TEST(HttpResponseHeadersTest, StrongValidatorIsAStrongTagOrADateOlderThanItsAnswer)
{
    const QByteArray date = "Last-Modified: Tue, 11 Jun 2024 08:00:00 GMT";
    // `validator` is the header text as it stands, quotes included, or empty when nothing is
    // strong enough. These dates count whole seconds, so a change later in the same second would
    // not show: 08:00:00 passes against an answer of 08:00:01 but not against one of 08:00:00.
    const struct {
        QList<QByteArray> lines;
        QByteArray validator;
    } cases[] = {
        {{"ETag: \"v1\""}, "\"v1\""},
        {{"ETag: \"v1\"", date, "Date: Tue, 25 Jun 2024 08:00:00 GMT"}, "\"v1\""},
        {{"ETag: W/\"v1\""}, ""},
        // A date is never sent where there is a tag, weak or not.
        {{"ETag: W/\"v1\"", date, "Date: Tue, 25 Jun 2024 08:00:00 GMT"}, ""},
        {{date, "Date: Tue, 25 Jun 2024 08:00:00 GMT"}, "Tue, 11 Jun 2024 08:00:00 GMT"},
        {{date, "Date: Tue, 11 Jun 2024 08:00:01 GMT"}, "Tue, 11 Jun 2024 08:00:00 GMT"},
        // Changed within the second of the answer, or when is unknown: weak.
        {{date, "Date: Tue, 11 Jun 2024 08:00:00 GMT"}, ""},
        {{date, "Date: Tue, 11 Jun 2024 07:00:00 GMT"}, ""},
        {{date}, ""},
        {{"Last-Modified: yesterday", "Date: Tue, 25 Jun 2024 08:00:00 GMT"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        HttpResponseHeaders headers;
        headers.addLine("HTTP/1.1 200 OK\r\n");
        for (const QByteArray& line : c.lines)
            headers.addLine(line + "\r\n");
        EXPECT_EQ(headers.strongValidator(), c.validator) << c.lines.join('|').constData();
    }
}

TEST(HttpResponseHeadersTest, AcceptsByteRangesOnlyWhenBytesIsListed)
{
    // Repeated headers count together here: none on one line and bytes on the next give true,
    // though value() would return just the first. List items are compared whole, so bytesx does
    // not pass for bytes.
    const struct {
        QList<QByteArray> lines;
        bool accepts;
    } cases[] = {
        {{"Accept-Ranges: bytes"}, true},
        {{"accept-ranges: Bytes"}, true},
        {{"Accept-Ranges: none, bytes"}, true},
        {{"Accept-Ranges: none"}, false},
        {{"Accept-Ranges: bytesx"}, false},
        {{"Accept-Ranges:"}, false},
        {{"Accept-Ranges: none", "Accept-Ranges: bytes"}, true},
        {{}, false},
    };
    for (const auto& c : cases) {
        HttpResponseHeaders headers;
        headers.addLine("HTTP/1.1 200 OK\r\n");
        for (const QByteArray& line : c.lines)
            headers.addLine(line + "\r\n");
        EXPECT_EQ(headers.acceptsByteRanges(), c.accepts) << c.lines.join('|').constData();
    }
}

TEST(HttpResponseHeadersTest, TooManyLinesOverflows)
{
    HttpResponseHeaders headers;
    headers.addLine("HTTP/1.1 200 OK\r\n");
    // The status line is the first line, so starting at 1 adds MaxLines - 1 headers and fills the
    // cap exactly.
    for (int i = 1; i < HttpResponseHeaders::MaxLines; ++i)
        headers.addLine("X-Line: " + QByteArray::number(i) + "\r\n");
    EXPECT_FALSE(headers.overflowed());
    headers.addLine("X-Last: straw\r\n");
    EXPECT_TRUE(headers.overflowed());
    // The line that breaks the cap is not stored.
    EXPECT_EQ(headers.value("X-Last"), std::nullopt);
    // Overflow sticks: a new response does not lift it.
    headers.addLine("HTTP/1.1 200 OK\r\n");
    EXPECT_TRUE(headers.overflowed());
}

TEST(HttpResponseHeadersTest, TooManyBytesOverflows)
{
    const QByteArray value(1000, 'v');
    HttpResponseHeaders headers;
    headers.addLine("HTTP/1.1 200 OK\r\n");
    // Size of the status line above, with its CRLF.
    qsizetype bytes = 17;
    int i = 0;
    // A line here has 1007 bytes: 5 for the name, colon and space, 1000 for the value, 2 for the
    // end. The % 10 keeps the number at one digit and so the size fixed. Asking for 1011 free
    // bytes keeps the sum within MaxBytes. The lines that fit must also stay within MaxLines, or
    // the line cap would trip first.
    while (bytes + 1011 <= HttpResponseHeaders::MaxBytes) {
        const QByteArray line = "X-" + QByteArray::number(i++ % 10) + ": " + value + "\r\n";
        bytes += line.size();
        headers.addLine(line);
    }
    EXPECT_FALSE(headers.overflowed());
    headers.addLine("X-More: " + value + "\r\n");
    EXPECT_TRUE(headers.overflowed());
}

TEST(HttpResponseHeadersTest, OneHugeLineOrStatusLineOverflows)
{
    // Longer than the whole byte cap by itself, so a single line has to trip it, and a status line
    // counts as a header does.
    const QByteArray huge(HttpResponseHeaders::MaxBytes + 1, 'a');
    HttpResponseHeaders header;
    header.addLine("HTTP/1.1 200 OK\r\n");
    header.addLine("X: " + huge);
    EXPECT_TRUE(header.overflowed());

    HttpResponseHeaders status;
    status.addLine("HTTP/1.1 200 " + huge);
    EXPECT_TRUE(status.overflowed());
}

TEST(HttpResponseHeadersTest, LineCapCountsEachResponseOnItsOwn)
{
    HttpResponseHeaders headers;
    for (int response = 0; response < 3; ++response) {
        headers.addLine("HTTP/1.1 302 Found\r\n");
        // With the status line and the empty line, these MaxLines - 2 headers make exactly
        // MaxLines. A count that ran on across responses would overflow in the second round.
        for (int i = 2; i < HttpResponseHeaders::MaxLines; ++i)
            headers.addLine("X: y\r\n");
        headers.addLine("\r\n");
    }
    EXPECT_FALSE(headers.overflowed());
    EXPECT_EQ(headers.statusCode(), 302);
}

TEST(HttpResponseHeadersTest, EndlessInterimResponsesOverflow)
{
    HttpResponseHeaders headers;
    // The line cap starts anew with each status line, so it cannot stop a long run of short
    // interim answers. MaxResponses does: that many are accepted, and the next status line trips
    // the flag.
    for (int i = 0; i < HttpResponseHeaders::MaxResponses; ++i) {
        headers.addLine("HTTP/1.1 100 Continue\r\n");
        headers.addLine("\r\n");
    }
    EXPECT_FALSE(headers.overflowed());
    EXPECT_EQ(headers.statusCode(), 100);
    headers.addLine("HTTP/1.1 100 Continue\r\n");
    EXPECT_TRUE(headers.overflowed());
}

TEST(HttpResponseHeadersTest, RetryAfterInSecondsOrAsADateAgainstTheAnswersDate)
{
    struct Case {
        const char* name;
        QList<QByteArray> headers;
        std::optional<qint64> seconds;
    };
    // A date becomes a wait by subtracting the answer's own Date: 08:51:07 less 08:49:37 is 90.
    // Measured against today's clock, the 1994 date would give 0 instead. A date already past
    // gives 0, while a negative number is refused.
    const Case cases[] = {
        {"Seconds", {"Retry-After: 120"}, 120},
        {"Zero", {"Retry-After: 0"}, 0},
        {"DateAfterTheAnswer", {"Date: Sun, 06 Nov 1994 08:49:37 GMT", "Retry-After: Sun, 06 Nov 1994 08:51:07 GMT"}, 90},
        {"DateBeforeTheAnswer", {"Date: Sun, 06 Nov 1994 08:49:37 GMT", "Retry-After: Sun, 06 Nov 1994 08:00:00 GMT"}, 0},
        {"None", {}, std::nullopt},
        {"Negative", {"Retry-After: -5"}, std::nullopt},
        {"Garbage", {"Retry-After: soon"}, std::nullopt},
        {"TooLarge", {"Retry-After: 99999999999999999999999"}, std::nullopt},
    };
    for (const Case& c : cases) {
        QList<QByteArray> lines{"HTTP/1.1 503 Service Unavailable\r\n"};
        for (const QByteArray& header : c.headers)
            lines.append(header + "\r\n");
        lines.append("\r\n");
        EXPECT_EQ(Parse(lines).retryAfter(), c.seconds) << c.name;
    }
}

} // namespace
