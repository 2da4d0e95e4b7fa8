// Reads the input as text typed into the address box: whatever the text,
// the result is no address or one the view can navigate to, and an address
// typed again as its own text stands for the same address.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "platform/engine/typed_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QUrl address = AddressFromText(text);
    if (!address.isValid())
        return 0;
    FUZZ_CHECK(!address.scheme().isEmpty());
    const QString scheme = address.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp")) {
        FUZZ_CHECK(!address.host().isEmpty());
        FUZZ_CHECK(AddressFromText(address.toString()) == address);
    }
    if (text.startsWith(u'/'))
        FUZZ_CHECK(address.isLocalFile());
    return 0;
}
