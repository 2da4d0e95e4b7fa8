#pragma once

#include <mutex>
#include <optional>

#include "platform/desktop/posix_file_system.h"

// The machine's file system with a disk that fills up and calls that fail,
// as a full disk or a lost device makes them, until the test lets them
// succeed. Without a fault set it is the real file system. Writes may come
// from any thread; the faults are set while no download runs.
class FaultyFileSystem : public PosixFileSystem {
public:
    // Bytes that still fit on the disk: a write that does not fit is short,
    // the next one fails with ENOSPC. No limit when empty.
    std::optional<qint64> room;
    // The errno of close(), which releases the descriptor all the same; 0
    // for none.
    int closeError = 0;
    // The errno of rename(), which then moves nothing; 0 for none.
    int renameError = 0;

    int writeAt(int file, quint64 offset, const char* data, qint64 size, qint64& written) override;
    int close(int file) override;
    int rename(const QByteArray& from, const QByteArray& to) override;

private:
    std::mutex m_roomMutex;
};
