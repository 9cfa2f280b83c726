// The test application of the roster and launch tests: installing copies of
// it under a signature in the test tree's application folder, reading what
// a started copy wrote down, and ending the copies a test started.
#ifndef TEST_ROSTER_APPS_H
#define TEST_ROSTER_APPS_H

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace testenv {

// Points the test application's notes at a folder of the test tree.
void UseAppLog();
// Copies the test application into the application folder as name, with
// the signature (none when empty); returns its path.
std::string InstallApp(const std::string& name, const std::string& signature);

// What a started copy wrote: its arguments (after argv[0]) and the lines of
// the messages it received. False when it has not written them (yet).
bool AppArguments(team_id team, std::vector<std::string>* arguments);
std::string AppMessages(team_id team);

// Ends a copy and waits until the roster no longer counts it.
void EndApp(team_id team);

} // namespace testenv

#endif
