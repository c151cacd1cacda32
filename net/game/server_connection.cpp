/*
 * Runs the host's side of joining and leaving a network game: a state per player slot, the packets
 * each step sends, and the waits put on addresses that keep failing the password. State changes
 * arrive in SetState, which lets ChangeState judge the step and then has EnterState act on it;
 * EnterState may ask gKvNetworkMgr for a further step, so one call can pass through two states.
 * Update drives the time-outs and pauses accepting while too many joins are under way. Slot 0 is
 * the host's own player, which is neither disconnected nor timed out here.
 */
#include "net/game/server_connection.h"

#include <algorithm>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/peer_log.h"
#include "foundation/memory/typed_values.h"
#include "net/game/game_server.h"
#include "net/game/handshake_packets.h"
#include "net/game/network_mgr.h"
#include "net/library/control_packets.h"
#include "net/library/packet_dispatcher.h"
#include "state/game_state_mgr.h"

namespace {

KvString AddressText(const KvAddress& address) {
    KvString text("");
    address.ToString(text);
    return text;
}

bool IsJoiningState(uint16_t state) {
    return state >= kUserConnectState_PendingVersion && state <= kUserConnectState_PendingEntry;
}

bool IsMachineStep(uint16_t state) {
    return IsJoiningState(state) && state != kUserConnectState_PendingPassword;
}

// The address of the client in a slot, to whom the lines about its slot are charged.
std::string SlotPeer(KvEndPoint* endPoint, int8_t slot) {
    auto* server = dynamic_cast<KvServer*>(endPoint);
    if (!server || slot < 1 || slot > KvServerConnection::kLastSlot) {
        return "an unknown peer";
    }
    // Client slots count from 1 and the server's entries from 0, so slot 1 reads entry 0 and slot
    // 35 entry 34; slot 0 has no entry and is turned away above.
    const KvServer::Slot& entry = server->GetSlot(slot - 1);
    return entry.mInUse && entry.mConnection ? entry.mConnection->GetPeerHost()
                                             : std::string("an unknown peer");
}

} // namespace

KvServerConnection::KvServerConnection(const char* hostName, uint8_t behindFirewall)
    : KvUserConnection(hostName, behindFirewall) {}

// Null stands for a slot outside 0 to kLastSlot. GetState turns it into Unconnected and SetState
// ignores the call, so callers of those need no range check.
KvServerConnection::ConnectState* KvServerConnection::Find(int8_t slot) {
    return slot >= 0 && slot <= kLastSlot ? &mSlots[static_cast<size_t>(slot)] : nullptr;
}

const KvServerConnection::ConnectState* KvServerConnection::Find(int8_t slot) const {
    return slot >= 0 && slot <= kLastSlot ? &mSlots[static_cast<size_t>(slot)] : nullptr;
}

KvGameServer* KvServerConnection::GetGameServer() const {
    return dynamic_cast<KvGameServer*>(GetEndPoint());
}

bool KvServerConnection::IsActive() const {
    KvEndPoint* end = GetEndPoint();
    return IsRunning() && end && end->IsOpen();
}

// Gives the moment the state was entered, not how long it has lasted: the record holds a NowMs()
// reading, so 2500 becomes 2.5. An unknown slot gives 0.
float KvServerConnection::GetStateTime(int8_t slot) const {
    const ConnectState* record = Find(slot);
    return record ? static_cast<float>(record->mSinceMs) / 1000.0f : 0.0f;
}

uint16_t KvServerConnection::GetState(int8_t slot) const {
    const ConnectState* record = Find(slot);
    return record ? record->mState : kUserConnectState_Unconnected;
}

int32_t KvServerConnection::CountJoining() const {
    int32_t count = 0;
    for (int8_t slot = 1; slot <= kLastSlot; ++slot) {
        count += IsMachineStep(GetState(slot)) ? 1 : 0;
    }
    return count;
}

int32_t KvServerConnection::CountJoiningFrom(const std::string& host) const {
    int32_t count = 0;
    for (int8_t slot = 1; slot <= kLastSlot; ++slot) {
        count += IsJoiningState(GetState(slot)) && SlotPeer(GetEndPoint(), slot) == host ? 1 : 0;
    }
    return count;
}

const KvServerConnection::PasswordWait* KvServerConnection::FindWait(const std::string& host) const {
    auto found = std::find_if(mPasswordWaits.begin(), mPasswordWaits.end(),
                              [&](const PasswordWait& wait) { return wait.mHost == host; });
    return found == mPasswordWaits.end() ? nullptr : &*found;
}

KvServerConnection::PasswordWait& KvServerConnection::MakeWait(const std::string& host) {
    const uint32_t now = NowMs();
    // The difference is taken as signed: a wait with 5000 ms still to run gives -5000 and stays,
    // one that ended 600001 ms ago is forgotten.
    std::erase_if(mPasswordWaits, [&](const PasswordWait& wait) {
        return static_cast<int32_t>(now - wait.mUntilMs) > static_cast<int32_t>(kForgetPasswordWaitMs);
    });
    auto found = std::find_if(mPasswordWaits.begin(), mPasswordWaits.end(),
                              [&](const PasswordWait& wait) { return wait.mHost == host; });
    if (found != mPasswordWaits.end()) {
        return *found;
    }
    if (mPasswordWaits.size() >= kMaxPasswordWaits) {
        // The wait that ends first goes: a flood of addresses forgets its own first.
        mPasswordWaits.erase(std::min_element(mPasswordWaits.begin(), mPasswordWaits.end(),
                                              [](const PasswordWait& a, const PasswordWait& b) {
                                                  // Comparing by signed difference keeps the order
                                                  // when the millisecond count wraps: 0xFFFFFFF0
                                                  // against 0x00000010 gives -32, so the former ends
                                                  // first.
                                                  return static_cast<int32_t>(a.mUntilMs - b.mUntilMs) < 0;
                                              }));
    }
    // A new entry ends now and has a wait of 0, by which PasswordRefused knows that this is the
    // address's first. The reference returned is good until the list next changes.
    mPasswordWaits.push_back({host, now, 0});
    return mPasswordWaits.back();
}

uint32_t KvServerConnection::GetPasswordWaitMs(const std::string& host) const {
    const PasswordWait* wait = FindWait(host);
    // A wait already over gives a negative difference, which becomes 0 rather than a huge unsigned
    // number.
    const auto left = wait ? static_cast<int32_t>(wait->mUntilMs - NowMs()) : 0;
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

bool KvServerConnection::MayTryPassword(int8_t slot) const {
    return GetPasswordWaitMs(SlotPeer(GetEndPoint(), slot)) == 0;
}

void KvServerConnection::PasswordAccepted(int8_t slot) {
    const std::string host = SlotPeer(GetEndPoint(), slot);
    std::erase_if(mPasswordWaits, [&](const PasswordWait& wait) { return wait.mHost == host; });
}

// `checked` changes only the log line; a password that was not checked uses up a try as well.
void KvServerConnection::PasswordRefused(int8_t slot, bool checked) {
    if (slot < 1 || slot > kLastSlot || !gKvNetworkMgr) {
        return;
    }
    const std::string host = SlotPeer(GetEndPoint(), slot);
    uint8_t& tries = mPasswordTries[static_cast<size_t>(slot)];
    tries = static_cast<uint8_t>(std::min<int32_t>(tries + 1, kPasswordTries));
    if (checked) {
        KvLog("KvServerConnection: wrong password from ", host, " in slot ", static_cast<int32_t>(slot),
              ", try ", static_cast<int32_t>(tries), " of ", static_cast<int32_t>(kPasswordTries));
    } else {
        KvLog("KvServerConnection: password from ", host, " in slot ", static_cast<int32_t>(slot),
              " not checked, its address waits ", GetPasswordWaitMs(host), " ms more, try ",
              static_cast<int32_t>(tries), " of ", static_cast<int32_t>(kPasswordTries));
    }
    if (tries < kPasswordTries) {
        SendTo(slot, KvPasswordRequestPacket(0));
        return;
    }
    PasswordWait& wait = MakeWait(host);
    // The wait doubles with each closed connection: 1000, 2000, 4000 and so on up to 64000 ms on
    // the seventh, where it stays. It is stored before the disconnect, so it already holds should
    // the client come back at once.
    wait.mWaitMs = wait.mWaitMs == 0 ? kFirstPasswordWaitMs : std::min(wait.mWaitMs * 2, kLastPasswordWaitMs);
    wait.mUntilMs = NowMs() + wait.mWaitMs;
    KvLog("KvServerConnection: slot ", static_cast<int32_t>(slot), " of ", host, " is closed after ",
          static_cast<int32_t>(kPasswordTries), " refused passwords; its address waits ", wait.mWaitMs,
          " ms before its next try");
    gKvNetworkMgr->Disconnect(slot, kDisconnectReason_Password);
}

void KvServerConnection::AddPendingSlot(int8_t slot) {
    if (!mPendingSlots.Contains(slot)) {
        mPendingSlots.Insert(slot);
    }
}

void KvServerConnection::RemovePendingSlot(int8_t slot) {
    mPendingSlots.Remove(slot);
}

// With no end point, or while suspended, the packet is dropped and not kept for later; the state
// change that led here stands all the same.
void KvServerConnection::SendTo(int8_t slot, const KvPacket& packet) {
    if (KvEndPoint* end = GetEndPoint(); end && !IsSuspended()) {
        end->Send(&packet, slot);
    }
}

void KvServerConnection::SetState(int8_t slot, uint16_t state, KvObject* reason) {
    ConnectState* record = Find(slot);
    if (!record) {
        KvLog("KvServerConnection::SetState - no slot ", static_cast<int32_t>(slot), ", ignored");
        return;
    }
    // Read first, since the record has the new state by the time EnterState runs, which needs to
    // know where the slot came from.
    const uint16_t old = record->mState;
    if (ChangeState(Side::kServer, slot, *record, state)) {
        EnterState(slot, old, state, reason);
    }
}

void KvServerConnection::EnterState(int8_t slot, uint16_t old, uint16_t state, KvObject* reason) {
    switch (state) {
    case kUserConnectState_PendingVersion:
        // The counts belong to the slot number, so a new client must not inherit the tries of the
        // one before it.
        mPasswordTries[static_cast<size_t>(slot)] = 0;
        if (gKvNetworkMgr) {
            SendTo(slot, KvVersionPacket(gKvNetworkMgr->GetVersion(), gKvNetworkMgr->GetLowestVersion()));
            // The version step waits for nothing: the slot moves on to PendingInfo inside this
            // call, once the packet is out.
            gKvNetworkMgr->SetConnectionState(slot, kUserConnectState_PendingInfo, nullptr);
        }
        break;
    case kUserConnectState_PendingPassword:
        SendTo(slot, KvPasswordRequestPacket(0));
        break;
    case kUserConnectState_PendingEntry:
        SendTo(slot, KvEntryGrantedPacket(slot));
        break;
    case kUserConnectState_Connected: {
        KvGameServer* server = GetGameServer();
        if (slot == 0) {
            KvObject* own = gKvGameStateMgr ? gKvGameStateMgr->GetLocalPlayerInfo() : nullptr;
            if (server) {
                server->AnnouncePlayer(0, own, true);
            }
        } else if (IsAccepting()) {
            AddPendingSlot(slot);
            if (server) {
                server->AnnouncePlayer(slot, reason, false);
            }
        } else {
            // Putting the old state back lets Disconnect see a slot still joining, so it goes to
            // Abandoning and not to Disconnecting. The client was never announced, and Closed from
            // Abandoning therefore announces no leaving either.
            mSlots[static_cast<size_t>(slot)].mState = old;
            if (gKvNetworkMgr) {
                gKvNetworkMgr->Disconnect(slot, 5);
            }
        }
        break;
    }
    case kUserConnectState_Disconnecting:
    case kUserConnectState_Abandoning:
        SendTo(slot, KvDisconnectPacket(static_cast<uint16_t>(ValueOf(reason))));
        break;
    case kUserConnectState_Closed:
        if (old == kUserConnectState_Connected || old == kUserConnectState_Disconnecting) {
            if (KvGameServer* server = GetGameServer()) {
                server->AnnouncePlayerLeft(slot);
            }
            if (gKvNetworkMgr) {
                gKvNetworkMgr->DisconnectSlot(slot);
            }
        }
        RemovePendingSlot(slot);
        if (gKvNetworkMgr) {
            // Closed is only passed through: the slot ends free at Unconnected, after its cleanup
            // is done.
            gKvNetworkMgr->SetConnectionState(slot, kUserConnectState_Unconnected, nullptr);
        }
        break;
    default:
        break;
    }
}

void KvServerConnection::Disconnect(int8_t slot, uint16_t reason) {
    if (slot < 1 || slot > kLastSlot || !gKvNetworkMgr) {
        return;
    }
    uint16_t state = 0;
    if (IsConnected(slot)) {
        state = kUserConnectState_Disconnecting;
    } else if (IsConnecting(slot)) {
        state = kUserConnectState_Abandoning;
    } else {
        return;
    }
    // The object has to last through SetConnectionState, during which EnterState reads the reason
    // for the disconnect packet; RemoveRef then gives up the reference held here.
    KvUShort* value = KvUShort::CreateWith(reason);
    gKvNetworkMgr->SetConnectionState(slot, state, value);
    value->RemoveRef();
}

void KvServerConnection::Reset() {
    // Runs while the end point is still there, so that clients can be told reason 6. Disconnect
    // ignores slot 0, which is only set to Unconnected. The counter must be signed, as the loop
    // ends at -1.
    for (int8_t slot = kLastSlot; slot >= 0; --slot) {
        if (GetState(slot) == kUserConnectState_Unconnected) {
            continue;
        }
        if (gKvNetworkMgr) {
            gKvNetworkMgr->Disconnect(slot, 6);
        }
        mSlots[static_cast<size_t>(slot)].mState = kUserConnectState_Unconnected;
    }
    for (ConnectState& record : mSlots) {
        record.mSinceMs = 0;
        record.mTimedOut = false;
    }
    mPendingSlots.Clear();
    MarkEndPointForDeletion();
    // The base class's update is called by name to let the marked end point go now; the one of
    // this class would also run time-outs and LimitJoining. mPasswordWaits is left alone, so
    // addresses keep their waits.
    KvUserConnection::Update();
}

bool KvServerConnection::AcceptEndPoint(KvEndPoint* endPoint) {
    auto* server = dynamic_cast<KvServer*>(endPoint);
    if (!IsRunning() || GetEndPoint() || !server || !gKvNetworkMgr) {
        return false;
    }
    const KvAddress address = gKvNetworkMgr->GetJoinAddress();
    if (!server->Start(address)) {
        KvLog("KvServerConnection: could not start a server on ", AddressText(address).Chars());
        return false;
    }
    server->StartListening();
    if (!server->IsListening()) {
        KvLog("KvServerConnection: could not listen on ", AddressText(address).Chars());
        return false;
    }
    SetAccepting(1);
    // The end point is not current until this returns, so slot 0 is entered against it directly.
    ConnectState& own = mSlots[0];
    own.mState = kUserConnectState_Connected;
    own.mSinceMs = NowMs();
    own.mTimedOut = false;
    if (auto* game = dynamic_cast<KvGameServer*>(server)) {
        game->AnnouncePlayer(0, gKvGameStateMgr ? gKvGameStateMgr->GetLocalPlayerInfo() : nullptr, true);
    }
    return true;
}

void KvServerConnection::Shutdown() {
    if (auto* server = dynamic_cast<KvServer*>(GetEndPoint()); server && server->IsOpen()) {
        server->StopListening();
    }
    KvUserConnection::Shutdown();
}

void KvServerConnection::DropSlot(int8_t slot) {
    KvUserConnection::DropSlot(slot);
    // A stream that was already gone leaves no hook to close the slot with.
    if (GetState(slot) != kUserConnectState_Unconnected && gKvNetworkMgr) {
        gKvNetworkMgr->SetConnectionState(slot, kUserConnectState_Closed, nullptr);
    }
}

void KvServerConnection::CountOffence(int8_t slot) {
    auto* server = dynamic_cast<KvServer*>(GetEndPoint());
    if (!server || slot < 1 || slot > kLastSlot) {
        return;
    }
    const KvServer::Slot& entry = server->GetSlot(slot - 1);
    if (entry.mInUse && entry.mConnection &&
        entry.mConnection->CountOffence() > KvPacketDispatcher::kMaxOffences) {
        KvLog("KvServerConnection: letting client ", static_cast<int32_t>(slot), " go after ",
              entry.mConnection->GetOffences(), " packets out of turn");
        DropSlot(slot);
    }
}

void KvServerConnection::LimitJoining() {
    if (auto* server = dynamic_cast<KvServer*>(GetEndPoint())) {
        // Three slots in machine steps and five at the password prompt leave accepting on; a
        // fourth machine step pauses it.
        server->SetAcceptPaused(CountJoining() >= kMaxJoining);
    }
}

void KvServerConnection::Update() {
    // One client is accepted per update at most, so pausing before the receive keeps the limit.
    LimitJoining();
    KvUserConnection::Update();
    for (int8_t slot = 1; slot <= kLastSlot; ++slot) {
        ConnectState& record = mSlots[static_cast<size_t>(slot)];
        if (record.mState == kUserConnectState_Unconnected) {
            continue;
        }
        // Built before the check, which may drop the slot and with it the stream the address is
        // read from.
        const KvPeerLogScope lines(SlotPeer(GetEndPoint(), slot));
        CheckTimeOut(Side::kServer, slot, record);
    }
    // The receive and the time-outs may have changed the number of joins, so the pause is worked
    // out again.
    LimitJoining();
}
