#pragma once

#include <QString>

#include <optional>

#include "platform/desktop/file_system.h"
#include "platform/net/result_codes.h"
#include "platform/storage/unfinished_downloads.h"

// Which file one download may write: only a file it wrote itself. That is
// the partial that the record of unfinished downloads names for its address
// (the same path, device and inode, no larger than the whole), or a name it
// reserved by making an empty file there, or the one existing file that the
// user chose to replace. A file of the name that it did not write makes it
// take the next free name, "name (1).ext" and on. Whatever it claims (a
// partial, a reserved name, a file to replace) is locked while the claim
// lasts (FileSystem::lock), so that two downloads never share a file, in
// this program or another: a file that another download holds is never
// replaced. The file system and the records must outlive the claim.
class TargetClaim {
public:
    enum class Kind { None, Partial, Reserved, Replacing };
    // What a claim does with a folder that is missing.
    enum class Folder { AsItIs, MadeWhenMissing };
    // How the download that held the claim ended.
    enum class End {
        Finished,     // the file is complete: its record goes
        Cancelled,    // the user gave it up: its record goes, and its file
        Interrupted,  // anything else: an empty file goes with its record, one
                      // with bytes stays to be resumed
    };

    TargetClaim(FileSystem& files, UnfinishedDownloads& records);
    // Ends a claim that is still held as interrupted.
    ~TargetClaim();
    TargetClaim(const TargetClaim&) = delete;
    TargetClaim& operator=(const TargetClaim&) = delete;

    // The size of the file that `record` names while that file is still at
    // its path, or of its prefix that the record's ranges hold; nothing when
    // it is gone or another file took the name.
    static std::optional<quint64> recordedFileSize(FileSystem& files, const UnfinishedDownloads::Record& record);
    // The bytes of that file that the record says are there: its size, or
    // those of every recorded range; nothing when it is gone or another file
    // took the name.
    static std::optional<quint64> recordedBytes(FileSystem& files, const UnfinishedDownloads::Record& record);
    // The record of the partial at `path` that a download of `address` left,
    // and in `size` its bytes on disk; nothing when the file there is not
    // that partial. A record whose file is gone, or was replaced, is dropped.
    std::optional<UnfinishedDownloads::Record> partialAt(const QString& path, const QString& address,
                                                         quint64* size = nullptr) const;

    // Whether a live download, of this program or another, holds the claim
    // of the file at `path`.
    static bool isHeld(FileSystem& files, const QString& path);

    // Claims the file `name` in `folder` (a path ending in "/") for a
    // download of `address`, after ending an earlier claim as interrupted:
    // the path `replacing` as it is while no other download holds it, else
    // the partial there, else the name reserved while free, else the next
    // numbered name likewise; a missing folder is made when `missing` says
    // so. `name` becomes the name claimed. Fails with the file system's
    // error (ENOENT for a missing folder left as it is, a folder that cannot
    // be made or written), or with INET_E_CANNOT_LOCK_REQUEST when a file of
    // the name is there and its record cannot be read (storeError() says
    // why: it may be this download's own partial, neither to be written nor
    // passed by), and then holds nothing.
    [[nodiscard]] HResult claim(const QString& folder, QString& name, const QString& address,
                                const QString& replacing, Folder missing);
    void end(End how);

    Kind kind() const { return m_kind; }
    // The claimed file; empty without a claim.
    QString path() const { return m_path; }
    FileSystem::Identity identity() const { return m_identity; }
    // Why the last claim failed for the record store; empty when it did not.
    QString storeError() const { return m_storeError; }
    // The path of a partial of the address that the last claim removed with
    // its record: it held more than the whole resource, so it could only be
    // spoiled; empty for none.
    QString removedSpoiled() const { return m_removedSpoiled; }

    // Stores the record of the claimed partial or reserved file (its path,
    // device and inode are the claim's) unless it is stored so already, so
    // that the file can be resumed. Nothing for a file being replaced. False
    // when the store refused: the record stored before stays.
    bool store(UnfinishedDownloads::Record record);
    // Removes the stored record while the claim lasts: the file is no
    // partial that a later download may resume until store() says so again.
    // False when the record stays (the store refused).
    [[nodiscard]] bool withdraw();

private:
    // The size of the regular file the record names while it is at its path.
    static std::optional<quint64> sizeOfRecorded(FileSystem& files, const UnfinishedDownloads::Record& record);
    // Removes the partial at `path` that a download of `address` left when
    // it is larger than the whole resource and no download holds it.
    bool removeSpoiled(const QString& path, const QString& address);
    // Locks the partial at `path` that a download of `address` left; false
    // when it is none or another download holds it.
    bool lockPartial(const QString& path, const QString& address);
    // Locks the existing file at `path` to replace it; false when it is gone
    // or another download holds it.
    bool lockReplaced(const QString& path);
    // Makes the file `path` when the name is free and locks it; EEXIST when
    // it is taken.
    int reserve(const QString& path, Folder missing);

    FileSystem& m_files;
    UnfinishedDownloads& m_records;
    Kind m_kind = Kind::None;
    QString m_path;
    FileSystem::Identity m_identity;
    int m_lock = -1;  // the claimed file, open to hold its lock
    std::optional<UnfinishedDownloads::Record> m_stored;  // the claimed file's record as stored
    QString m_storeError;
    QString m_removedSpoiled;
};
