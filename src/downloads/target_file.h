#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

#include "downloads/file_writer.h"
#include "platform/desktop/file_system.h"
#include "platform/net/result_codes.h"

// The file that a download writes, through a buffer of its own whose full
// blocks the writer's threads write at their offsets (FileWriter): a write
// error shows at a later write(), or at commit(). Never follows a symbolic
// link, never replaces anything that is not a regular file and creates
// files without execute permission (0644 before the umask). Failures are
// errno results (HResultFromErrno), so that each shows the system's reason.
// The file system and the writer must outlive the object; it is used on one
// thread.
//
// A new file where nothing exists is written in place, so an interrupted
// download can be resumed; its folder, and the folders above it, are made
// when missing (FileSystem::makeFolder). A new file that replaces an
// existing one is written beside it under a hidden temporary name and moved
// over it only by commit(), so the old file stays whole until the new one is.
// The temporary file is locked (FileSystem::lock) while it is written; one
// that a killed run left is removed only when no live download holds its
// lock.
class TargetFile {
public:
    TargetFile(FileSystem& files, FileWriter& writer);
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;
    // Abandons a file that was not committed.
    ~TargetFile();

    // Writes on at the end of the regular file at `path`, which must be the
    // file `identity` names (EEXIST when another file took the name) and
    // hold exactly `expectedSize` bytes (ESTALE when it changed).
    [[nodiscard]] HResult openForAppend(const QString& path, quint64 expectedSize, FileSystem::Identity identity);
    // Writes on from `offset` in the regular file at `path` (the file
    // `identity` names, as above), which holds the byte ranges `held` (a
    // download on several connections that a run left; ESTALE when the
    // file is shorter than their end).
    [[nodiscard]] HResult openWithRanges(const QString& path, quint64 offset, const FileWriter::Ranges& held,
                                         FileSystem::Identity identity);
    // Writes the regular file at `path`, which must be the file `identity`
    // names (EEXIST when another file took the name), anew from its first
    // byte: a download's own file starting over.
    [[nodiscard]] HResult restart(const QString& path, FileSystem::Identity identity);
    // Starts a new file for `path` (see above).
    [[nodiscard]] HResult create(const QString& path);
    // Sets disk space aside for the file up to `size` bytes without changing
    // its size, so that the writes need not allocate; a failure changes
    // nothing. Space past the end a download reaches would stay taken.
    void reserveTo(quint64 size);
    // Records the address the file comes from, and the page that linked it,
    // where the file system keeps such marks (FileSystem::markOrigin); silent
    // otherwise. A moved-in temporary file keeps the marks.
    void markOrigin(const QUrl& origin, const QUrl& referrer);
    [[nodiscard]] HResult write(const char* data, qint64 size);
    // Hands `block` to the writer for the bytes from `offset` on, beside the
    // buffered writes (another connection's part of the file); S_OK or the
    // file's first write error so far.
    [[nodiscard]] HResult writeAt(quint64 offset, QByteArray block);
    // Waits for every write so far, failed or not, and cuts the file to
    // `size` bytes; the buffered writes go on from there. The result is the
    // cut's.
    [[nodiscard]] HResult cut(quint64 size);
    // The file's first write error so far, as a result.
    [[nodiscard]] HResult writeError() const;
    // The byte ranges of the file that are written (not only handed over):
    // those there when it was opened and those the writer wrote since.
    FileWriter::Ranges writtenRanges() const;
    // Writes what is buffered and waits for the writer, closes the file and
    // moves it into place.
    [[nodiscard]] HResult commit();
    // Closes the file. A temporary file is removed; so is a file created in
    // place that got no byte.
    void abandon();
    // Closes the file and removes what this object wrote to: the temporary
    // file, or the file at the path when it was made or appended to here
    // (a download the user cancels). A removal takes only the file written
    // (the same device and inode): one that took its name since stays.
    void discard();
    bool isOpen() const;

    // Makes `folder` and the folders above it that are missing: 0, or the
    // errno of the first missing folder that cannot be made.
    [[nodiscard]] static int makeFolders(FileSystem& files, const QByteArray& folder);
    // Opens the existing file `path` only to hold its lock and takes it: 0
    // with the file open in `file` and its status in `status`, EWOULDBLOCK
    // when a live download holds it, else the errno of the failure.
    [[nodiscard]] static int openLocked(FileSystem& files, const QByteArray& path, int& file,
                                        FileSystem::Status& status);

private:
    // Whether the file at the target path is the one written (`written`:
    // its status before it was closed); ENOENT otherwise.
    [[nodiscard]] HResult checkInPlace(const FileSystem::Status& written);
    // Opens the file `identity` names at `path` for writing by position,
    // when its size `fits` (ESTALE otherwise); the caller hands it to the
    // writer.
    [[nodiscard]] HResult openOwn(const QString& path, FileSystem::Identity identity,
                                  const std::function<bool(quint64 size)>& fits);
    // Takes the new file `fd`, made at `made`, as the one written; a file
    // whose identity cannot be read is closed and removed.
    [[nodiscard]] HResult adopt(int fd, const QByteArray& made);
    // Removes `path` when it names the file written.
    void removeWritten(const QByteArray& path);
    // Removes the temporary file `path` that an earlier run left: 0 when it
    // is gone, EBUSY while a live download holds it, else the errno.
    [[nodiscard]] int removeLeftover(const QByteArray& path);
    // Hands the open file, whose ranges `held` are there, to the writer, to
    // be written from `offset` on.
    void beginWriting(quint64 offset, const FileWriter::Ranges& held);
    // Hands the buffer over to the writer.
    void handOver();
    // Hands the buffer over and waits until the writer has written it all:
    // S_OK, or the first write error of the file.
    [[nodiscard]] HResult flush();
    void close();

    FileSystem& m_files;
    FileWriter& m_writer;
    int m_fd = -1;
    std::shared_ptr<FileWriter::File> m_writing;  // the file as the writer serves it
    QByteArray m_path;        // the target
    QByteArray m_tempPath;    // where the data goes when it replaces the target; empty otherwise
    QByteArray m_buffer;
    FileSystem::Identity m_identity;  // the file written
    quint64 m_offset = 0;     // where the buffer goes in the file
    quint64 m_written = 0;    // bytes handed over to be written by this object
    bool m_createdInPlace = false;
};
