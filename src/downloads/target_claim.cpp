#include "downloads/target_claim.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include "downloads/recorded_ranges.h"
#include "downloads/safe_file_name.h"
#include "downloads/target_file.h"

namespace {

// More numbered names than anyone keeps of one file: the folder is not usable.
constexpr int MaxNumber = 999;

} // namespace

TargetClaim::TargetClaim(FileSystem& files, UnfinishedDownloads& records)
    : m_files(files)
    , m_records(records)
{
}

std::optional<UnfinishedDownloads::Record> TargetClaim::partialAt(const QString& path, const QString& address,
                                                                  quint64* size) const
{
    const auto record = m_records.find(path);
    if (!record)
        return std::nullopt;
    const std::optional<quint64> there = recordedFileSize(m_files, *record);
    // Its file is gone (or another took its name): the record is dropped
    // when it is looked at, as the manager does.
    if (!there) {
        static_cast<void>(m_records.remove(path));
        return std::nullopt;
    }
    if (record->address != address)
        return std::nullopt;
    // More bytes than the whole resource: not what the download wrote.
    if (record->expectedSize != 0 && *there > record->expectedSize)
        return std::nullopt;
    if (size)
        *size = *there;
    return record;
}

std::optional<quint64> TargetClaim::recordedFileSize(FileSystem& files, const UnfinishedDownloads::Record& record)
{
    const std::optional<quint64> size = sizeOfRecorded(files, record);
    // A download on several connections resumes after the bytes that follow
    // each other from the start; its ranges past a gap are its job's.
    if (size && !record.ranges.isEmpty())
        return std::min(*size, RecordedPrefix(record.ranges));
    return size;
}

std::optional<quint64> TargetClaim::recordedBytes(FileSystem& files, const UnfinishedDownloads::Record& record)
{
    const std::optional<quint64> size = sizeOfRecorded(files, record);
    if (!size || record.ranges.isEmpty())
        return size;
    quint64 bytes = 0;
    for (const auto& [first, end] : RecordedRanges(record.ranges))
        bytes += std::min(end, *size) - std::min(first, *size);
    return bytes;
}

std::optional<quint64> TargetClaim::sizeOfRecorded(FileSystem& files, const UnfinishedDownloads::Record& record)
{
    FileSystem::Status status;
    if (files.linkStatus(QFile::encodeName(record.path), status) != 0 || status.kind != FileSystem::Kind::Regular
        || status.identity != FileSystem::Identity{record.device, record.inode})
        return std::nullopt;
    return status.size;
}

TargetClaim::~TargetClaim()
{
    end(End::Interrupted);
}

HResult TargetClaim::claim(const QString& folder, QString& name, const QString& address, const QString& replacing,
                           Folder missing)
{
    end(End::Interrupted);
    m_storeError.clear();
    m_removedSpoiled.clear();
    if (!replacing.isEmpty() && folder + name == replacing && lockReplaced(replacing))
        return S_OK;
    for (int number = 0; number <= MaxNumber; ++number) {
        const QString candidate = number == 0 ? name : NumberedFileName(name, number);
        const QString path = folder + candidate;
        if (removeSpoiled(path, address))
            m_removedSpoiled = path;
        if (lockPartial(path, address)) {
            name = candidate;
            return S_OK;
        }
        const int error = reserve(path, missing);
        if (error == EEXIST && !m_storeError.isEmpty())
            return INET_E_CANNOT_LOCK_REQUEST;
        if (error == EEXIST)
            continue;
        if (error != 0)
            return HResultFromErrno(error);
        name = candidate;
        return S_OK;
    }
    return HResultFromErrno(EEXIST);
}

bool TargetClaim::removeSpoiled(const QString& path, const QString& address)
{
    const auto record = m_records.find(path);
    const std::optional<quint64> size = record ? recordedFileSize(m_files, *record) : std::nullopt;
    if (!size || record->address != address || record->expectedSize == 0 || *size <= record->expectedSize)
        return false;
    // Only while no live download holds it, and only the very file recorded.
    const QByteArray name = QFile::encodeName(path);
    int file = -1;
    if (m_files.openForAppend(name, file) != 0)
        return false;
    const FileSystem::Identity identity{record->device, record->inode};
    FileSystem::Status status;
    const bool ours = m_files.status(file, status) == 0 && status.identity == identity && m_files.lock(file) == 0;
    FileSystem::Status there;
    const bool removed = ours && m_files.linkStatus(name, there) == 0 && there.identity == identity
        && m_files.remove(name) == 0;
    m_files.close(file);
    if (removed)
        static_cast<void>(m_records.remove(path));
    return removed;
}

bool TargetClaim::lockPartial(const QString& path, const QString& address)
{
    auto partial = partialAt(path, address);
    m_storeError = m_records.lastError();
    int file = -1;
    if (!partial || m_files.openForAppend(QFile::encodeName(path), file) != 0)
        return false;
    const FileSystem::Identity identity{partial->device, partial->inode};
    FileSystem::Status status;
    // Where the system keeps no locks, the file is taken all the same.
    const bool ours = m_files.status(file, status) == 0 && status.identity == identity;
    if (!ours || m_files.lock(file) == EWOULDBLOCK) {
        m_files.close(file);
        return false;
    }
    m_kind = Kind::Partial;
    m_path = path;
    m_identity = identity;
    m_lock = file;
    m_stored = partial;
    return true;
}

bool TargetClaim::lockReplaced(const QString& path)
{
    int file = -1;
    FileSystem::Status status;
    // Gone since the user chose it, or held by another download: the name is
    // taken anew, as any other.
    if (TargetFile::openLocked(m_files, QFile::encodeName(path), file, status) != 0)
        return false;
    m_kind = Kind::Replacing;
    m_path = path;
    m_identity = status.identity;
    m_lock = file;
    return true;
}

bool TargetClaim::isHeld(FileSystem& files, const QString& path)
{
    int file = -1;
    FileSystem::Status status;
    const int error = TargetFile::openLocked(files, QFile::encodeName(path), file, status);
    if (error == 0)
        files.close(file);
    return error == EWOULDBLOCK;
}

int TargetClaim::reserve(const QString& path, Folder missing)
{
    const QByteArray name = QFile::encodeName(path);
    int file = -1;
    int error = m_files.createNew(name, file);
    // The first download into a folder that is not there yet makes it.
    if (error == ENOENT && missing == Folder::MadeWhenMissing) {
        if (const int folderError = TargetFile::makeFolders(m_files, QFile::encodeName(QFileInfo(path).absolutePath())))
            return folderError;
        // If something else took the name meanwhile, this gives EEXIST and claim() goes on to the
        // next number.
        error = m_files.createNew(name, file);
    }
    if (error != 0)
        return error;
    FileSystem::Status status;
    // Without an identity end() could not recognise the file, so it is removed at once.
    if (const int statusError = m_files.status(file, status)) {
        m_files.close(file);
        m_files.remove(name);
        return statusError;
    }
    // A new file: nobody else can hold its lock yet.
    static_cast<void>(m_files.lock(file));
    m_kind = Kind::Reserved;
    m_path = path;
    m_identity = status.identity;
    m_lock = file;
    return 0;
}

void TargetClaim::end(End how)
{
    if (m_kind == Kind::None)
        return;
    // A record that cannot be removed now names a file that is whole or
    // gone: no later download writes into it by mistake.
    if (how == End::Finished) {
        static_cast<void>(m_records.remove(m_path));
    } else if (m_kind != Kind::Replacing) {
        // Only the file of the claim: given up, or while it holds nothing.
        const QByteArray path = QFile::encodeName(m_path);
        FileSystem::Status status;
        const bool ours = m_files.linkStatus(path, status) == 0 && status.kind == FileSystem::Kind::Regular
            && status.identity == m_identity;
        if (ours && (how == End::Cancelled || status.size == 0))
            m_files.remove(path);
        if (how == End::Cancelled || (ours && status.size == 0))
            static_cast<void>(m_records.remove(m_path));
    }
    if (m_lock >= 0)
        m_files.close(m_lock);
    m_lock = -1;
    m_kind = Kind::None;
    m_path.clear();
    m_identity = {};
    m_stored.reset();
}

bool TargetClaim::store(UnfinishedDownloads::Record record)
{
    if (m_kind != Kind::Partial && m_kind != Kind::Reserved)
        return true;
    record.path = m_path;
    record.device = m_identity.device;
    record.inode = m_identity.inode;
    if (m_stored == record)
        return true;
    if (!m_records.put(record))
        return false;
    m_stored = record;
    return true;
}

bool TargetClaim::withdraw()
{
    if (!m_stored)
        return true;
    if (!m_records.remove(m_path))
        return false;
    m_stored.reset();
    return true;
}
