/*
 * Declares a file system whose opening methods hand out plain int descriptors. The caller passes
 * one to the status, write, reserve, truncate, lock and origin calls and finally to close(), as no
 * destructor here does that. Int results are 0 or an errno value.
 */
#pragma once

#include "platform/desktop/file_system.h"

// The machine's file system through its POSIX calls. Descriptors are opened
// close-on-exec.
class PosixFileSystem : public FileSystem {
public:
    int openForAppend(const QByteArray& path, int& file) override;
    int openForWriting(const QByteArray& path, int& file) override;
    int openToLock(const QByteArray& path, int& file) override;
    int createNew(const QByteArray& path, int& file) override;
    int status(int file, Status& status) override;
    int linkStatus(const QByteArray& path, Status& status) override;
    // May write less than `size`; `written` tells how much.
    int writeAt(int file, quint64 offset, const char* data, qint64 size, qint64& written) override;
    int reserve(int file, quint64 offset, quint64 bytes) override;
    int truncate(int file, quint64 size) override;
    int lock(int file) override;
    int close(int file) override;
    int rename(const QByteArray& from, const QByteArray& to) override;
    int remove(const QByteArray& path) override;
    int makeFolder(const QByteArray& path) override;
    bool markOrigin(int file, const QUrl& origin, const QUrl& referrer) override;
};
