#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/diagnostics/log_stream.h"

// Keeps what peers send from filling the log. For each peer and kind of line the first kBurst
// lines are written; later ones are only counted, and once a minute one line says how many were
// left out. A peer quiet for a whole minute starts afresh. Time is the platform's millisecond
// clock.
class KvLogLimiter {
public:
    static constexpr uint32_t kBurst = 3;
    static constexpr uint32_t kSummaryPeriodMs = 60000;
    // Peers tracked one by one; beyond them every new peer shares one entry, so a flood from
    // many addresses costs no more memory than one from a few.
    static constexpr size_t kMaxTracked = 16;

    // `owner` begins the summary lines, as it begins the lines it limits.
    explicit KvLogLimiter(std::string owner) : mOwner(std::move(owner)) {}

    // True when a line of `kind` caused by `peer` may be written now.
    bool Admit(const std::string& peer, const std::string& kind);

    // Its lines are limited here alone: the budget of the peer's log scope is not spent on them.
    template <typename... Parts>
    void Log(const std::string& peer, const std::string& kind, const Parts&... parts) {
        if (Admit(peer, kind)) {
            KvWriteLog(parts...);
        }
    }

    // Writes the summaries that are due and forgets the quiet peers. Owners call it each frame,
    // so the end of a flood is reported even when nothing more arrives.
    void Update();

    size_t GetTrackedCount() const { return mEntries.size(); }

private:
    struct Entry {
        std::string mPeer;
        std::string mKind;
        uint32_t mWindowStart = 0;
        uint32_t mWritten = 0;
        uint32_t mLeftOut = 0;
    };

    // False when the entry is quiet and may go.
    bool EndWindowIfDue(Entry& entry, uint32_t now);

    std::string mOwner;
    std::vector<Entry> mEntries;
};
