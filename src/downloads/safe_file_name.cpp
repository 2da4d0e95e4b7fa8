#include "downloads/safe_file_name.h"

#include <QTextBoundaryFinder>

namespace {

// An extension longer than this is more likely part of the name; cutting it
// keeps more of what the user recognises.
constexpr qsizetype MaxExtensionBytes = 32;

QString lastComponent(const QString& name)
{
    qsizetype end = name.size();
    while (end > 0 && (name[end - 1] == u'/' || name[end - 1] == u'\\'))
        --end;
    qsizetype start = end;
    while (start > 0 && name[start - 1] != u'/' && name[start - 1] != u'\\')
        --start;
    return name.sliced(start, end - start);
}

bool isDropped(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:     // C0, DEL, C1, including NUL and line breaks
    case QChar::Other_Format:      // bidi overrides that disguise extensions, zero-width marks
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Surrogate:   // pairs are taken apart before, so only lone halves
        return true;
    default:
        return c.isNonCharacter();
    }
}

QString dropUnwanted(const QString& name)
{
    QString kept;
    kept.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(name[i], name[i + 1]);
            if (!QChar::isNonCharacter(code) && QChar::category(code) != QChar::Other_Format) {
                kept.append(name[i]);
                kept.append(name[i + 1]);
            }
            ++i;
            continue;
        }
        if (!isDropped(name[i]))
            kept.append(name[i]);
    }
    return kept;
}

QString replaceUnportable(QString name)
{
    for (QChar& c : name) {
        if (QStringView(u":*?\"<>|").contains(c))
            c = u'_';
    }
    return name;
}

bool isTrimmed(QChar c) { return c.isSpace() || c == u'.'; }

QString trimEnds(const QString& name)
{
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && isTrimmed(name[start]))
        ++start;
    while (end > start && isTrimmed(name[end - 1]))
        --end;
    return name.sliced(start, end - start);
}

qsizetype utf8Size(QStringView text) { return text.toUtf8().size(); }

// The longest start of `text` that fits in `maxBytes` of UTF-8 and ends on a
// boundary between characters as the user sees them.
QString cutToBytes(const QString& text, qsizetype maxBytes)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    qsizetype bytes = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        // The finder can put a boundary between the halves of a surrogate
        // pair (seen after some Indic letters); such a cut would corrupt the
        // character, so the segment runs on to the next boundary.
        if (next < text.size() && text[next].isLowSurrogate())
            continue;
        bytes += utf8Size(QStringView(text).sliced(fits, next - fits));
        if (bytes > maxBytes)
            break;
        fits = next;
    }
    return text.first(fits);
}

QString cutKeepingExtension(const QString& name)
{
    if (utf8Size(name) <= MaxFileNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 ? name.sliced(dot) : QString();
    const qsizetype extensionBytes = utf8Size(extension);
    if (extension.isEmpty() || extensionBytes > MaxExtensionBytes)
        return cutToBytes(name, MaxFileNameBytes);
    return cutToBytes(name.first(dot), MaxFileNameBytes - extensionBytes) + extension;
}

// Where the extension of a name starts: its last dot, or the dot of ".tar"
// before a last part of up to four characters ("a.tar.gz", "a.tar.zst").
// The size of the name when it has no extension that fits MaxExtensionBytes.
qsizetype extensionStart(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || utf8Size(QStringView(name).sliced(dot)) > MaxExtensionBytes)
        return name.size();
    const QStringView stem = QStringView(name).first(dot);
    if (name.size() - dot - 1 <= 4 && stem.size() > 4 && stem.endsWith(u".tar", Qt::CaseInsensitive))
        return dot - 4;
    return dot;
}

} // namespace

QString SafeFileName(const QString& suggested)
{
    QString name = replaceUnportable(dropUnwanted(lastComponent(suggested)));
    // Trimmed again after the cut, which may end on a blank or a dot, or
    // leave only the extension.
    return trimEnds(cutKeepingExtension(trimEnds(name)));
}

QString NumberedFileName(const QString& name, int number)
{
    const qsizetype start = extensionStart(name);
    const QString tail = QStringLiteral(" (%1)").arg(number) + name.sliced(start);
    return cutToBytes(name.first(start), MaxFileNameBytes - utf8Size(tail)) + tail;
}
