/*
 * Checks the figures shown for a running download: elapsed time, speed and time left. Speed is in
 * bytes per millisecond, which equals thousands of bytes per second, so its value is printed
 * directly as kb/sec and also divides the remaining bytes into milliseconds. The locale is passed
 * in, which keeps the expected texts independent of the machine.
 */
#include <gtest/gtest.h>

#include "downloads/download_statistics.h"

TEST(DownloadStatistics, TimeTextIsATimeOfDayThatWraps)
{
    const QLocale c = QLocale::c();
    // Milliseconds are cut, not rounded, so 999 still shows zero seconds. A day and five seconds
    // shows 00:00:05.
    const std::pair<qint64, QString> table[] = {
        {0, "00:00:00"},
        {999, "00:00:00"},
        {61'000, "00:01:01"},
        {3 * 3600'000 + 25 * 60'000 + 7'000, "03:25:07"},
        {24 * 3600'000 + 5'000, "00:00:05"},
    };
    for (const auto& [ms, text] : table)
        EXPECT_EQ(TimeText(ms, c), text) << ms;
}

TEST(DownloadStatistics, SpeedCountsOnlyTheBytesOfThisResponse)
{
    EXPECT_DOUBLE_EQ(Speed(1500, 1000), 1.5);
    EXPECT_DOUBLE_EQ(Speed(0, 1000), 0);
    // Zero or negative elapsed time gives speed 0 instead of a division by zero or a negative
    // speed.
    EXPECT_DOUBLE_EQ(Speed(1500, 0), 0);
    EXPECT_DOUBLE_EQ(Speed(1500, -5), 0);
}

TEST(DownloadStatistics, SpeedTextUsesTheDecimalSeparator)
{
    EXPECT_EQ(SpeedText(1.5, QLocale::c()), QStringLiteral("1.5 kb/sec"));
    EXPECT_EQ(SpeedText(1.5, QLocale(QLocale::Russian, QLocale::Russia)), QStringLiteral("1,5 kb/sec"));
    EXPECT_EQ(SpeedText(12345.67, QLocale::c()), QStringLiteral("12345.7 kb/sec"));
    EXPECT_EQ(SpeedText(0, QLocale::c()), QStringLiteral("0.0 kb/sec"));
}

TEST(DownloadStatistics, RemainingTime)
{
    const QLocale c = QLocale::c();
    struct Case {
        quint64 progress;
        quint64 maximum;
        double speed;
        QString text;
    };
    // Both sizes are unsigned, so 500 - 900 would wrap to a huge number; progress past the maximum
    // must yield zero time.
    const Case cases[] = {
        {1000, 61'000 + 1000, 1.0, "00:01:01"},   // 61,000 bytes at 1 byte per ms
        {0, 0, 5.0, "00:00:00"},                  // size unknown
        {500, 500, 5.0, "00:00:00"},              // reached
        {900, 500, 5.0, "00:00:00"},              // past the announced size
        {0, 1000, 0.0, "00:00:00"},               // no speed yet
    };
    for (const Case& k : cases)
        EXPECT_EQ(RemainingTimeText(k.progress, k.maximum, k.speed, c), k.text) << k.progress << "/" << k.maximum;
}
