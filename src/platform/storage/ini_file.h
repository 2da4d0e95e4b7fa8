#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/storage/profile_ini.h"

// ProfileIni on a file. The file is read once, at construction: a missing
// file opens empty and is created by the first save; a file that exists but
// cannot be read (a directory, a special file, a read error, larger than
// MaxFileSize) also opens empty, and then save() refuses, so such a file is
// never replaced by what little was known of it.
//
// Text is Windows-1251, or UTF-8 when the file starts with a UTF-8 byte-order
// mark. Lines are split at "\n" with an optional "\r" before it; save()
// writes "\r\n". Lines before the first section, comments (';' or '#'),
// blank and malformed lines, and every key the program never wrote are
// written back byte for byte (as long as the encoding stays the same). A key
// that is written keeps its line's place; a new key goes after the last line
// of its section; a new section goes at the end of the file. When names occur
// more than once, the first section and the first key of that name count.
//
// save() writes a temporary file in the same folder (unnamed until it is
// whole, where the file system allows), flushes it to disk and renames it
// over the file, keeping the old file's mode (0644 for a new
// file). It writes Windows-1251 when every character can be written in it,
// otherwise UTF-8 with a byte-order mark, so nothing typed is lost.
class IniFile : public ProfileIni {
public:
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    explicit IniFile(const QString& path);

    QString path() const override;
    bool contains(const QString& section, const QString& key) const override;
    QString readString(const QString& section, const QString& key,
                       const QString& fallback) const override;
    // Line breaks in `value` become spaces: a value is one line and can never
    // start a section or key of its own. Section and key names are the
    // program's own: not empty, without '=', ']' or line breaks.
    void writeString(const QString& section, const QString& key, const QString& value) override;
    [[nodiscard]] bool save() override;

protected:
    // The steps of save() that can fail, so tests can make them fail as a
    // full disk or a lost device would. Each returns false on failure, with
    // errno set.
    [[nodiscard]] virtual bool writeBytes(int fd, const QByteArray& bytes);
    [[nodiscard]] virtual bool syncFile(int fd);
    [[nodiscard]] virtual bool renameFile(const QByteArray& from, const QByteArray& to);

private:
    enum class Encoding { Windows1251, Utf8 };
    enum class LineKind { Other, Section, Key };

    struct Line {
        LineKind kind = LineKind::Other;
        QString name;        // section name or key name
        QString folded;      // `name` case-folded, for lookups
        QString value;       // key value
        QString text;        // the whole line, decoded
        QByteArray bytes;    // the line as it is in the file, without its end
        bool changed = false;
    };

    void load();
    void parse(const QByteArray& content);
    static Line parsedLine(const QString& text);
    qsizetype findSection(const QString& section) const;
    // Index of the first key line in the section at `sectionIndex`, or -1.
    qsizetype findKey(qsizetype sectionIndex, const QString& key) const;
    qsizetype sectionEnd(qsizetype sectionIndex) const;
    Encoding encodingToWrite() const;
    QByteArray encodedLine(const Line& line, Encoding encoding) const;
    QByteArray content(Encoding encoding) const;
    [[nodiscard]] bool replaceFile(const QByteArray& content);

    QString m_path;
    QList<Line> m_lines;
    Encoding m_encoding = Encoding::Windows1251;
    bool m_readable = true;
};
