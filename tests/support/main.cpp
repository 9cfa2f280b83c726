// The main of every test program. Built twice: with KIT_TEST_PRIVATE_TMP for
// the programs that use the view's content files under /tmp.
#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/private_tmp.h"
#include "tests/support/test_env.h"

// fontconfig loses a block while it reads its configuration: its leak, not
// ours. Programs the tests start read the same list (LSAN_OPTIONS).
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
	std::string refused;
#ifdef KIT_TEST_PRIVATE_TMP
	refused = testenv::EnterPrivateTmp();
#endif
	::testing::InitGoogleTest(&argc, argv);
	// Where no private /tmp can be had, the tests do not run beside other
	// programs' content files; ctest counts the marker as a skip.
	if (!refused.empty() && !GTEST_FLAG_GET(list_tests)) {
		printf("[  SKIPPED ] no private /tmp for the content files: %s\n", refused.c_str());
		return 0;
	}
	if (!testenv::EnterTree())
		return 2;
	int result = RUN_ALL_TESTS();
	testenv::LeaveTree();
	return result;
}
