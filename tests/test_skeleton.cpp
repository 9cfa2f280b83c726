/*
 * Checks that the test tree's root lies under /tmp/kit-test.
 */
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

TEST(Skeleton, RunsInPrivateTree)
{
	EXPECT_NE(testenv::Root().find("/tmp/kit-test."), std::string::npos);
}
