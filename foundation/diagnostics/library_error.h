#pragma once

// Writes what failed and the library's name of the error as one log line, a space between them
// unless the text ends in one; false always, so a failing step can return it directly.
bool KvLogLibraryError(const char* text, const char* libraryError);
