#pragma once

#include <string_view>

// Gives a file a new name in one step, never over a file that has that name already. Both are
// game paths (see platform/files/path.h); the new name's folders must exist. 0 once moved, else
// the system's error number: EEXIST when the new name is taken, ENOENT when the file or the
// folder is missing, EACCES or EPERM when the folder may not be changed, EINVAL for a name the
// file system will not take.
int PlatRenameNoReplace(std::string_view fromGamePath, std::string_view toGamePath);

// The move itself, on host paths: 0 or the error number. A test puts its own in to see the
// failures a disk it may write to does not give; null brings back the system's. The one in
// place before is returned.
using PlatRenameCall = int (*)(const char* fromHostPath, const char* toHostPath);
PlatRenameCall PlatSetRenameCall(PlatRenameCall call);
