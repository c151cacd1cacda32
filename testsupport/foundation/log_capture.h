#pragma once

#include <string>
#include <vector>

#include "platform/debug/debug_output.h"

// Creates the game log for one test (no file) and records every flushed message; restores the
// previous log state and debugger sink when it goes.
class TsLogCapture {
public:
    TsLogCapture();
    ~TsLogCapture();
    TsLogCapture(const TsLogCapture&) = delete;
    TsLogCapture& operator=(const TsLogCapture&) = delete;

    // Every flushed text in order, newlines included.
    const std::vector<std::string>& Messages() const { return mMessages; }
    // All texts joined.
    std::string Text() const;
    // True when some message contains `fragment`.
    bool Contains(const std::string& fragment) const;
    void Clear() { mMessages.clear(); }

private:
    static void Sink(std::string_view text, void* self);
    std::vector<std::string> mMessages;
    PlatDebugSinkBinding mPrevious;
    bool mOwnsLog;
};
