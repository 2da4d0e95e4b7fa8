#pragma once

#include <QByteArray>
#include <QUrl>

// The file-system calls that a download makes for the file it writes.
// Paths are in the file system's encoding (QFile::encodeName); files are
// open descriptors, -1 for none. The calls that return an int return 0 or
// the errno value of their failure; one that fails leaves its output as it
// was.
class FileSystem {
public:
    enum class Kind { Regular, Link, Other };
    // What tells one file from another that later takes its name.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Status {
        Kind kind = Kind::Other;
        quint64 size = 0;
        Identity identity;
    };

    virtual ~FileSystem() = default;

    // Opens the existing file `path` for writing at its end; a link is
    // never followed (ELOOP).
    [[nodiscard]] virtual int openForAppend(const QByteArray& path, int& file) = 0;
    // Opens the existing file `path` for writing by position (writeAt); a
    // link is never followed (ELOOP).
    [[nodiscard]] virtual int openForWriting(const QByteArray& path, int& file) = 0;
    // Opens the existing file `path` only to hold its lock (lock()), with
    // no right to change it and without waiting for anything (a pipe); a
    // link is never followed (ELOOP).
    [[nodiscard]] virtual int openToLock(const QByteArray& path, int& file) = 0;
    // Makes a new file `path` of mode 0644 (before the umask) and opens it
    // for writing; EEXIST when anything holds the name, a link included.
    [[nodiscard]] virtual int createNew(const QByteArray& path, int& file) = 0;
    // What the open `file` is.
    [[nodiscard]] virtual int status(int file, Status& status) = 0;
    // What `path` names itself: a link is not followed.
    [[nodiscard]] virtual int linkStatus(const QByteArray& path, Status& status) = 0;
    // Writes up to `size` bytes of `data` at `offset` of the file, without
    // moving its position; `written` is how many reached the file, which may
    // be fewer than asked (a disk that is filling up; the next call then
    // gives the error). Safe to call from any thread, also for one file at
    // several offsets at once.
    [[nodiscard]] virtual int writeAt(int file, quint64 offset, const char* data, qint64 size, qint64& written) = 0;
    // Sets `bytes` of disk space aside from `offset` on without changing the
    // file's size.
    virtual int reserve(int file, quint64 offset, quint64 bytes) = 0;
    // Cuts the file to `size` bytes, giving back space set aside past it.
    virtual int truncate(int file, quint64 size) = 0;
    // Takes the exclusive lock of the open `file` that the programs of this
    // system take to mark a file as in use, without waiting: EWOULDBLOCK
    // when another descriptor holds it (in this process or another). It goes
    // with the descriptor, also when the process ends.
    [[nodiscard]] virtual int lock(int file) = 0;
    // Releases the descriptor, also when the error says the data may not
    // all have reached the disk.
    virtual int close(int file) = 0;
    // Moves the file `from` over whatever `to` names, in one step.
    [[nodiscard]] virtual int rename(const QByteArray& from, const QByteArray& to) = 0;
    // Removes the name `path` (a link itself, never what it points to).
    virtual int remove(const QByteArray& path) = 0;
    // Makes the folder `path` with the user's usual permissions (0777
    // before the umask); EEXIST when anything holds the name.
    [[nodiscard]] virtual int makeFolder(const QByteArray& path) = 0;
    // Records where the open `file` came from (see WriteFileOrigin); false
    // where the file system keeps no such marks.
    virtual bool markOrigin(int file, const QUrl& origin, const QUrl& referrer) = 0;
};
