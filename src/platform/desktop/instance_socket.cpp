#include "platform/desktop/instance_socket.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/desktop/private_folder.h"

namespace {

constexpr char Magic[] = "VLT1";
constexpr qsizetype HeaderSize = 8;
// Addresses and paths are far shorter; a peer that announces more is dropped.
constexpr quint32 PageLimit = 1 << 20;
constexpr char Answer[] = "OK";
// A peer that has not sent its whole message by then is dropped.
constexpr int PeerTimeLimitMs = 5000;

// The folder as the file system resolves it (links followed), also while
// it or some of its parents do not exist yet.
QString resolvedFolder(const QString& folder)
{
    // Walks up to the nearest existing parent, resolves that and puts the missing names back: with
    // /a/link pointing to /b and "new" not yet made, /a/link/new becomes /b/new, the same text as
    // after it is made.
    QFileInfo existing(QDir::cleanPath(QDir(folder).absolutePath()));
    QString rest;
    while (!existing.exists() && !existing.isRoot()) {
        rest.prepend(u'/' + existing.fileName());
        existing.setFile(existing.path());
    }
    const QString canonical = existing.canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? existing.absoluteFilePath() : canonical) + rest);
}

// The user of the process at the other end, as the kernel tells it.
bool peerIs(qintptr descriptor, uid_t user)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
           && credentials.uid == user;
}

// Connects to the socket at `path`; -1 when nobody listens there. A
// listener whose queue is full is tried again until the deadline.
int connectTo(const QString& path, const QDeadlineTimer& deadline)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The path needs room for a terminating zero, which the zeroed address supplies.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return -1;
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // On a non-blocking Unix socket a full queue gives EAGAIN; an error such as ECONNREFUSED
        // means no listener and ends the attempt at once.
        if ((errno != EAGAIN && errno != EINTR) || deadline.hasExpired()) {
            ::close(fd);
            return -1;
        }
        ::usleep(5000);
    }
    return fd;
}

// Waits until `fd` is ready for `events`; false at the deadline.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    pollfd watched{fd, events, 0};
    int ready = 0;
    do {
        // The remaining time is taken anew after each signal, so interruptions do not lengthen the
        // wait.
        ready = ::poll(&watched, 1, int(std::max<qint64>(deadline.remainingTime(), 0)));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace

class InstanceSocket::DecisionLock {
public:
    enum class State { Held, Busy, Unusable };

    // Waits for the lock until the deadline: a launch that holds it longer
    // hangs before it listens.
    DecisionLock(const QString& path, const QDeadlineTimer& deadline)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            const bool taken = errno == EWOULDBLOCK || errno == EINTR;
            if (!taken || deadline.hasExpired()) {
                m_state = taken ? State::Busy : State::Unusable;
                return;
            }
            ::usleep(5000);
        }
        m_state = State::Held;
    }
    DecisionLock(const DecisionLock&) = delete;
    DecisionLock& operator=(const DecisionLock&) = delete;
    ~DecisionLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    State state() const { return m_state; }

private:
    int m_fd;
    State m_state = State::Unusable;
};

InstanceSocket::InstanceSocket(const QString& runtimeFolder, const QString& stateFolder, uid_t peerUser,
                               QObject* parent)
    : QObject(parent), m_runtimeFolder(runtimeFolder), m_peerUser(peerUser)
{
    // The first 16 hex digits of the hash make a short name of fixed length, as the socket path
    // must fit sun_path.
    const QByteArray name = QCryptographicHash::hash(resolvedFolder(stateFolder).toUtf8(), QCryptographicHash::Sha256)
                                .toHex()
                                .left(16);
    m_path = runtimeFolder + QStringLiteral("/veltrane-") + QString::fromLatin1(name) + QStringLiteral(".socket");
}

// Defaulted here, where DecisionLock is complete, as deleting m_lock needs.
InstanceSocket::~InstanceSocket() = default;

QString InstanceSocket::userRuntimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

InstanceSocket::Start InstanceSocket::start(const QString& page, int answerMs)
{
    if (m_runtimeFolder.isEmpty() || !IsPrivateFolder(m_runtimeFolder))
        return Start::Unavailable;
    // One deadline for the whole decision: the lock, the connection, the answer.
    const QDeadlineTimer deadline(answerMs);
    auto lock = std::make_unique<DecisionLock>(m_path + QStringLiteral(".lock"), deadline);
    if (lock->state() == DecisionLock::State::Busy)
        return Start::NoAnswer;
    const int fd = connectTo(m_path, deadline);
    if (fd >= 0 && peerIs(fd, m_peerUser)) {
        lock.reset();
        const Start result = handOver(fd, page, deadline);
        ::close(fd);
        return result;
    }
    // Nobody listens, or not a browser of this user, which is never handed
    // a page: the name is this launch's, once no other launch can decide at
    // the same time. Without a lock this launch runs alone, never taking a
    // socket over that another one may have just made.
    if (fd >= 0)
        ::close(fd);
    if (lock->state() != DecisionLock::State::Held)
        return Start::Unavailable;
    m_lock = std::move(lock);
    return Start::First;
}

InstanceSocket::Start InstanceSocket::handOver(int fd, const QString& page, const QDeadlineTimer& deadline)
{
    const QByteArray bytes = page.toUtf8();
    char length[4];
    qToBigEndian(quint32(bytes.size()), length);
    // For the page "ab": VLT1, then 00 00 00 02, then the two letters, 10 bytes in all.
    const QByteArray message = QByteArray(Magic, 4) + QByteArray(length, 4) + bytes;
    qsizetype sent = 0;
    while (sent < message.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the process.
        const ssize_t written = ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (written > 0)
            sent += written;
        else if ((written < 0 && errno != EAGAIN && errno != EINTR) || !waitFor(fd, POLLOUT, deadline))
            return Start::NoAnswer;
    }
    QByteArray answer;
    while (answer.size() < 2 && waitFor(fd, POLLIN, deadline)) {
        char bytesRead[2];
        const ssize_t count = ::read(fd, bytesRead, size_t(2 - answer.size()));
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR))
            break;
        if (count > 0)
            answer.append(bytesRead, count);
    }
    return answer == Answer ? Start::HandedOver : Start::NoAnswer;
}

bool InstanceSocket::listen()
{
    if (!m_lock)
        return false;
    // Decided once this launch listens or cannot.
    const std::unique_ptr<DecisionLock> lock = std::move(m_lock);
    // Nobody answered on it: a browser that ended without removing it left it.
    if (QFileInfo::exists(m_path) || QFileInfo(m_path).isSymLink())
        QLocalServer::removeServer(m_path);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_path)) {
        delete server;
        return false;
    }
    m_server = server;
    return true;
}

void InstanceSocket::serve()
{
    if (!m_server)
        return;
    connect(m_server, &QLocalServer::newConnection, this, &InstanceSocket::accept);
    // Peers that connected between listen() and serve() were announced before the signal had a
    // receiver, so they are taken here.
    accept();
}

void InstanceSocket::accept()
{
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        if (!peerIs(peer->socketDescriptor(), m_peerUser)) {
            delete peer;
            continue;
        }
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { read(peer); });
        QTimer::singleShot(PeerTimeLimitMs, peer, &QLocalSocket::abort);
        read(peer);
    }
}

void InstanceSocket::read(QLocalSocket* peer)
{
    // peek() leaves the bytes in place, so that a partial message is looked at afresh on the next
    // readyRead. A length of 5 needs 13 bytes before anything is taken.
    const QByteArray head = peer->peek(HeaderSize);
    if (head.size() < HeaderSize)
        return;
    const quint32 length = qFromBigEndian<quint32>(head.constData() + 4);
    if (!head.startsWith(Magic) || length > PageLimit) {
        peer->abort();
        return;
    }
    if (peer->bytesAvailable() < HeaderSize + qint64(length))
        return;
    peer->skip(HeaderSize);
    const QString page = QString::fromUtf8(peer->read(length));
    // One message per peer: later bytes are not read as another.
    disconnect(peer, &QLocalSocket::readyRead, this, nullptr);
    peer->write(Answer, 2);
    peer->flush();
    peer->disconnectFromServer();
    // Emitted last, so that the other launch does not wait for its answer while receivers handle
    // the page.
    emit pageHandedOver(page);
}
