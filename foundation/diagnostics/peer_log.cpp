/*
 * Decides, line by line, whether the peer whose scope is current on this thread may still write to
 * the log. Scopes form a chain through a thread-local pointer, while the budgets sit in one table
 * shared by all threads under its lock. KvAdmitPeerLine finds the peer's entry, refills it and
 * takes a token or counts a refusal; KvUpdatePeerLines reports what is due and drops idle entries.
 */
#include "foundation/diagnostics/peer_log.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "platform/time/time.h"

namespace {

const char kPeerLogOthers[] = "other peers";

thread_local const KvPeerLogScope* tPeerLogScope = nullptr;

struct PeerLines {
    std::string mPeer;
    uint32_t mTokens = KvPeerLogScope::kBurst;
    uint32_t mSince = 0;
    uint32_t mRefused = 0;
};

struct PeerLogTable {
    std::mutex mLock;
    std::vector<PeerLines> mPeers;
};

PeerLogTable& PeerLog() {
    static PeerLogTable table;
    return table;
}

// Adds one token for each whole period and moves mSince on by those periods only, so the remainder
// still counts. With 3 tokens and 2500 ms gone, it gives 5 tokens and leaves 500 ms running. The
// unsigned difference stays right when the clock wraps.
void Refill(PeerLines& lines, uint32_t now) {
    const uint32_t periods = (now - lines.mSince) / KvPeerLogScope::kRefillMs;
    if (lines.mTokens + periods >= KvPeerLogScope::kBurst) {
        lines.mTokens = KvPeerLogScope::kBurst;
        lines.mSince = now;
        return;
    }
    lines.mTokens += periods;
    lines.mSince += periods * KvPeerLogScope::kRefillMs;
}

void ReportRefused(PeerLines& lines) {
    // KvWriteLog and not KvLog: the caller holds the table's lock, which KvLog would try to take
    // again through KvAdmitPeerLine.
    KvWriteLog("KvLog: ", lines.mRefused, " lines caused by ", lines.mPeer, " were not written");
    lines.mRefused = 0;
}

// The reference points into the vector, so it holds only until an entry is added or erased;
// callers keep the lock while they use it.
PeerLines& Find(std::vector<PeerLines>& peers, const std::string& peer, uint32_t now) {
    auto found =
        std::find_if(peers.begin(), peers.end(), [&](const PeerLines& p) { return p.mPeer == peer; });
    if (found == peers.end() && peers.size() >= KvPeerLogScope::kMaxTracked) {
        found = std::find_if(peers.begin(), peers.end(),
                             [&](const PeerLines& p) { return p.mPeer == kPeerLogOthers; });
    }
    if (found != peers.end()) {
        return *found;
    }
    PeerLines lines;
    lines.mPeer = peers.size() < KvPeerLogScope::kMaxTracked ? peer : kPeerLogOthers;
    lines.mSince = now;
    peers.push_back(std::move(lines));
    return peers.back();
}

} // namespace

KvPeerLogScope::KvPeerLogScope(std::string peer) : mPeer(std::move(peer)), mOuter(tPeerLogScope) {
    tPeerLogScope = this;
}

KvPeerLogScope::~KvPeerLogScope() {
    tPeerLogScope = mOuter;
}

KvUnchargedLogScope::KvUnchargedLogScope() : mOuter(tPeerLogScope) {
    tPeerLogScope = nullptr;
}

KvUnchargedLogScope::~KvUnchargedLogScope() {
    tPeerLogScope = mOuter;
}

bool KvAdmitPeerLine() {
    const KvPeerLogScope* scope = tPeerLogScope;
    if (!scope) {
        return true;
    }
    const uint32_t now = PlatGetMilliseconds();
    PeerLogTable& table = PeerLog();
    std::lock_guard<std::mutex> guard(table.mLock);
    PeerLines& lines = Find(table.mPeers, scope->GetPeer(), now);
    Refill(lines, now);
    if (lines.mTokens == 0) {
        ++lines.mRefused;
        return false;
    }
    // The count of what was refused goes just before the line it lets through, at no cost.
    if (lines.mRefused > 0) {
        ReportRefused(lines);
    }
    --lines.mTokens;
    return true;
}

void KvUpdatePeerLines() {
    const uint32_t now = PlatGetMilliseconds();
    PeerLogTable& table = PeerLog();
    std::lock_guard<std::mutex> guard(table.mLock);
    for (PeerLines& lines : table.mPeers) {
        Refill(lines, now);
        if (lines.mRefused > 0 && lines.mTokens > 0) {
            ReportRefused(lines);
            --lines.mTokens;
        }
    }
    // A full entry with nothing refused equals a new one, so dropping it changes no peer's budget.
    std::erase_if(table.mPeers, [](const PeerLines& lines) {
        return lines.mRefused == 0 && lines.mTokens == KvPeerLogScope::kBurst;
    });
}

size_t KvGetTrackedPeerCount() {
    PeerLogTable& table = PeerLog();
    std::lock_guard<std::mutex> guard(table.mLock);
    return table.mPeers.size();
}

void KvResetPeerLines() {
    PeerLogTable& table = PeerLog();
    std::lock_guard<std::mutex> guard(table.mLock);
    table.mPeers.clear();
}
