#include "platform/thread.h"

#include <gtest/gtest.h>

#include "tests/support/test-system.h"

// The count follows the affinity: one processor, two where there are two, and all of them again.
TEST(UsableProcessors, FollowsTheAffinity)
{
    const unsigned all = platform::UsableProcessors();
    ASSERT_GE(all, 1u);
    {
        const testsupport::NarrowedProcessors one(1);
        ASSERT_TRUE(one.ok());
        EXPECT_EQ(platform::UsableProcessors(), 1u);
    }
    if (all >= 2)
    {
        const testsupport::NarrowedProcessors two(2);
        ASSERT_TRUE(two.ok());
        EXPECT_EQ(platform::UsableProcessors(), 2u);
    }
    EXPECT_EQ(platform::UsableProcessors(), all);
}
