// Takes the file name from the input read as an address, checks it against
// the address, and sanitises it as the download does.
#include <cstddef>
#include <cstdint>

#include "downloads/download_texts.h"
#include "safe_name_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString address =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString name = FileNameFromUrl(address);
    FUZZ_CHECK(name.contains(u'.'));
    FUZZ_CHECK(name == QStringLiteral("index.html") || address.endsWith(name));
    FUZZ_CHECK(!name.chopped(1).contains(u'/'));
    CheckSafeFileName(name);
    return 0;
}
