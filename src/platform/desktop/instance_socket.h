#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

#include <sys/types.h>
#include <unistd.h>

class QDeadlineTimer;
class QLocalServer;
class QLocalSocket;

// One browser per state folder. The first launch listens on a local socket
// named from its state folder, in the user's private runtime folder; a later
// launch of the same folder connects, hands over its command-line page and
// leaves it to the running browser. Both sides hear only a peer of their own
// user (the peer's user id as the kernel tells it). A socket left by a
// browser that crashed is taken over by the next launch; launches at the
// same moment decide one after the other (a lock file beside the socket).
// A later launch waits for a browser that holds the lock and does not
// listen, or listens and does not answer, at most the answer time in all.
//
// The hand-over is one message, "VLT1", the page's UTF-8 length (4 bytes, big
// endian) and the page, answered by "OK" once the browser has it.
class InstanceSocket : public QObject {
    Q_OBJECT
public:
    enum class Start {
        First,        // no browser runs: this launch is the browser, and listen()s
        HandedOver,   // the running browser took the page: this launch ends
        NoAnswer,     // a browser of the folder did not listen or take the page in time
        Unavailable,  // no socket (or no lock beside it) can be made here: this launch runs alone
    };

    // `runtimeFolder` must be a folder of this process's user alone
    // ($XDG_RUNTIME_DIR). `peerUser` is the only user whose peers are heard:
    // this process's own (tests name another to see a peer refused).
    InstanceSocket(const QString& runtimeFolder, const QString& stateFolder, uid_t peerUser = ::geteuid(),
                   QObject* parent = nullptr);
    // Stops listening and removes the socket.
    ~InstanceSocket() override;

    // The user's runtime folder by the XDG rule; empty when there is none.
    static QString userRuntimeFolder();
    // The socket's path: the same for every spelling of the state folder.
    QString path() const { return m_path; }

    // Hands `page` (empty: none) to the running browser of the state
    // folder, waiting for it at most `answerMs` in all. Uses no Qt event
    // machinery, so it runs before the application object exists. First:
    // the name is held for this launch (other launches wait) until listen().
    Start start(const QString& page, int answerMs = 5000);
    // Listens, once the application exists, after start() answered First;
    // false when it cannot.
    bool listen();
    // Reports hand-overs from now on, also those that arrived since listen().
    void serve();

signals:
    // A later launch handed `page` over; empty when it named none.
    void pageHandedOver(const QString& page);

private:
    class DecisionLock;

    Start handOver(int fd, const QString& page, const QDeadlineTimer& deadline);
    void accept();
    void read(QLocalSocket* peer);

    QString m_runtimeFolder;
    QString m_path;
    uid_t m_peerUser;
    std::unique_ptr<DecisionLock> m_lock;  // from start() answering First until listen()
    QLocalServer* m_server = nullptr;
};
