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

#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>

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
    QFileInfo existing(QDir::cleanPath(QDir(folder).absolutePath()));
    QString rest;
    while (!existing.exists() && !existing.isRoot()) {
        rest.prepend(u'/' + existing.fileName());
        existing.setFile(existing.path());
    }
    const QString canonical = existing.canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? existing.absoluteFilePath() : canonical) + rest);
}

bool isPrivateFolder(const QString& folder, uid_t user)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == user && (info.st_mode & 077) == 0;
}

// The user of the process at the other end, as the kernel tells it.
bool peerIs(qintptr descriptor, uid_t user)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
           && credentials.uid == user;
}

// Held while a launch decides between handing over and listening, so that
// two launches at the same moment do not both take a stale socket over.
class DecisionLock {
public:
    explicit DecisionLock(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    DecisionLock(const DecisionLock&) = delete;
    DecisionLock& operator=(const DecisionLock&) = delete;
    ~DecisionLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    int m_fd;
};

} // namespace

InstanceSocket::InstanceSocket(const QString& runtimeFolder, const QString& stateFolder, uid_t peerUser,
                               QObject* parent)
    : QObject(parent), m_runtimeFolder(runtimeFolder), m_peerUser(peerUser)
{
    const QByteArray name = QCryptographicHash::hash(resolvedFolder(stateFolder).toUtf8(), QCryptographicHash::Sha256)
                                .toHex()
                                .left(16);
    m_path = runtimeFolder + QStringLiteral("/veltrane-") + QString::fromLatin1(name) + QStringLiteral(".socket");
}

InstanceSocket::~InstanceSocket() = default;

QString InstanceSocket::userRuntimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

InstanceSocket::Start InstanceSocket::start(const QString& page, int answerMs)
{
    if (m_runtimeFolder.isEmpty() || !isPrivateFolder(m_runtimeFolder, ::geteuid()))
        return Start::Unavailable;
    std::optional<DecisionLock> lock(std::in_place, m_path + QStringLiteral(".lock"));
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (socket.waitForConnected(answerMs)) {
        if (peerIs(socket.socketDescriptor(), m_peerUser)) {
            lock.reset();
            return handOver(socket, page, answerMs);
        }
        // Not a browser of this user: never hand it a page; the name is ours.
        socket.abort();
    }
    return listen() ? Start::Listening : Start::Unavailable;
}

InstanceSocket::Start InstanceSocket::handOver(QLocalSocket& socket, const QString& page, int answerMs)
{
    const QDeadlineTimer deadline(answerMs);
    const QByteArray bytes = page.toUtf8();
    char length[4];
    qToBigEndian(quint32(bytes.size()), length);
    socket.write(QByteArray(Magic, 4) + QByteArray(length, 4) + bytes);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(int(deadline.remainingTime()))) {
    }
    QByteArray answer;
    while (answer.size() < 2 && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(int(deadline.remainingTime()))))
        answer += socket.read(2 - answer.size());
    return answer == Answer ? Start::HandedOver : Start::NoAnswer;
}

bool InstanceSocket::listen()
{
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
    disconnect(peer, &QLocalSocket::readyRead, this, nullptr);
    peer->write(Answer, 2);
    peer->flush();
    peer->disconnectFromServer();
    emit pageHandedOver(page);
}
