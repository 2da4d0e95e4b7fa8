// Which answers may reach a download's file, and where.
#include <gtest/gtest.h>

#include "downloads/answer_check.h"
#include "platform/net/http_response_headers.h"

namespace {

using Use = AnswerCheck::Use;

HttpResponseHeaders Answer(const QByteArray& head)
{
    HttpResponseHeaders headers;
    for (const QByteArray& line : head.split('\n'))
        headers.addLine(line + '\n');
    headers.addLine("\r\n");
    return headers;
}

const AnswerCheck::Asked RestOfV1{true, 1000, 0, QStringLiteral("\"v1\""), 5000};
const AnswerCheck::Asked SliceOfV1{true, 1000, 1999, QStringLiteral("\"v1\""), 5000};
const AnswerCheck::Asked Plain{};

struct CheckCase {
    const char* name;
    QByteArray head;
    AnswerCheck::Asked asked;
    Use use;
};

class AnswerCheckTest : public testing::TestWithParam<CheckCase> {};

} // namespace

TEST_P(AnswerCheckTest, TellsWhereTheAnswerMayBeWritten)
{
    const CheckCase& c = GetParam();
    EXPECT_EQ(AnswerCheck::use(Answer(c.head), c.asked), c.use);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerCheckTest,
    testing::Values(
        CheckCase{"WholeToAPlainRequest", "HTTP/1.1 200 OK\r\nETag: \"v1\"", Plain, Use::Whole},
        CheckCase{"WholeToARange", "HTTP/1.1 200 OK\r\nETag: \"v2\"", RestOfV1, Use::Whole},
        CheckCase{"TheRest", "HTTP/1.1 206 Partial\r\nETag: \"v1\"\r\nContent-Range: bytes 1000-4999/5000\r\n"
                             "Content-Length: 4000", RestOfV1, Use::Append},
        CheckCase{"TheSlice", "HTTP/1.1 206 Partial\r\nETag: \"v1\"\r\nContent-Range: bytes 1000-1999/5000",
                  SliceOfV1, Use::Append},
        CheckCase{"PartToAPlainRequest", "HTTP/1.1 206 Partial\r\nETag: \"v1\"\r\nContent-Range: bytes 0-4999/5000",
                  Plain, Use::Refuse},
        CheckCase{"FromAnotherOffset", "HTTP/1.1 206 Partial\r\nETag: \"v1\"\r\nContent-Range: bytes 2000-4999/5000",
                  RestOfV1, Use::Refuse},
        CheckCase{"NotToTheEnd", "HTTP/1.1 206 Partial\r\nETag: \"v1\"\r\nContent-Range: bytes 1000-3999/5000",
                  RestOfV1, Use::Refuse},
        CheckCase{"ShorterSlice", "HTTP/1.1 206 Partial\r\nETag: \"v1\"\r\nContent-Range: bytes 1000-1499/5000",
                  SliceOfV1, Use::Refuse},
        CheckCase{"AnotherTag", "HTTP/1.1 206 Partial\r\nETag: \"v2\"\r\nContent-Range: bytes 1000-4999/5000",
                  RestOfV1, Use::AskWithoutRange},
        CheckCase{"NoTag", "HTTP/1.1 206 Partial\r\nContent-Range: bytes 1000-4999/5000", RestOfV1,
                  Use::AskWithoutRange},
        CheckCase{"DateWhereATagWasAsked", "HTTP/1.1 206 Partial\r\nLast-Modified: Mon, 10 Jun 2024 08:00:00 GMT\r\n"
                                           "Content-Range: bytes 1000-4999/5000", RestOfV1, Use::AskWithoutRange},
        CheckCase{"AnotherTotal", "HTTP/1.1 206 Partial\r\nETag: \"v1\"\r\nContent-Range: bytes 1000-5999/6000",
                  RestOfV1, Use::AskWithoutRange},
        CheckCase{"UnknownTotal", "HTTP/1.1 206 Partial\r\nETag: \"v1\"\r\nContent-Range: bytes 1000-4999/*",
                  RestOfV1, Use::AskWithoutRange},
        CheckCase{"Multipart", "HTTP/1.1 206 Partial\r\nETag: \"v1\"\r\nContent-Range: bytes 1000-4999/5000\r\n"
                               "Content-Type: multipart/byteranges; boundary=b", RestOfV1, Use::AskWithoutRange},
        CheckCase{"NoContentRange", "HTTP/1.1 206 Partial\r\nETag: \"v1\"", RestOfV1, Use::AskWithoutRange},
        CheckCase{"LengthIsNotTheRange", "HTTP/1.1 206 Partial\r\nETag: \"v1\"\r\nContent-Range: bytes 1000-4999/5000\r\n"
                                         "Content-Length: 4140", RestOfV1, Use::AskWithoutRange},
        CheckCase{"Encoded", "HTTP/1.1 206 Partial\r\nETag: \"v1\"\r\nContent-Range: bytes 1000-4999/5000\r\n"
                             "Content-Encoding: gzip", RestOfV1, Use::AskWithoutRange},
        CheckCase{"NotSatisfiable", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */5000", RestOfV1,
                  Use::AskWithoutRange}),
    [](const auto& info) { return std::string(info.param.name); });
