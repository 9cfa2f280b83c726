// The files of the HTML view for its tests: the content files under /tmp
// and the shelf state file in the test tree's settings folder.
#ifndef TEST_VIEW_FILES_H
#define TEST_VIEW_FILES_H

#include <string>

namespace testenv {

// Content files left behind by a crashed run would shift the numbers.
// A test removes the ones it made itself by deleting its views.
void RemoveStaleContentFiles();
std::string StateFile();
// Writes a state file whose shelf holds one browser replicant; false when
// the kit refused a step.
bool SaveStateWithReplicant();

} // namespace testenv

#endif
