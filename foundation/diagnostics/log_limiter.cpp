/*
 * Decides whether a peer's log line is written or only counted. Admit finds the entry for peer and
 * kind, lets EndWindowIfDue close a window that has run out, and then spends the burst; Update
 * closes windows when no more lines arrive.
 */
#include "foundation/diagnostics/log_limiter.h"

#include <algorithm>

#include "platform/time/time.h"

namespace {

const char kLimiterOtherPeers[] = "other peers";

} // namespace

bool KvLogLimiter::EndWindowIfDue(Entry& entry, uint32_t now) {
    // The unsigned difference survives a wrap of the clock: from 0xFFFFFF00 to 0x100 is 512 ms.
    if (now - entry.mWindowStart < kSummaryPeriodMs) {
        return true;
    }
    if (entry.mLeftOut == 0) {
        return false;
    }
    KvWriteLog(mOwner, ": ", entry.mLeftOut, " more lines of \"", entry.mKind, "\" from ", entry.mPeer,
               " were not written in the last minute");
    // mWritten is not reset, so a flood that goes on yields only summaries until a whole window
    // passes with nothing left out.
    entry.mLeftOut = 0;
    entry.mWindowStart = now;
    return true;
}

bool KvLogLimiter::Admit(const std::string& peer, const std::string& kind) {
    const uint32_t now = PlatGetMilliseconds();
    auto found = std::find_if(mEntries.begin(), mEntries.end(),
                              [&](const Entry& e) { return e.mPeer == peer && e.mKind == kind; });
    if (found == mEntries.end() && mEntries.size() >= kMaxTracked) {
        found = std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& e) {
            return e.mPeer == kLimiterOtherPeers && e.mKind == kind;
        });
    }
    if (found != mEntries.end() && !EndWindowIfDue(*found, now)) {
        mEntries.erase(found);
        found = mEntries.end();
    }
    if (found == mEntries.end()) {
        // Past the cap only the shared entries are added, one per kind of line.
        Entry entry;
        entry.mPeer = mEntries.size() < kMaxTracked ? peer : kLimiterOtherPeers;
        entry.mKind = kind;
        entry.mWindowStart = now;
        mEntries.push_back(std::move(entry));
        found = mEntries.end() - 1;
    }
    if (found->mWritten < kBurst) {
        ++found->mWritten;
        return true;
    }
    ++found->mLeftOut;
    return false;
}

void KvLogLimiter::Update() {
    const uint32_t now = PlatGetMilliseconds();
    std::erase_if(mEntries, [&](Entry& entry) { return !EndWindowIfDue(entry, now); });
}
