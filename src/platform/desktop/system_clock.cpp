/*
 * Reads wall time afresh, and elapsed time from a timer started at construction.
 */
#include "platform/desktop/system_clock.h"

SystemClock::SystemClock()
{
    m_started.start();
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

qint64 SystemClock::monotonicMs() const
{
    return m_started.elapsed();
}
