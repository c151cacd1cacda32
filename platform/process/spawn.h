#pragma once

#include <string>
#include <vector>

// Starts another program beside the game and leaves it running: the game neither waits for it
// nor hears from it again. The program is named by its path and given its arguments one by one,
// never through a shell, so no text in them is taken for a command. It starts in `workingFolder`
// with the game's environment, its standard input and output, and none of the game's other open
// files or sockets.
//
// False when it could not be started (no such program, not executable, no such folder); `error`
// then says why, for the caller's log line.
bool PlatSpawnProcess(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder, std::string& error);
