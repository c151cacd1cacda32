#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Keeps one peer from filling the log, whatever it makes the game write. While a scope lives,
// every line its thread logs is charged to the scope's peer (an address, so that a peer cannot
// start afresh by connecting again): a peer gets a burst of lines, then one line a second. What
// it was refused is counted, and one line says how many just before the next line it may
// write, or at the next KvUpdatePeerLines once it could. Time is the platform's millisecond clock.
class KvPeerLogScope {
public:
    static constexpr uint32_t kBurst = 10;
    static constexpr uint32_t kRefillMs = 1000;
    // Peers tracked one by one; beyond them every new peer shares one more budget, so a flood from
    // many addresses costs no more memory, nor more lines, than one from a few.
    static constexpr size_t kMaxTracked = 16;

    explicit KvPeerLogScope(std::string peer);
    ~KvPeerLogScope();
    KvPeerLogScope(const KvPeerLogScope&) = delete;
    KvPeerLogScope& operator=(const KvPeerLogScope&) = delete;

    const std::string& GetPeer() const { return mPeer; }

private:
    std::string mPeer;
    const KvPeerLogScope* mOuter;
};

// While it lives, lines are charged to no peer, even inside a peer's scope. It holds the game's
// own answer to a connection's end (back to the menus, the whole game reset): a peer can bring
// that about only once per connection, so its lines must neither spend the peer's budget nor be
// refused once the peer has spent it.
class KvUnchargedLogScope {
public:
    KvUnchargedLogScope();
    ~KvUnchargedLogScope();
    KvUnchargedLogScope(const KvUnchargedLogScope&) = delete;
    KvUnchargedLogScope& operator=(const KvUnchargedLogScope&) = delete;

private:
    const KvPeerLogScope* mOuter;
};

// False when the line about to be written is one the current scope's peer may not cause now;
// true outside every scope.
bool KvAdmitPeerLine();
// Writes the counts of refused lines that are due and forgets the peers that have been quiet.
// The network manager calls it each frame.
void KvUpdatePeerLines();
size_t KvGetTrackedPeerCount();
// Forgets every peer; for a test that starts afresh.
void KvResetPeerLines();
