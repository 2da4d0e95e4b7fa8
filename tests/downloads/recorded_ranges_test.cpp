/*
 * Checks the text form of written ranges both ways: ranges into text, and text back into ranges or
 * into the length of the unbroken run from byte 0. Ranges in memory end one past their last byte,
 * while the text names the last byte itself.
 */
#include <gtest/gtest.h>

#include "downloads/recorded_ranges.h"

TEST(RecordedRanges, TheTextNamesFirstAndLastBytesInOrder)
{
    EXPECT_EQ(RecordedRangesText({{0, 1048576}, {4194304, 5242880}}), QStringLiteral("0-1048575,4194304-5242879"));
    EXPECT_EQ(RecordedRangesText({{7, 8}}), QStringLiteral("7-7"));
    // Nothing written yet is said so, never as the empty text of a prefix record.
    EXPECT_EQ(RecordedRangesText({}), QStringLiteral("none"));
    EXPECT_TRUE(RecordedRanges(QStringLiteral("none")).empty());
    EXPECT_EQ(RecordedPrefix(RecordedRangesText({{0, 1048576}, {4194304, 5242880}})), 1048576u);
}

TEST(RecordedRanges, ThePrefixStopsAtTheFirstGapAndAnUnreadableTextKeepsNothing)
{
    // One bad piece spoils the whole text: "0-99," gives 0, not 100. Overlaps and order don't
    // matter, and the largest last byte listed still leaves room for the one added to it.
    const struct {
        const char* text;
        quint64 prefix;
    } cases[] = {
        {"0-99", 100},
        {"0-99,100-199", 200},
        {"0-99,50-149,150-150", 151},
        {"0-99,101-199", 100},
        {"1-99", 0},
        {"0-18446744073709551614", 18446744073709551615ULL},
        {"", 0},
        {"none", 0},
        {"100-199,0-99", 200},
        {"0-99,", 0},
        {"0-99,x-200", 0},
        {"99-0", 0},
        {"-5", 0},
        {"0--5", 0},
        {"0-99;100-199", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordedPrefix(QString::fromLatin1(c.text)), c.prefix) << c.text;
}
