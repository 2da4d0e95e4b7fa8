// Parses the input as a Content-Disposition value and sanitises the name it
// gives; the input is also sanitised directly, read as UTF-8 and as UTF-16,
// to reach names the header parser would never produce.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/net/content_disposition.h"
#include "safe_name_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<QString> name = ContentDispositionFileName(input)) {
        FUZZ_CHECK(!name->isEmpty());
        CheckSafeFileName(*name);
    }
    CheckSafeFileName(QString::fromUtf8(input));
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    CheckSafeFileName(QString::fromStdU16String(units));
    return 0;
}
