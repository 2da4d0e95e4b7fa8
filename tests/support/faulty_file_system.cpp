/*
 * Passes calls on to the real file system, where a set fault shortens a write or replaces a
 * result.
 */
#include "support/faulty_file_system.h"

#include <algorithm>
#include <cerrno>

int FaultyFileSystem::writeAt(int file, quint64 offset, const char* data, qint64 size, qint64& written)
{
    const std::lock_guard lock(m_roomMutex);
    if (!room)
        return PosixFileSystem::writeAt(file, offset, data, size, written);
    if (*room == 0)
        return ENOSPC;
    qint64 done = 0;
    // With 10 bytes of room, a write of 16 asks for 10; once they are stored, room is 0 and the
    // next write fails.
    if (const int error = PosixFileSystem::writeAt(file, offset, data, std::min(size, *room), done))
        return error;
    *room -= done;
    written = done;
    return 0;
}

int FaultyFileSystem::close(int file)
{
    const int error = PosixFileSystem::close(file);
    return closeError != 0 ? closeError : error;
}

int FaultyFileSystem::rename(const QByteArray& from, const QByteArray& to)
{
    return renameError != 0 ? renameError : PosixFileSystem::rename(from, to);
}
