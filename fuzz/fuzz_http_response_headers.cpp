// Feeds the input as header lines, split after each LF as libcurl delivers
// them, and checks what the parser reports.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "platform/net/http_response_headers.h"

// Cuts the input into lines, feeds them to one HttpResponseHeaders in order, then checks that its
// answers agree with each other.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    HttpResponseHeaders headers;
    qsizetype start = 0;
    // A last piece without LF is still fed: "A: 1\r\nB" gives slices 0 to 6 and 6 to 7.
    while (start < input.size()) {
        const qsizetype lf = input.indexOf('\n', start);
        const qsizetype end = lf < 0 ? input.size() : lf + 1;
        headers.addLine(input.sliced(start, end - start));
        start = end;
    }

    const int status = headers.statusCode();
    FUZZ_CHECK(status == 0 || (status >= 100 && status <= 599));
    // Status 0 stands for no status, so no reason phrase may come with it.
    FUZZ_CHECK(status != 0 || headers.reasonPhrase().isEmpty());
    if (const auto length = headers.contentLength())
        FUZZ_CHECK(*length >= 0);
    if (const auto range = headers.contentRange()) {
        FUZZ_CHECK(range->first >= 0 && range->first <= range->last);
        // The last position is inclusive: with a total of 100 it may be 99 at most.
        FUZZ_CHECK(!range->total || range->last < *range->total);
    }
    for (const char* name : {"content-type", "Content-Disposition", "location", ""}) {
        if (const auto value = headers.value(name)) {
            FUZZ_CHECK(!value->contains('\r') && !value->contains('\n') && !value->contains('\0'));
            FUZZ_CHECK(value->size() <= HttpResponseHeaders::MaxBytes);
        }
    }
    // The result has no property to check; the call only runs the code on this input.
    headers.acceptsByteRanges();
    return 0;
}
