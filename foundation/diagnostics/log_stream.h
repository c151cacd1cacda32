#pragma once

#include <fstream>
#include <mutex>
#include <sstream>

#include "foundation/diagnostics/peer_log.h"

// The one game log of the process: every message is built in memory and written out, to the
// file and to the debugger output, the moment its writer flushes.
class KvLogStream : public std::ostringstream {
public:
    KvLogStream() = default;
    KvLogStream(const KvLogStream&) = delete;
    KvLogStream& operator=(const KvLogStream&) = delete;
    ~KvLogStream() override;

    // Truncates the file; on failure the log keeps the debugger output as its only sink.
    void OpenFile(const char* fileName);
    // Writes the text inserted since the previous flush. Never fails to the caller.
    void Flush();

    bool IsFileOpen() const { return mFileOpen; }

    // Serialises writers on different threads; the main thread is nearly the only one.
    std::mutex& Lock() { return mLock; }

private:
    std::ofstream mFile;
    bool mFileOpen = false;
    std::mutex mLock;
};

KvLogStream* GetLogStream();
void CreateLogStream();
void DestroyLogStream();

// Writes one message: the parts, one newline, one flush. Dropped while there is no log.
template <typename... Parts> void KvWriteLog(const Parts&... parts) {
    KvLogStream* log = GetLogStream();
    if (!log) {
        return;
    }
    std::lock_guard<std::mutex> guard(log->Lock());
    (*log << ... << parts) << '\n';
    log->Flush();
}

// As KvWriteLog, within the budget of the peer that caused the line, if one did.
template <typename... Parts> void KvLog(const Parts&... parts) {
    if (GetLogStream() && KvAdmitPeerLine()) {
        KvWriteLog(parts...);
    }
}
