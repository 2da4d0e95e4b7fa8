/*
 * Forks a child that locks the file and then blocks on a pipe; two pipes carry its answer to the
 * test and the test's release back.
 */
#include "support/lock_holder.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

LockHolder::LockHolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0)
        return;
    if (::pipe(release) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    m_child = ::fork();
    if (m_child == 0) {
        // Only the test's end of the pipe may keep it open.
        ::close(release[1]);
        const int fd = ::open(name.constData(), O_RDONLY);
        const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
        static_cast<void>(::write(ready[1], &held, 1));
        char end = 0;
        static_cast<void>(::read(release[0], &end, 1));
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char held = 0;
    // Blocks until the child has tried the lock, so held() is settled when the constructor
    // returns; a failed fork skips the read.
    m_held = m_child > 0 && ::read(ready[0], &held, 1) == 1 && held == 1;
    ::close(ready[0]);
}

LockHolder::~LockHolder()
{
    // Closing gives the child's read() end of file, so it exits; waitpid() first would wait
    // forever.
    if (m_release >= 0)
        ::close(m_release);
    if (m_child > 0) {
        int status = 0;
        ::waitpid(m_child, &status, 0);
    }
}
