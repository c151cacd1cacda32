/*
 * Holds the process's single log stream and sends each message out on a flush. Text gathers in the
 * string buffer; Flush cuts it at the first NUL, writes it to the file if one is open and to the
 * debugger output, then rewinds so the next message overwrites the same buffer.
 */
#include "foundation/diagnostics/log_stream.h"

#include <cstring>
#include <string_view>

#include "platform/debug/debug_output.h"

namespace {
KvLogStream* gLogStream = nullptr;
}

KvLogStream::~KvLogStream() {
    if (mFileOpen) {
        mFile.close();
    }
}

void KvLogStream::OpenFile(const char* fileName) {
    mFile.open(fileName, std::ios::out | std::ios::trunc | std::ios::binary);
    if (mFile.is_open()) {
        mFileOpen = true;
        return;
    }
    *this << "Unable to open the file [" << fileName << "]" << '\n';
    Flush();
}

void KvLogStream::Flush() {
    // The NUL ends this message; an older, longer message's tail beyond it is never written.
    put('\0');
    std::string_view buffer = view();
    std::string_view text = buffer.substr(0, buffer.find('\0'));
    if (mFileOpen) {
        mFile.write(text.data(), static_cast<std::streamsize>(text.size()));
        mFile.flush();
    }
    PlatDebugOutput(text);
    if (!fail()) {
        seekp(0, std::ios::beg);
    }
}

KvLogStream* GetLogStream() {
    return gLogStream;
}

void CreateLogStream() {
    // A second call keeps the log that exists, with its open file.
    if (!gLogStream) {
        gLogStream = new KvLogStream();
    }
}

void DestroyLogStream() {
    delete gLogStream;
    gLogStream = nullptr;
}
