// The shelf state file of the HTML view, in the test tree's settings folder.
#ifndef TEST_VIEW_FILES_H
#define TEST_VIEW_FILES_H

#include <string>

namespace testenv {

std::string StateFile();
// Writes a state file whose shelf holds one browser replicant; false when
// the kit refused a step.
bool SaveStateWithReplicant();

} // namespace testenv

#endif
