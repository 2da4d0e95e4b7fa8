#include "downloads/target_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/desktop/file_system.h"

namespace {

constexpr qsizetype BufferSize = 512 * 1024;

} // namespace

TargetFile::TargetFile(FileSystem& files, FileWriter& writer)
    : m_files(files)
    , m_writer(writer)
{
}

TargetFile::~TargetFile()
{
    abandon();
}

HResult TargetFile::openForAppend(const QString& path, quint64 expectedSize, FileSystem::Identity identity)
{
    // A file that changed since its size was taken is not appended to.
    const HResult opened = openOwn(path, identity, [expectedSize](quint64 size) { return size == expectedSize; });
    if (Succeeded(opened))
        beginWriting(expectedSize, {{0, expectedSize}});
    return opened;
}

HResult TargetFile::openWithRanges(const QString& path, quint64 offset, const FileWriter::Ranges& held,
                                   FileSystem::Identity identity)
{
    // A file shorter than its record names ranges that are not there.
    const quint64 end = held.empty() ? 0 : held.back().second;
    const HResult opened = openOwn(path, identity, [end](quint64 size) { return size >= end; });
    if (Succeeded(opened))
        beginWriting(offset, held);
    return opened;
}

HResult TargetFile::restart(const QString& path, FileSystem::Identity identity)
{
    const HResult opened = openOwn(path, identity, [](quint64) { return true; });
    if (Failed(opened))
        return opened;
    beginWriting(0, {});
    if (const int error = m_files.truncate(m_fd, 0)) {
        close();
        return HResultFromErrno(error);
    }
    return S_OK;
}

HResult TargetFile::openOwn(const QString& path, FileSystem::Identity identity,
                            const std::function<bool(quint64 size)>& fits)
{
    abandon();
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    if (const int error = m_files.openForWriting(name, fd))
        return HResultFromErrno(error);
    FileSystem::Status info;
    HResult result = S_OK;
    if (const int error = m_files.status(fd, info))
        result = HResultFromErrno(error);
    else if (info.kind != FileSystem::Kind::Regular)
        result = HResultFromErrno(EINVAL);
    else if (info.identity != identity)
        // Another file took the name since it was looked at: it is not ours.
        result = HResultFromErrno(EEXIST);
    else if (!fits(info.size))
        result = HResultFromErrno(ESTALE);
    if (Failed(result)) {
        m_files.close(fd);
        return result;
    }
    m_fd = fd;
    m_identity = info.identity;
    m_path = name;
    return S_OK;
}

void TargetFile::beginWriting(quint64 offset, const FileWriter::Ranges& held)
{
    m_offset = offset;
    m_written = 0;
    m_writing = m_writer.open(m_fd, held);
}

HResult TargetFile::create(const QString& path)
{
    abandon();
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    int error = m_files.createNew(name, fd);
    if (error == ENOENT) {
        if (const int folderError = makeFolders(m_files, QFile::encodeName(QFileInfo(path).absolutePath())))
            return HResultFromErrno(folderError);
        error = m_files.createNew(name, fd);
    }
    if (error == 0) {
        const HResult adopted = adopt(fd, name);
        if (Succeeded(adopted)) {
            m_path = name;
            m_createdInPlace = true;
        }
        return adopted;
    }
    if (error != EEXIST)
        return HResultFromErrno(error);
    FileSystem::Status info;
    if (const int statusError = m_files.linkStatus(name, info))
        return HResultFromErrno(statusError);
    if (info.kind != FileSystem::Kind::Regular)
        return HResultFromErrno(info.kind == FileSystem::Kind::Link ? ELOOP : EEXIST);
    // The temporary file is named after its target, so a run that was killed
    // while it replaced the file leaves nothing that the next one does not
    // find and remove: the target's name is the download's own meanwhile.
    const QByteArray temp = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.veltrane-"
        + QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(16) + ".part";
    error = m_files.createNew(temp, fd);
    if (error == EEXIST) {
        if (const int leftover = removeLeftover(temp))
            return HResultFromErrno(leftover);
        error = m_files.createNew(temp, fd);
    }
    if (error != 0)
        return HResultFromErrno(error);
    const HResult adopted = adopt(fd, temp);
    if (Failed(adopted))
        return adopted;
    // A new file: nobody else can hold its lock yet.
    static_cast<void>(m_files.lock(m_fd));
    m_path = name;
    m_tempPath = temp;
    return S_OK;
}

int TargetFile::removeLeftover(const QByteArray& path)
{
    int fd = -1;
    FileSystem::Status left;
    int error = openLocked(m_files, path, fd, left);
    if (error == ENOENT)
        return 0;
    if (error == EWOULDBLOCK)
        return EBUSY;
    if (error != 0)
        return error;
    // Only the file looked at goes, never one that took its name since.
    FileSystem::Status there;
    if (left.kind != FileSystem::Kind::Regular)
        error = EEXIST;
    else if (m_files.linkStatus(path, there) == 0 && there.identity == left.identity)
        m_files.remove(path);
    m_files.close(fd);
    return error;
}

HResult TargetFile::adopt(int fd, const QByteArray& made)
{
    FileSystem::Status info;
    if (const int error = m_files.status(fd, info)) {
        // Nothing tells this file from another later: it goes at once.
        m_files.close(fd);
        m_files.remove(made);
        return HResultFromErrno(error);
    }
    m_fd = fd;
    m_identity = info.identity;
    beginWriting(0, {});
    return S_OK;
}

void TargetFile::reserveTo(quint64 size)
{
    FileSystem::Status info;
    if (m_fd >= 0 && m_files.status(m_fd, info) == 0 && size > info.size)
        m_files.reserve(m_fd, info.size, size - info.size);
}

void TargetFile::markOrigin(const QUrl& origin, const QUrl& referrer)
{
    if (m_fd >= 0)
        m_files.markOrigin(m_fd, origin, referrer);
}

HResult TargetFile::write(const char* data, qint64 size)
{
    if (m_fd < 0)
        return HResultFromErrno(EBADF);
    // A block that failed ends the download at its next write.
    if (const HResult failed = writeError(); Failed(failed))
        return failed;
    while (size > 0) {
        if (m_buffer.capacity() < BufferSize)
            m_buffer.reserve(BufferSize);
        const qint64 part = std::min(size, qint64(BufferSize - m_buffer.size()));
        m_buffer.append(data, part);
        data += part;
        size -= part;
        if (m_buffer.size() == BufferSize)
            handOver();
    }
    return S_OK;
}

HResult TargetFile::writeAt(quint64 offset, QByteArray block)
{
    if (m_fd < 0)
        return HResultFromErrno(EBADF);
    if (const HResult failed = writeError(); Failed(failed))
        return failed;
    m_written += quint64(block.size());
    m_writer.write(m_writing, offset, std::move(block));
    return S_OK;
}

HResult TargetFile::cut(quint64 size)
{
    if (m_fd < 0)
        return HResultFromErrno(EBADF);
    static_cast<void>(flush());
    if (const int error = m_files.truncate(m_fd, size))
        return HResultFromErrno(error);
    m_writer.cut(*m_writing, size);
    m_offset = size;
    return S_OK;
}

FileWriter::Ranges TargetFile::writtenRanges() const
{
    return m_writing ? m_writer.written(*m_writing) : FileWriter::Ranges();
}

HResult TargetFile::commit()
{
    if (m_fd < 0)
        return HResultFromErrno(EBADF);
    HResult result = flush();
    FileSystem::Status written;
    if (const int error = m_files.status(m_fd, written); error != 0 && Succeeded(result))
        result = HResultFromErrno(error);
    m_writing.reset();
    if (const int error = m_files.close(m_fd); error != 0 && Succeeded(result))
        result = HResultFromErrno(error);
    m_fd = -1;
    if (Succeeded(result) && !m_tempPath.isEmpty()) {
        if (const int error = m_files.rename(m_tempPath, m_path))
            result = HResultFromErrno(error);
    }
    if (Succeeded(result))
        result = checkInPlace(written);
    if (Failed(result) && !m_tempPath.isEmpty())
        removeWritten(m_tempPath);
    m_tempPath.clear();
    m_createdInPlace = false;
    m_buffer.clear();
    return result;
}

HResult TargetFile::checkInPlace(const FileSystem::Status& written)
{
    // The folder may have been removed, or the file unlinked or replaced,
    // while the download ran: only the file written, whole, at its path is
    // a finished download.
    FileSystem::Status there;
    if (const int error = m_files.linkStatus(m_path, there))
        return HResultFromErrno(error);
    if (there.kind != FileSystem::Kind::Regular || there.identity != written.identity || there.size != written.size)
        return HResultFromErrno(ENOENT);
    return S_OK;
}

void TargetFile::abandon()
{
    if (m_fd < 0)
        return;
    // The download has failed already; a buffer that cannot be kept is
    // only less to resume from.
    static_cast<void>(flush());
    close();
    if (!m_tempPath.isEmpty())
        removeWritten(m_tempPath);
    else if (m_createdInPlace && m_written == 0)
        removeWritten(m_path);
    m_tempPath.clear();
    m_createdInPlace = false;
}

void TargetFile::discard()
{
    if (m_fd < 0)
        return;
    close();
    removeWritten(m_tempPath.isEmpty() ? m_path : m_tempPath);
    m_tempPath.clear();
    m_createdInPlace = false;
}

void TargetFile::removeWritten(const QByteArray& path)
{
    // Another file may have taken the name while the download ran: only the
    // file written here goes, as it is at the moment of the removal.
    FileSystem::Status there;
    if (m_files.linkStatus(path, there) == 0 && there.kind == FileSystem::Kind::Regular
        && there.identity == m_identity)
        m_files.remove(path);
}

bool TargetFile::isOpen() const
{
    return m_fd >= 0;
}

int TargetFile::makeFolders(FileSystem& files, const QByteArray& folder)
{
    int error = files.makeFolder(folder);
    if (error == ENOENT) {
        const qsizetype slash = folder.lastIndexOf('/');
        if (slash <= 0)
            return error;
        // Works upwards until a folder can be made, then back down. For "/home/u/a/b" with only
        // "/home/u" there, "b" fails with ENOENT, "a" is made, and "b" is tried again.
        if (const int above = makeFolders(files, folder.left(slash)))
            return above;
        error = files.makeFolder(folder);
    }
    // A folder that exists already, or that another program made meanwhile, counts as success.
    return error == EEXIST ? 0 : error;
}

int TargetFile::openLocked(FileSystem& files, const QByteArray& path, int& file, FileSystem::Status& status)
{
    int fd = -1;
    if (const int error = files.openToLock(path, fd))
        return error;
    int error = files.status(fd, status);
    // Where the system keeps no locks, the file is taken all the same.
    if (error == 0 && files.lock(fd) == EWOULDBLOCK)
        error = EWOULDBLOCK;
    if (error != 0) {
        files.close(fd);
        return error;
    }
    file = fd;
    return 0;
}

void TargetFile::handOver()
{
    if (m_buffer.isEmpty())
        return;
    const qsizetype size = m_buffer.size();
    m_writer.write(m_writing, m_offset, std::exchange(m_buffer, QByteArray()));
    m_offset += quint64(size);
    m_written += quint64(size);
}

HResult TargetFile::flush()
{
    handOver();
    m_writer.drain(*m_writing);
    return writeError();
}

HResult TargetFile::writeError() const
{
    const int error = m_writer.error(*m_writing);
    return error == 0 ? S_OK : HResultFromErrno(error);
}

void TargetFile::close()
{
    // The writer is done with the descriptor before it goes.
    m_buffer.clear();
    m_writer.drain(*m_writing);
    m_writing.reset();
    // Space set aside past the end of what was written goes back.
    FileSystem::Status info;
    if (m_files.status(m_fd, info) == 0)
        m_files.truncate(m_fd, info.size);
    m_files.close(m_fd);
    m_fd = -1;
}
