#pragma once

#include <QDateTime>

// Wall time and a monotonic millisecond counter.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual qint64 monotonicMs() const = 0;
};
