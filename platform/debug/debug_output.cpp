/*
 * Passes debug text to the bound sink, at first a writer to standard error that gives up once a
 * write fails or returns 0; setting a sink hands back the old binding, so a caller can put it
 * back.
 */
#include "platform/debug/debug_output.h"

#include <unistd.h>

namespace {

void WriteToStderr(std::string_view text, void*) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) {
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

PlatDebugSinkBinding gDebugSink{&WriteToStderr, nullptr};

} // namespace

void PlatDebugOutput(std::string_view text) {
    gDebugSink.sink(text, gDebugSink.context);
}

PlatDebugSinkBinding PlatSetDebugSink(PlatDebugSink sink, void* context) {
    PlatDebugSinkBinding old = gDebugSink;
    gDebugSink = sink ? PlatDebugSinkBinding{sink, context} : PlatDebugSinkBinding{&WriteToStderr, nullptr};
    return old;
}
