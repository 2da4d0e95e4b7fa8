/*
 * Offers wall time, which jumps when the clock is set, and steady milliseconds for intervals.
 */
#pragma once

#include <QElapsedTimer>

#include "platform/desktop/clock.h"

// The machine's clock.
class SystemClock : public Clock {
public:
    SystemClock();
    QDateTime now() const override;
    qint64 monotonicMs() const override;

private:
    QElapsedTimer m_started;
};
