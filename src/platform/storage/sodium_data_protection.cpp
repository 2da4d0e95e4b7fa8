/*
 * Encrypts and authenticates byte strings under a key file that is loaded on demand. seal() and
 * unseal() both call loadKey(), and m_key may be used only while m_state is Ready. Ready and
 * Refused last as long as the object, whereas Missing is looked up again at the next call, so an
 * early unseal() does not stop a later seal() from creating the key.
 */
#include "platform/storage/sodium_data_protection.h"

#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace {

static_assert(crypto_secretbox_KEYBYTES == 32);
// 24 bytes of nonce plus 16 of authentication tag: sealing 5 bytes gives 45, and empty input gives
// 40.
constexpr qsizetype Overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

bool writeAll(int fd, const unsigned char* data, size_t size)
{
    // write() may take only part of the data, so the loop advances by what was taken and repeats a
    // call that a signal interrupted.
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= size_t(put);
    }
    return true;
}

bool readAll(int fd, unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before `size` bytes came, which is a failure here.
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

// Creates `folder` and its missing parents, each with mode 0700.
bool makeFolder(const QString& folder)
{
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString prefix;
    for (const QString& part : parts) {
        prefix += u'/' + part;
        if (::mkdir(QFile::encodeName(prefix).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST above is also reported when a plain file has the name, so the finished path must
    // still prove to be a directory.
    struct stat info {};
    return ::stat(QFile::encodeName(absolute).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Flushes the directory entry itself, since syncing a file does not make its name durable. Errors
// are ignored.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

SodiumDataProtection::SodiumDataProtection(const QString& keyFolder)
    : m_keyFolder(keyFolder)
{
}

SodiumDataProtection::~SodiumDataProtection()
{
    sodium_memzero(m_key.data(), m_key.size());
}

std::optional<QByteArray> SodiumDataProtection::seal(const QByteArray& plain)
{
    loadKey(true);
    if (m_state != KeyState::Ready)
        return std::nullopt;
    QByteArray sealed(Overhead + plain.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // Each message needs a fresh nonce, because reusing one under the same key breaks the
    // encryption. It is not secret and travels in front of the box for unseal().
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          size_t(plain.size()), nonce, m_key.data());
    return sealed;
}

std::optional<QByteArray> SodiumDataProtection::unseal(const QByteArray& sealed)
{
    // Also keeps the size of `plain` below from going negative.
    if (sealed.size() < Overhead)
        return std::nullopt;
    loadKey(false);
    if (m_state != KeyState::Ready)
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    QByteArray plain(sealed.size() - Overhead, Qt::Uninitialized);
    // Fails when the tag does not match, as with altered bytes or another key. The length passed
    // includes the tag: 45 sealed bytes leave 21 after the nonce, for 5 of plain text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   m_key.data())
        != 0)
        return std::nullopt;
    return plain;
}

void SodiumDataProtection::loadKey(bool create)
{
    if (m_state == KeyState::Ready || m_state == KeyState::Refused)
        return;
    // A repeated sodium_init() returns 1, so only a negative result is a failure.
    if (sodium_init() < 0) {
        m_state = KeyState::Refused;
        return;
    }
    m_state = readKeyFile();
    // Another run may create the file at the same moment; whichever file
    // ends up in place is read back and checked like any other.
    if (m_state == KeyState::Missing && create && createKeyFile())
        m_state = readKeyFile();
}

SodiumDataProtection::KeyState SodiumDataProtection::readKeyFile()
{
    const QByteArray path = QFile::encodeName(QDir(m_keyFolder).filePath(KeyFileName));
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
    // from hanging on a FIFO.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // Only an absent file counts as Missing. A key that exists but cannot be opened is Refused, so
    // loadKey() does not try to create another.
    if (fd < 0)
        return errno == ENOENT ? KeyState::Missing : KeyState::Refused;
    struct stat info {};
    // Checks the opened descriptor rather than the path, so the file examined is the file read.
    // Mode 0640 fails, as 0640 & 077 is 040.
    const bool trusted = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
                         && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0
                         && info.st_size == off_t(m_key.size());
    const bool read = trusted && readAll(fd, m_key.data(), m_key.size());
    ::close(fd);
    if (read)
        return KeyState::Ready;
    // A read that broke off may have left part of a key in the buffer.
    sodium_memzero(m_key.data(), m_key.size());
    return KeyState::Refused;
}

bool SodiumDataProtection::createKeyFile()
{
    if (!makeFolder(m_keyFolder))
        return false;
    const QDir folder(m_keyFolder);
    const QByteArray path = QFile::encodeName(folder.filePath(KeyFileName));
    unsigned char suffix[8];
    randombytes_buf(suffix, sizeof suffix);
    const QByteArray temporary =
        path + ".new." + QByteArray(reinterpret_cast<const char*>(suffix), sizeof suffix).toHex();

    // The key is complete on disk before it gets its name, and link() never
    // replaces a key that another run has put there.
    std::array<unsigned char, 32> key{};
    crypto_secretbox_keygen(key.data());
    const int fd = ::open(temporary.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // fchmod() sets exactly 0600, whatever the umask took away at creation.
    bool written = fd >= 0 && ::fchmod(fd, 0600) == 0 && writeAll(fd, key.data(), key.size())
                   && ::fsync(fd) == 0;
    sodium_memzero(key.data(), key.size());
    // close() stands first so that it runs even when writing has already failed.
    if (fd >= 0)
        written = ::close(fd) == 0 && written;
    // EEXIST counts as success because a key is then in place, and loadKey() reads that one back.
    const bool linked = written && (::link(temporary.constData(), path.constData()) == 0
                                    || errno == EEXIST);
    if (fd >= 0)
        ::unlink(temporary.constData());
    syncFolder(QFile::encodeName(folder.absolutePath()));
    return linked;
}
