/*
 * Wraps the system calls behind a file interface in which nearly every method returns 0 or the
 * errno of the failed call. Results come back through reference parameters, which are written only
 * on success. The opening methods share one helper that refuses links, and the descriptor it
 * yields belongs to the caller until close().
 */
#include "platform/desktop/posix_file_system.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop/file_origin.h"

namespace {

constexpr mode_t FileMode = 0644;

// 0 when the call succeeded, else its errno.
int errorOf(int callResult)
{
    return callResult == 0 ? 0 : errno;
}

// O_NOFOLLOW makes the open fail when the last part of the path is a link; links in the folders
// above it are still followed. FileMode counts only with O_CREAT, and the umask narrows it: 0644
// under umask 077 gives 0600.
int openNoFollow(const QByteArray& path, int flags, int& file)
{
    const int fd = ::open(path.constData(), flags | O_NOFOLLOW | O_CLOEXEC, FileMode);
    if (fd < 0)
        return errno;
    file = fd;
    return 0;
}

FileSystem::Status statusOf(const struct stat& info)
{
    const FileSystem::Kind kind = S_ISREG(info.st_mode)   ? FileSystem::Kind::Regular
                                  : S_ISLNK(info.st_mode) ? FileSystem::Kind::Link
                                                          : FileSystem::Kind::Other;
    // Device and inode together identify the file itself, whatever name it was reached by.
    return {kind, quint64(info.st_size), {quint64(info.st_dev), quint64(info.st_ino)}};
}

} // namespace

int PosixFileSystem::openForAppend(const QByteArray& path, int& file)
{
    return openNoFollow(path, O_WRONLY | O_APPEND, file);
}

int PosixFileSystem::openForWriting(const QByteArray& path, int& file)
{
    // Not O_APPEND: Linux would then write every pwrite() at the end.
    return openNoFollow(path, O_WRONLY, file);
}

int PosixFileSystem::openToLock(const QByteArray& path, int& file)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    return openNoFollow(path, O_RDONLY | O_NONBLOCK, file);
}

int PosixFileSystem::createNew(const QByteArray& path, int& file)
{
    return openNoFollow(path, O_WRONLY | O_CREAT | O_EXCL, file);
}

int PosixFileSystem::status(int file, Status& status)
{
    struct stat info {};
    if (::fstat(file, &info) != 0)
        return errno;
    status = statusOf(info);
    return 0;
}

int PosixFileSystem::linkStatus(const QByteArray& path, Status& status)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return errno;
    status = statusOf(info);
    return 0;
}

int PosixFileSystem::writeAt(int file, quint64 offset, const char* data, qint64 size, qint64& written)
{
    ssize_t done;
    // Only an interrupted call is repeated. A short write counts as success: if 1000 of 4096 bytes
    // went out, `written` is 1000 and the caller has to continue at offset + 1000.
    do
        done = ::pwrite(file, data, size_t(size), off_t(offset));
    while (done < 0 && errno == EINTR);
    if (done < 0)
        return errno;
    written = qint64(done);
    return 0;
}

int PosixFileSystem::reserve(int file, quint64 offset, quint64 bytes)
{
    // KEEP_SIZE allocates blocks without moving the end of the file, so status() still reports the
    // old size.
    return errorOf(::fallocate(file, FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(bytes)));
}

int PosixFileSystem::truncate(int file, quint64 size)
{
    return errorOf(::ftruncate(file, off_t(size)));
}

int PosixFileSystem::lock(int file)
{
    // LOCK_NB returns EWOULDBLOCK at once when another open of the file holds the lock.
    return errorOf(::flock(file, LOCK_EX | LOCK_NB));
}

int PosixFileSystem::close(int file)
{
    return errorOf(::close(file));
}

int PosixFileSystem::rename(const QByteArray& from, const QByteArray& to)
{
    return errorOf(::rename(from.constData(), to.constData()));
}

int PosixFileSystem::remove(const QByteArray& path)
{
    return errorOf(::unlink(path.constData()));
}

int PosixFileSystem::makeFolder(const QByteArray& path)
{
    return errorOf(::mkdir(path.constData(), 0777));
}

bool PosixFileSystem::markOrigin(int file, const QUrl& origin, const QUrl& referrer)
{
    return WriteFileOrigin(file, origin, referrer);
}
