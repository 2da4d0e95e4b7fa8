/*
 * Holds an INI file in memory as an ordered list of lines, answers lookups from that list and
 * writes the whole list back on request. Construction reads the file and parses each line into its
 * kind, name and value beside its original bytes. Reads and writeString() then work on the list
 * alone, so a new value reaches the disk only with save(). That picks one encoding for the whole
 * file, joins the lines and has replaceFile() swap the result in; only after success do the lines
 * count as unchanged.
 */
#include "platform/storage/ini_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// parse() skips exactly 3 bytes when it finds this mark, so the two must change together.
constexpr char Utf8Bom[] = "\xEF\xBB\xBF";
constexpr const char* AnsiCodePage = "windows-1251";
constexpr mode_t NewFileMode = 0644;

// Gives the unnamed file `fd` a free name beside `target`; empty on failure,
// with errno set.
QByteArray linkedName(int fd, const QByteArray& target)
{
    // linkat() follows this /proc link to the open file itself, which is how a file without a name
    // gets one.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        // Only a name already taken is worth another random suffix; any other error would come
        // back on each attempt.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimmedBlanks(QStringView text)
{
    // Only spaces and tabs go; other white space stays part of the name or value.
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text.toString();
}

// At most `limit` UTF-16 units, never splitting a surrogate pair.
QString cut(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype length = limit;
    // With limit 4, three letters and an emoji make 5 units. Unit 3 is the emoji's first half, so
    // the cut moves back to 3 and leaves the letters alone.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

QString oneLine(QString value)
{
    // Each character is replaced on its own, so a CR LF pair becomes two blanks.
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

// The whole file, or nothing when it exists but cannot be read (errno set);
// an empty array with errno ENOENT when it does not exist.
std::optional<QByteArray> readWholeFile(const QByteArray& path, qint64 limit)
{
    // O_NONBLOCK: a FIFO in the file's place must not hang the start-up.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // A missing file counts as an empty one, which keeps the object writable; any other open error
    // gives nothing and so blocks save().
    if (fd < 0)
        return errno == ENOENT ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    struct stat info {};
    std::optional<QByteArray> result;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit) {
        QByteArray content;
        char buffer[64 * 1024];
        bool failed = false;
        while (!failed) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            // The size is checked again while reading, because the file can grow after fstat(). A
            // read of 0 bytes is the normal end and leaves `failed` false.
            failed = got < 0 || content.size() + got > limit;
            if (got <= 0)
                break;
            content.append(buffer, got);
        }
        if (!failed)
            result = content;
    }
    ::close(fd);
    return result;
}

} // namespace

IniFile::IniFile(const QString& path)
    : m_path(path)
{
    load();
}

QString IniFile::path() const
{
    return m_path;
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    // A missing section gives -1, which findKey() passes on, so callers need no check of their
    // own.
    return findKey(findSection(section), key) >= 0;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& fallback) const
{
    const qsizetype index = findKey(findSection(section), key);
    // The length limit applies to the returned copy only; the stored line keeps its full value and
    // is saved whole.
    return index < 0 ? fallback : cut(m_lines.at(index).value, MaxValueLength);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    Line line;
    line.kind = LineKind::Key;
    line.name = key;
    line.folded = key.toCaseFolded();
    line.value = oneLine(value);
    line.changed = true;

    qsizetype sectionIndex = findSection(section);
    if (sectionIndex < 0) {
        Line header;
        header.kind = LineKind::Section;
        header.name = section;
        header.folded = section.toCaseFolded();
        header.text = QLatin1Char('[') + section + QLatin1Char(']');
        header.changed = true;
        sectionIndex = m_lines.size();
        m_lines.append(header);
    }
    const qsizetype keyIndex = findKey(sectionIndex, key);
    if (keyIndex >= 0) {
        Line& old = m_lines[keyIndex];
        // An equal value leaves the line untouched, so its blanks around '=' and its original
        // bytes survive. A different one rebuilds the line: "Name = 1" set to 2 becomes "Name=2".
        if (old.value == line.value)
            return;
        // The file's spelling of the name stays.
        line.name = old.name;
        line.text = line.name + QLatin1Char('=') + line.value;
        old = line;
        return;
    }
    line.text = line.name + QLatin1Char('=') + line.value;
    qsizetype at = sectionEnd(sectionIndex);
    // Blank lines that separate this section from the next stay below the new key. With the header
    // at 0, a key at 1, a blank line at 2 and the next header at 3, `at` goes from 3 to 2. The
    // first test stops the walk at the header, so the key never lands above it.
    while (at - 1 > sectionIndex && trimmedBlanks(m_lines.at(at - 1).text).isEmpty())
        --at;
    m_lines.insert(at, line);
}

bool IniFile::save()
{
    if (!m_readable) {
        errno = EIO;
        return false;
    }
    const Encoding encoding = encodingToWrite();
    // The encoded lines are kept aside until the file is replaced. After a failure the old bytes,
    // `changed` flags and encoding still match each other, and save() can be called again.
    QList<QByteArray> lines;
    lines.reserve(m_lines.size());
    QByteArray content = encoding == Encoding::Utf8 ? QByteArray(Utf8Bom) : QByteArray();
    for (const Line& line : m_lines) {
        lines.append(encodedLine(line, encoding));
        content += lines.back();
        // The last line gets an end too, even if it had none in the file. parse() makes no extra
        // line from a final line end, so repeated saves do not grow the file.
        content += "\r\n";
    }
    if (!replaceFile(content))
        return false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        m_lines[i].bytes = lines.at(i);
        m_lines[i].changed = false;
    }
    // The stored bytes are now in this encoding, and encodedLine() relies on m_encoding to tell
    // whether it may reuse them.
    m_encoding = encoding;
    return true;
}

bool IniFile::writeBytes(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write() may take fewer bytes than asked, so the loop goes on from `done` until all are
        // written.
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

bool IniFile::syncFile(int fd)
{
    return ::fsync(fd) == 0;
}

bool IniFile::renameFile(const QByteArray& from, const QByteArray& to)
{
    return ::rename(from.constData(), to.constData()) == 0;
}

void IniFile::load()
{
    const auto content = readWholeFile(QFile::encodeName(m_path), MaxFileSize);
    m_readable = content.has_value();
    if (content)
        parse(*content);
}

void IniFile::parse(const QByteArray& content)
{
    QByteArrayView rest(content);
    if (rest.startsWith(QByteArrayView(Utf8Bom))) {
        m_encoding = Encoding::Utf8;
        rest = rest.sliced(3);
    }
    QStringDecoder ansi(AnsiCodePage, QStringConverter::Flag::Stateless);
    bool inSection = false;
    while (!rest.isEmpty()) {
        // Splitting before decoding is sound because in both encodings the byte for "\n" is never
        // part of another character.
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView bytes = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        const QString text = m_encoding == Encoding::Utf8 ? QString::fromUtf8(bytes)
                                                          : QString(ansi.decode(bytes));
        Line line = parsedLine(text);
        inSection = inSection || line.kind == LineKind::Section;
        // Above the first section even "a=1" is stored as plain text, without a name or value.
        if (!inSection) {
            line = Line();
            line.text = text;
        }
        line.bytes = bytes.toByteArray();
        m_lines.append(line);
    }
}

IniFile::Line IniFile::parsedLine(const QString& text)
{
    Line line;
    line.text = text;
    const QString trimmed = trimmedBlanks(text);
    // The first ']' closes the name, so "[Main] x" is section "Main". Without a ']' the line is
    // judged like any other: "[a=1" is a key named "[a".
    const qsizetype close = trimmed.indexOf(u']');
    // The first '=' divides the line, so "a=b=c" gives the name "a" and the value "b=c".
    const qsizetype equals = trimmed.indexOf(u'=');
    if (trimmed.startsWith(u'[') && close > 0) {
        line.kind = LineKind::Section;
        line.name = trimmedBlanks(QStringView(trimmed).sliced(1, close - 1));
    } else if (trimmed.startsWith(u';') || trimmed.startsWith(u'#') || equals < 0) {
        return line;
    } else {
        line.name = trimmedBlanks(QStringView(trimmed).first(equals));
        line.value = trimmedBlanks(QStringView(trimmed).sliced(equals + 1));
        // A line such as "=x" has no name to look up; as Other it is skipped by findKey() but
        // still written back.
        line.kind = line.name.isEmpty() ? LineKind::Other : LineKind::Key;
    }
    line.folded = line.name.toCaseFolded();
    return line;
}

qsizetype IniFile::findSection(const QString& section) const
{
    const QString folded = section.toCaseFolded();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines.at(i).kind == LineKind::Section && m_lines.at(i).folded == folded)
            return i;
    }
    return -1;
}

qsizetype IniFile::findKey(qsizetype sectionIndex, const QString& key) const
{
    if (sectionIndex < 0)
        return -1;
    const QString folded = key.toCaseFolded();
    for (qsizetype i = sectionIndex + 1; i < m_lines.size(); ++i) {
        const Line& line = m_lines.at(i);
        // The search ends at the next header, so keys under a later section of the same name are
        // not seen.
        if (line.kind == LineKind::Section)
            break;
        if (line.kind == LineKind::Key && line.folded == folded)
            return i;
    }
    return -1;
}

qsizetype IniFile::sectionEnd(qsizetype sectionIndex) const
{
    // The result is the index of the next header, or the list's size for the last section; both
    // are valid insert positions.
    qsizetype i = sectionIndex + 1;
    while (i < m_lines.size() && m_lines.at(i).kind != LineKind::Section)
        ++i;
    return i;
}

IniFile::Encoding IniFile::encodingToWrite() const
{
    // Lines kept from a Windows-1251 file are written back as they were
    // read, so only the others need to fit the code page.
    QStringEncoder ansi(AnsiCodePage, QStringConverter::Flag::Stateless);
    for (const Line& line : m_lines) {
        // In a UTF-8 file every line is tested, changed or not, until one does not fit. If all
        // fit, the file goes back to Windows-1251 and loses its mark.
        if (line.changed || m_encoding != Encoding::Windows1251) {
            // The encoder is lazy: only the conversion to bytes runs it.
            const QByteArray bytes = ansi.encode(line.text);
        }
        if (ansi.hasError())
            return Encoding::Utf8;
    }
    return Encoding::Windows1251;
}

QByteArray IniFile::encodedLine(const Line& line, Encoding encoding) const
{
    // The original bytes are reusable only in the encoding they were read or last saved in. When
    // the file turns to UTF-8, unchanged lines are encoded anew too: "ж" is E6 in Windows-1251 but
    // D0 B6 in UTF-8.
    if (!line.changed && encoding == m_encoding)
        return line.bytes;
    if (encoding == Encoding::Utf8)
        return line.text.toUtf8();
    QStringEncoder ansi(AnsiCodePage, QStringConverter::Flag::Stateless);
    return ansi.encode(line.text);
}

bool IniFile::replaceFile(const QByteArray& content)
{
    const QByteArray target = QFile::encodeName(m_path);
    struct stat info {};
    // The mask drops the file type bits from st_mode and keeps the permission bits for fchmod().
    const mode_t mode = ::stat(target.constData(), &info) == 0 && S_ISREG(info.st_mode)
                            ? (info.st_mode & 07777)
                            : NewFileMode;
    // The temporary file must be in the target's folder, as neither linkat() nor rename() works
    // across file systems.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath());
    // An unnamed file, named only once it is whole: a process killed while
    // writing leaves nothing behind. Where the file system cannot make one,
    // a named temporary file.
    QByteArray temporary;
    int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) {
        temporary = target + ".XXXXXX";
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    }
    if (fd < 0)
        return false;
    // fchmod() is needed because the umask narrows the mode given to open(), and mkostemp()
    // creates its file as 0600. The data is flushed before the rename, so that after a power loss
    // the name does not lead to content that never reached the disk.
    bool written = ::fchmod(fd, mode) == 0 && writeBytes(fd, content) && syncFile(fd);
    if (written && temporary.isEmpty()) {
        temporary = linkedName(fd, target);
        written = !temporary.isEmpty();
    }
    // close() stands first so that the descriptor is released even when an earlier step failed;
    // its own failure also counts as a failed write.
    written = ::close(fd) == 0 && written;
    if (!written || !renameFile(temporary, target)) {
        // unlink() may overwrite errno, so the cause of the failure is saved for the caller first.
        const int error = errno;
        if (!temporary.isEmpty())
            ::unlink(temporary.constData());
        errno = error;
        return false;
    }
    // Make the new name itself durable; the file is already in place.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}
