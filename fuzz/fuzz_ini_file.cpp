// Reads the input as a Window.ini or Settings.ini and checks that a save of
// what was read reads back the same, before and after a value is written.
// The names looked up come from the input's own lines, so the keys the file
// holds are among them.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringDecoder>
#include <QTemporaryDir>

#include "fuzz_check.h"
#include "platform/storage/ini_file.h"

namespace {

struct Name {
    QString section;
    QString key;
};

// The file's text as the reader decodes it: UTF-8 after a byte-order mark,
// Windows-1251 otherwise.
QString DecodedText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

// Every "[section]" and "key=" of the text, paired as a reader would pair
// them, plus a name that no file holds.
QList<Name> NamesIn(const QString& text)
{
    QList<Name> names{{QStringLiteral("Fuzz"), QStringLiteral("Absent")}};
    QString section;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        const qsizetype close = trimmed.indexOf(u']');
        if (trimmed.startsWith(u'[') && close > 0) {
            section = trimmed.mid(1, close - 1).trimmed();
        } else if (const qsizetype equals = trimmed.indexOf(u'='); equals > 0) {
            names.append({section, trimmed.left(equals).trimmed()});
        }
    }
    return names;
}

QList<QString> ValuesOf(const IniFile& ini, const QList<Name>& names)
{
    QList<QString> values;
    for (const Name& name : names)
        values.append(ini.readString(name.section, name.key, QStringLiteral("\x01missing")));
    return values;
}

// A name the program could write: its own names are plain words, never one
// that starts with a byte-order mark, which a line of UTF-8 drops on reading.
bool IsUsableName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'=') && !name.contains(u']') && !name.contains(u'\n')
           && !name.contains(u'\r') && name == name.trimmed() && !name.startsWith(u'[')
           && !name.startsWith(u';') && !name.startsWith(u'#') && !name.startsWith(QChar(0xFEFF));
}

// What a written value reads back as: one line, without blanks around it,
// at most the longest value.
QString ReadBackOf(QString value)
{
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    while (!value.isEmpty() && (value.front() == u' ' || value.front() == u'\t'))
        value.remove(0, 1);
    while (!value.isEmpty() && (value.back() == u' ' || value.back() == u'\t'))
        value.chop(1);
    if (value.size() > ProfileIni::MaxValueLength)
        value.truncate(value.at(ProfileIni::MaxValueLength - 1).isHighSurrogate() ? ProfileIni::MaxValueLength - 1
                                                                                   : ProfileIni::MaxValueLength);
    return value;
}

// In memory where the machine has such a folder: every save syncs the file.
// The folder goes when the run ends.
const QString& FilePath()
{
    static const QTemporaryDir folder(
        (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath())
        + QStringLiteral("/veltrane-fuzz-ini-XXXXXX"));
    static const QString path = folder.filePath(QStringLiteral("Settings.ini"));
    FUZZ_CHECK(folder.isValid());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString& path = FilePath();
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(input) == input.size());
    }
    const QList<Name> names = NamesIn(DecodedText(input));

    IniFile read(path);
    const QList<QString> values = ValuesOf(read, names);
    FUZZ_CHECK(read.save());
    FUZZ_CHECK(ValuesOf(IniFile(path), names) == values);

    // A value written among the file's own keys, with text the code page
    // may not hold, reads back as written and leaves every other key alone.
    IniFile changed(path);
    const Name target = IsUsableName(names.back().section) && IsUsableName(names.back().key)
                            ? names.back()
                            : Name{QStringLiteral("Fuzz"), QStringLiteral("Value")};
    const QString value = QString::fromUtf8(input.left(4096));
    changed.writeString(target.section, target.key, value);
    FUZZ_CHECK(changed.save());
    const IniFile reread(path);
    FUZZ_CHECK(reread.readString(target.section, target.key, {}) == ReadBackOf(value));
    const QList<QString> after = ValuesOf(reread, names);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const bool same = names.at(i).section.compare(target.section, Qt::CaseInsensitive) == 0
                          && names.at(i).key.compare(target.key, Qt::CaseInsensitive) == 0;
        if (!same)
            FUZZ_CHECK(after.at(i) == values.at(i));
    }
    return 0;
}
