#pragma once

#include <QDeadlineTimer>
#include <QTest>

#include <functional>

// Runs the Qt event loop until `condition` holds or `timeoutMs` have passed;
// answers whether it holds.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}
