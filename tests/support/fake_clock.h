#pragma once

#include "platform/desktop/clock.h"

// A clock that moves only when the test says so.
class FakeClock : public Clock {
public:
    QDateTime now() const override { return m_start.addMSecs(m_ms); }
    qint64 monotonicMs() const override { return m_ms; }
    void advance(qint64 ms) { m_ms += ms; }

private:
    QDateTime m_start = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
    qint64 m_ms = 0;
};
