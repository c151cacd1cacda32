#pragma once

#include <string_view>

// The debugger-output channel. On Linux there is no attached-debugger text sink, so text goes to
// standard error unless a test has installed its own sink.
using PlatDebugSink = void (*)(std::string_view text, void* context);

void PlatDebugOutput(std::string_view text);

// Replaces the sink (null restores standard error); returns the previous one.
struct PlatDebugSinkBinding {
    PlatDebugSink sink;
    void* context;
};
PlatDebugSinkBinding PlatSetDebugSink(PlatDebugSink sink, void* context);
