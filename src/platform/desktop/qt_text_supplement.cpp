#include "platform/desktop/qt_text_supplement.h"

#include <cstring>

namespace {

struct Text {
    const char* context;
    const char* source;
    const char* russian;
};

// The texts as the catalogues of the older releases say them, with the
// shortcut letter of the new source.
constexpr Text Texts[] = {
    {"QFileDialog", "&Look in:", "&Перейти к:"},
    {"QFileDialog", "Files of &type:", "&Типы файлов:"},
};

} // namespace

QString QtTextSupplement::translate(const char* context, const char* sourceText, const char*, int) const
{
    if (!context || !sourceText)
        return {};
    for (const Text& text : Texts) {
        if (std::strcmp(text.context, context) == 0 && std::strcmp(text.source, sourceText) == 0)
            return QString::fromUtf8(text.russian);
    }
    return {};
}
