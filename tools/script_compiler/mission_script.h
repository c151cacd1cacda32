#pragma once

#include <string>

// Compiles the listing a mission or game type file keeps in its "ScriptSource" into its
// "ScriptCompiled", in the file's own text: nothing else of the file changes. False with the
// reason in `error` when the file has no such elements or the listing does not compile.
bool CompileMissionScript(std::string& fileText, std::string& error);
