#include "downloads/target_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop/file_origin.h"

namespace {

constexpr qsizetype BufferSize = 1024 * 1024;
constexpr mode_t FileMode = 0644;

HResult lastError()
{
    return HResultFromErrno(errno);
}

} // namespace

TargetFile::~TargetFile()
{
    abandon();
}

HResult TargetFile::openForAppend(const QString& path, quint64 expectedSize)
{
    abandon();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || quint64(info.st_size) != expectedSize) {
        // A file that changed since its size was taken is not appended to.
        const HResult result = S_ISREG(info.st_mode) ? E_FAIL : HResultFromErrno(EINVAL);
        ::close(fd);
        return result;
    }
    m_fd = fd;
    m_path = name;
    return S_OK;
}

HResult TargetFile::create(const QString& path)
{
    abandon();
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileMode);
    if (fd >= 0) {
        m_fd = fd;
        m_path = name;
        m_createdInPlace = true;
        return S_OK;
    }
    if (errno != EEXIST)
        return lastError();
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return lastError();
    if (!S_ISREG(info.st_mode))
        return HResultFromErrno(S_ISLNK(info.st_mode) ? ELOOP : EEXIST);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray temp = folder + "/.veltrane-"
            + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileMode);
        if (fd >= 0) {
            m_fd = fd;
            m_path = name;
            m_tempPath = temp;
            return S_OK;
        }
        if (errno != EEXIST)
            return lastError();
    }
    return HResultFromErrno(EEXIST);
}

void TargetFile::reserve(quint64 bytes)
{
    struct stat info {};
    if (m_fd >= 0 && bytes > 0 && ::fstat(m_fd, &info) == 0)
        ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, info.st_size, off_t(bytes));
}

void TargetFile::markOrigin(const QUrl& origin, const QUrl& referrer)
{
    if (m_fd >= 0)
        WriteFileOrigin(m_fd, origin, referrer);
}

HResult TargetFile::write(const char* data, qint64 size)
{
    if (m_fd < 0)
        return HResultFromErrno(EBADF);
    if (m_buffer.size() + size <= BufferSize) {
        if (m_buffer.capacity() < BufferSize)
            m_buffer.reserve(BufferSize);
        m_buffer.append(data, size);
        return S_OK;
    }
    const HResult flushed = flush();
    if (Failed(flushed))
        return flushed;
    if (size >= BufferSize)
        return writeAll(data, size);
    m_buffer.append(data, size);
    return S_OK;
}

HResult TargetFile::commit()
{
    if (m_fd < 0)
        return HResultFromErrno(EBADF);
    HResult result = flush();
    if (::close(m_fd) != 0 && Succeeded(result))
        result = lastError();
    m_fd = -1;
    if (Succeeded(result) && !m_tempPath.isEmpty() && ::rename(m_tempPath.constData(), m_path.constData()) != 0)
        result = lastError();
    if (Failed(result) && !m_tempPath.isEmpty())
        ::unlink(m_tempPath.constData());
    m_tempPath.clear();
    m_createdInPlace = false;
    m_buffer.clear();
    return result;
}

void TargetFile::abandon()
{
    if (m_fd < 0)
        return;
    flush();
    close();
    if (!m_tempPath.isEmpty())
        ::unlink(m_tempPath.constData());
    else if (m_createdInPlace && m_written == 0)
        ::unlink(m_path.constData());
    m_tempPath.clear();
    m_createdInPlace = false;
}

bool TargetFile::isOpen() const
{
    return m_fd >= 0;
}

HResult TargetFile::flush()
{
    if (m_buffer.isEmpty())
        return S_OK;
    const HResult result = writeAll(m_buffer.constData(), m_buffer.size());
    m_buffer.resize(0);
    return result;
}

HResult TargetFile::writeAll(const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t done = ::write(m_fd, data, size_t(size));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        data += done;
        size -= done;
        m_written += quint64(done);
    }
    return S_OK;
}

void TargetFile::close()
{
    // Space set aside past the end of what was written goes back.
    struct stat info {};
    if (::fstat(m_fd, &info) == 0)
        ::ftruncate(m_fd, info.st_size);
    ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
}
