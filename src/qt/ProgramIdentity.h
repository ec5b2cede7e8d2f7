#pragma once

namespace qtview {

// What every window of the program carries: its name and version, the icon of its menu
// entry, and the id of that entry, by which the desktop groups the windows under it.
void SetProgramIdentity();

} // namespace qtview
