/*
 * Turns byte counts and elapsed milliseconds into a speed and into texts for speed and remaining
 * time. A speed of 0, which Speed gives when nothing can be measured yet, makes RemainingTimeText
 * show the time text of 0.
 */
#include "downloads/download_statistics.h"

#include <QTime>

#include <cmath>

QString TimeText(qint64 milliseconds, const QLocale& locale)
{
    constexpr qint64 Day = 24 * 60 * 60 * 1000;
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    // The second remainder brings negative spans into the day: -1000 becomes 86399000, one second
    // before midnight.
    const QTime time = QTime(0, 0).addMSecs(int(((milliseconds % Day) + Day) % Day));
    return locale.toString(time, format.trimmed());
}

double Speed(quint64 received, qint64 elapsedMs)
{
    if (received == 0 || elapsedMs <= 0)
        return 0;
    return double(received) / double(elapsedMs);
}

QString SpeedText(double bytesPerMs, const QLocale& locale)
{
    // Needs no scaling: 250 bytes per millisecond are 250 thousand bytes per second.
    return locale.toString(bytesPerMs, 'f', 1).remove(locale.groupSeparator()) + QStringLiteral(" kb/sec");
}

QString RemainingTimeText(quint64 progress, quint64 maximum, double bytesPerMs, const QLocale& locale)
{
    // A maximum not above the progress must be ruled out before the unsigned subtraction, which
    // would wrap. 600000 bytes left at 100 per millisecond give 6000 ms, six seconds.
    if (maximum == 0 || bytesPerMs <= 0 || !std::isfinite(bytesPerMs) || maximum <= progress)
        return TimeText(0, locale);
    return TimeText(qint64(double(maximum - progress) / bytesPerMs), locale);
}
