/*
 * Test-set faults stand in front of the real calls, which do the work otherwise.
 */
#include "support/faulty_file_system.h"

#include <algorithm>
#include <cerrno>

int FaultyFileSystem::write(int file, const char* data, qint64 size, qint64& written)
{
    if (!room)
        return PosixFileSystem::write(file, data, size, written);
    if (*room == 0)
        return ENOSPC;
    // With room 10, a write of 16 reports 10 and leaves room 0; an error leaves both room and
    // written unchanged.
    qint64 done = 0;
    if (const int error = PosixFileSystem::write(file, data, std::min(size, *room), done))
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
