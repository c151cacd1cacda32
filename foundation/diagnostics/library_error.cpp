/*
 * Joins a failure text and a library's error name into one log line; null counts as empty, since a
 * string_view must not be built from null.
 */
#include "foundation/diagnostics/library_error.h"

#include <string_view>

#include "foundation/diagnostics/log_stream.h"

bool KvLogLibraryError(const char* text, const char* libraryError) {
    const std::string_view message = text ? text : "";
    const std::string_view error = libraryError ? libraryError : "";
    const bool spaced = message.empty() || error.empty() || message.ends_with(' ');
    KvLog(message, spaced ? "" : " ", error);
    return false;
}
