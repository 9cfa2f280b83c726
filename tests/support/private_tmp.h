// The view's content files have fixed names under /tmp, so the programs whose
// tests make them run in a /tmp of their own: a fresh tmpfs in a private
// mount namespace, which neither sees nor disturbs another program's files.
#ifndef TEST_PRIVATE_TMP_H
#define TEST_PRIVATE_TMP_H

#include <string>

namespace testenv {

// Mounts a private /tmp for this process and its children; the empty string
// on success, else why not. Call it while the process has one thread.
std::string EnterPrivateTmp();

} // namespace testenv

#endif
