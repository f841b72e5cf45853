#include "FakeClock.h"
#include "Platform/Linux/IdleNotificationTracker.h"

#include <gtest/gtest.h>

TEST(IdleNotificationTracker, CountsFromTheLastInputThroughIdledResumedAndALostConnection)
{
    auto clock = std::make_shared<FakeClock>();
    IdleNotificationTracker tracker(clock, 1.0);

    // Until the first report the user counts as present, however long nothing comes.
    clock->advance(40);
    EXPECT_EQ(tracker.idleSeconds(), 0.0);

    // "idled" comes one timeout after the last input.
    tracker.idled();
    EXPECT_EQ(tracker.idleSeconds(), 1.0);
    clock->advance(29.5);
    EXPECT_EQ(tracker.idleSeconds(), 30.5);
    tracker.idled(); // a repeated report does not restart the pause
    clock->advance(1);
    EXPECT_EQ(tracker.idleSeconds(), 31.5);

    // A wall clock set back never makes the pause shorter than the compositor vouched for.
    clock->advance(-3600);
    EXPECT_EQ(tracker.idleSeconds(), 1.0);
    clock->advance(3600);

    tracker.resumed();
    EXPECT_EQ(tracker.idleSeconds(), 0.0);
    clock->advance(0.9);
    EXPECT_EQ(tracker.idleSeconds(), 0.0);
    tracker.idled();
    clock->advance(1);
    EXPECT_EQ(tracker.idleSeconds(), 2.0);

    // A connection that is gone answers nothing, even if a stale report follows.
    tracker.lost();
    EXPECT_EQ(tracker.idleSeconds(), std::nullopt);
    tracker.idled();
    EXPECT_EQ(tracker.idleSeconds(), std::nullopt);
}
