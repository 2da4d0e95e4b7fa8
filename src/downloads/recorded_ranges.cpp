#include "downloads/recorded_ranges.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// The text of a file with no range written yet: an empty text is the record
// of a file whose size is its prefix.
const QString NoRanges = QStringLiteral("none");

} // namespace

QString RecordedRangesText(const FileWriter::Ranges& ranges)
{
    if (ranges.empty())
        return NoRanges;
    QStringList parts;
    for (const auto& [first, end] : ranges)
        parts.append(QString::number(first) + u'-' + QString::number(end - 1));
    return parts.join(u',');
}

FileWriter::Ranges RecordedRanges(const QString& text)
{
    FileWriter::Ranges ranges;
    if (text == NoRanges)
        return ranges;
    for (const QString& part : text.split(u',')) {
        const qsizetype dash = part.indexOf(u'-');
        bool firstRead = false;
        bool lastRead = false;
        const quint64 first = part.left(dash).toULongLong(&firstRead);
        const quint64 last = part.mid(dash + 1).toULongLong(&lastRead);
        // A record that cannot be read keeps nothing: the file starts over.
        if (dash <= 0 || !firstRead || !lastRead || last < first || last == std::numeric_limits<quint64>::max())
            return {};
        ranges.emplace_back(first, last + 1);
    }
    std::sort(ranges.begin(), ranges.end());
    FileWriter::Ranges joined;
    for (const auto& range : ranges) {
        if (!joined.empty() && range.first <= joined.back().second)
            joined.back().second = std::max(joined.back().second, range.second);
        else
            joined.push_back(range);
    }
    return joined;
}

quint64 RecordedPrefix(const QString& text)
{
    const FileWriter::Ranges ranges = RecordedRanges(text);
    return !ranges.empty() && ranges.front().first == 0 ? ranges.front().second : 0;
}
