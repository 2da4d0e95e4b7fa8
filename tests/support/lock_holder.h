#pragma once

#include <QString>

#include <sys/types.h>

// Another program that holds the lock of a file, as veltrane-get holds the
// file it downloads into, until the object is destroyed.
class LockHolder {
public:
    explicit LockHolder(const QString& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Whether the program took the lock.
    bool held() const { return m_held; }

private:
    pid_t m_child = -1;
    int m_release = -1;  // closed to let the program end
    bool m_held = false;
};
