/*
 * Collects log output by installing itself as the debug sink, and removes itself again on
 * destruction.
 */
#include "testsupport/foundation/log_capture.h"

#include "foundation/diagnostics/log_stream.h"

TsLogCapture::TsLogCapture() {
    // A log that already exists is used as it is and outlives the capture.
    mOwnsLog = GetLogStream() == nullptr;
    if (mOwnsLog) {
        CreateLogStream();
    }
    mPrevious = PlatSetDebugSink(&TsLogCapture::Sink, this);
}

TsLogCapture::~TsLogCapture() {
    PlatSetDebugSink(mPrevious.sink, mPrevious.context);
    if (mOwnsLog) {
        DestroyLogStream();
    }
}

void TsLogCapture::Sink(std::string_view text, void* self) {
    // The context given to PlatSetDebugSink comes back as self; the viewed text is copied.
    static_cast<TsLogCapture*>(self)->mMessages.emplace_back(text);
}

std::string TsLogCapture::Text() const {
    std::string all;
    for (const std::string& m : mMessages) {
        all += m;
    }
    return all;
}

bool TsLogCapture::Contains(const std::string& fragment) const {
    for (const std::string& m : mMessages) {
        if (m.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}
