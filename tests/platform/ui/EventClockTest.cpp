// The display's stamps placed on the program's clock: the least delay seen is the estimate, and
// the server's 32-bit clock wraps without a jump.
#include "platform/EventClock.h"

#include <gtest/gtest.h>

namespace {

TEST(EventClockTest, TheLeastDelaySeenPlacesEveryStamp)
{
    platform::EventClock clock;
    EXPECT_FALSE(clock.OnClock(1000));
    clock.Note(1000, 50'000);  // read 0 ms after it happened, as far as anyone can tell
    clock.Note(1300, 50'900);  // read 600 ms late: a busy program
    EXPECT_EQ(clock.OnClock(1300), 50'300) << "a late reading moved the estimate";
    clock.Note(2000, 50'990);  // read sooner than any before: the estimate improves
    EXPECT_EQ(clock.OnClock(1000), 49'990);
    EXPECT_EQ(clock.OnClock(2000), 50'990);
    // Across the server clock's wrap the stamps go on counting.
    platform::EventClock wrapping;
    wrapping.Note(0xFFFF'FF00u, 10'000);
    wrapping.Note(0x0000'0100u, 10'512);
    EXPECT_EQ(wrapping.OnClock(0x0000'0100u), 10'512);
    EXPECT_EQ(wrapping.OnClock(0xFFFF'FF80u), 10'128);
}

}  // namespace
