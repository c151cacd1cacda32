#pragma once

#include <string>

// The player's default key file, "defPlayr.keys", as the game writes it from its built-in
// bindings: the input layer's key names (SDL's; the US layout's when no window has set one up),
// the default mapping and the mapping's own Save. False, with the reason on standard error, when
// it cannot be written. `path` is this machine's path of the file.
bool WriteDefaultKeyFile(const std::string& path);
