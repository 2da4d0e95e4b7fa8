#pragma once

#include <QLocale>
#include <QString>

// The figures of a running download as texts: pure functions, apart from
// the locale they are given.

// A span of milliseconds as a time of day (hours, minutes, seconds) in the
// locale's long time format without its time zone; a day or more wraps.
QString TimeText(qint64 milliseconds, const QLocale& locale);

// Bytes per millisecond of `received` bytes over `elapsedMs`; 0 when either is
// not positive.
double Speed(quint64 received, qint64 elapsedMs);

// The speed with "%.1f kb/sec" and the locale's decimal separator.
QString SpeedText(double bytesPerMs, const QLocale& locale);

// The time text of the rest of `maximum` bytes at `bytesPerMs`; the time text
// of 0 when the maximum is unknown, reached, or the speed is 0.
QString RemainingTimeText(quint64 progress, quint64 maximum, double bytesPerMs, const QLocale& locale);
