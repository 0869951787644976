#include "wifi/TimeTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace trawlet {
namespace {

TEST(TimeTextsTest, TimeOfDayHasTwoDigitsPerPart)
{
    struct Case {
        int hour, minute, second;
        const char* text;
    };
    for (const Case c : {Case{9, 5, 30, "09:05:30"}, Case{0, 0, 0, "00:00:00"}, Case{23, 59, 59, "23:59:59"},
                         Case{10, 9, 10, "10:09:10"}}) {
        std::tm t{};
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_EQ(TimeOfDayText(t), c.text);
    }
}

TEST(TimeTextsTest, TheLaterTimeGoesFirst)
{
    struct Case {
        const char* first;
        const char* second;
        int result;
    };
    const Case cases[] = {
        {"10:00:00", "12:30:00", 1},
        {"12:30:00", "10:00:00", -1},
        {"12:30:00", "12:30:00", 0},
        {"10:01:00", "10:00:59", -1},  // minutes before seconds
        {"10:00:01", "10:00:02", 1},
        {"23:59:59", "00:00:05", -1},  // a time of day, not a moment: no wrap at midnight
        {"9:5:7", "09:05:07", 0},
        {" 9: 5: 7", "09:05:07", 0},  // blanks before a number, as "%d" reads
        // What cannot be read counts as 0, and so does everything after it.
        {"12", "12:00:00", 0},
        {"12:30", "12:30:01", 1},
        {"", "00:00:00", 0},
        {"ab", "00:00:01", 1},
        {"1:x:5", "1:0:0", 0},
        {"1-2-3", "1:0:0", 0},
        {"-1:00:00", "00:00:00", 1},
        {"99999999999:0:0", "23:0:0", -1},  // out of range saturates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
        EXPECT_EQ(CompareTimeTexts(c.first, c.second), c.result);
        EXPECT_EQ(CompareTimeTexts(c.second, c.first), -c.result);
    }
}

}  // namespace
}  // namespace trawlet
