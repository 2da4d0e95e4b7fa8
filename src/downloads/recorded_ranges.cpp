#include "downloads/recorded_ranges.h"

#include <QStringList>

#include <algorithm>

QString RecordedRangesText(const FileWriter::Ranges& ranges)
{
    QStringList parts;
    for (const auto& [first, end] : ranges)
        parts.append(QString::number(first) + u'-' + QString::number(end - 1));
    return parts.join(u',');
}

quint64 RecordedPrefix(const QString& text)
{
    quint64 prefix = 0;
    for (const QString& part : text.split(u',')) {
        const qsizetype dash = part.indexOf(u'-');
        bool firstRead = false;
        bool lastRead = false;
        const quint64 first = part.left(dash).toULongLong(&firstRead);
        const quint64 last = part.mid(dash + 1).toULongLong(&lastRead);
        // A record that cannot be read keeps nothing: the file starts over.
        if (dash <= 0 || !firstRead || !lastRead || last < first)
            return 0;
        if (first > prefix)
            break;
        prefix = std::max(prefix, last + 1);
    }
    return prefix;
}
