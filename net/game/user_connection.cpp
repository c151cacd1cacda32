/*
 * Runs one network end point at a time and replaces it as the game's state value changes, while
 * policing the connect states its subclasses store. Start has the subclass register factories;
 * SelectEndPoint then looks one up and SwitchEndPoint hands over to what it creates. A replaced
 * end point is parked and destroyed later, normally by the next Update. ChangeState and
 * CheckTimeOut work on a record passed in by the caller and send disconnections through
 * gKvNetworkMgr instead of changing the connection directly.
 */
#include "net/game/user_connection.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "net/game/network_mgr.h"
#include "net/library/end_point.h"
#include "net/library/server.h"

namespace {

// Texts exist for states 1 to 5 alone, which are the only targets IsLegalChange can refuse. The
// number logged after "port" is the slot.
const char* NewStateText(uint16_t state) {
    switch (state) {
    case kUserConnectState_PendingVersion:
        return " to kUserConnectState_PendingVersion on port ";
    case kUserConnectState_PendingInfo:
        return " to kUserConnectState_PendingInfo on port ";
    case kUserConnectState_PendingPassword:
        return " to kUserConnectState_PendingPassword on port ";
    case kUserConnectState_PendingEntry:
        return " to kUserConnectState_PendingEntry on port ";
    case kUserConnectState_Connected:
        return " to kUserConnectState_Connected on port ";
    default:
        return " to an unknown state on port ";
    }
}

void PostToLocalPlayer(uint16_t id) {
    if (id == 0 || !gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(id);
    message->SetRecipient(KvLocalPlayerSlot());
    gKvGameMessageMgr->Post(message, 0);
    message->RemoveRef();
}

} // namespace

KvUserConnection::KvUserConnection(const char* hostName, uint8_t behindFirewall)
    : mHost(hostName, behindFirewall == 0) {
    // AddEndPointFactory stops at this count, so the vector never reallocates and pointers from
    // GetEndPointFactory stay valid while the connection lives.
    mFactories.reserve(kMaxEndPointFactories);
}

// Defined here because the header only forward-declares KvEndPoint, and unique_ptr needs the
// complete type to delete it.
KvUserConnection::~KvUserConnection() = default;

void KvUserConnection::Start() {
    RegisterEndPointFactories();
    mActive = 1;
    mReceiveTurn = 1;
}

// Marking only sets a flag, so an end point can be marked while its own code is running and is
// destroyed on a later pass.
void KvUserConnection::DeletePendingEndPoints() {
    if (mDeleteEndPoint) {
        mEndPoint.reset();
        mDeleteEndPoint = 0;
    }
    mRetiredEndPoint.reset();
}

void KvUserConnection::Update() {
    // Comes before the checks, so that parked end points are freed even when the connection is
    // inactive or suspended.
    DeletePendingEndPoints();
    if (!IsActive() || mSuspended || !mEndPoint) {
        return;
    }
    // The turn flips only when an end point was run, so skipped calls do not use one up.
    if (mReceiveTurn) {
        mEndPoint->Update();
        mReceiveTurn = 0;
    } else {
        mEndPoint->Poll();
        mReceiveTurn = 1;
    }
}

void KvUserConnection::Shutdown() {
    // Set before Reset, so that no time-out can act during it. Nothing clears the flag again: a
    // connection that was shut down stays suspended.
    mSuspended = 1;
    Reset();
}

// The lookup uses bits 16-23 as the mode and bits 8-15 as the sub-state: 0x00070201 gives mode 7,
// sub-state 2. The comparison covers the whole value, so a change in the low byte alone still runs
// the factory again.
void KvUserConnection::SelectEndPoint(uint32_t stateValue) {
    if (stateValue == mStateValue) {
        return;
    }
    // Stored before the lookup, so a value with no factory, or whose switch fails, is not tried
    // again until another value has come in between.
    mStateValue = stateValue;
    const int32_t index = FindEndPointFactory(static_cast<uint8_t>((stateValue >> 16) & 0xFFu),
                                              static_cast<uint8_t>((stateValue >> 8) & 0xFFu));
    if (index >= 0) {
        // A copy: the switch may run code that registers more factories.
        const EndPointFactoryRec record = mFactories[static_cast<size_t>(index)];
        SwitchEndPoint(record);
    }
}

void KvUserConnection::SwitchEndPoint(const EndPointFactoryRec& record) {
    std::unique_ptr<KvEndPoint> created = record.mFactory ? record.mFactory(mHost) : nullptr;
    bool switched = false;
    if (created) {
        // The hand-over counts only if MoveTo returns the new end point itself. Otherwise
        // `created` still owns it and destroys it on return.
        switched =
            mEndPoint ? mEndPoint->MoveTo(created.get()) == created.get() : AcceptEndPoint(created.get());
    }
    if (!switched) {
        // A phase whose end point cannot be made fails on every state change within it: one
        // line says so until a switch succeeds.
        const uint16_t key = static_cast<uint16_t>(record.mMode << 8 | record.mSubState);
        if (!mSwitchFailureLogged || mFailedSwitchKey != key) {
            KvLog("KvUserConnection::SwitchEndPoint - no end point for network mode ",
                  static_cast<uint32_t>(record.mMode), " sub-state ", static_cast<uint32_t>(record.mSubState),
                  ", the current one stays");
            mSwitchFailureLogged = true;
            mFailedSwitchKey = key;
        }
        // Posted on every failed try, unlike the log line.
        PostToLocalPlayer(record.mFailureId);
        return;
    }
    mSwitchFailureLogged = false;
    // Empties the parking place first: after two switches without an Update between them, the
    // first retired end point goes here. A current one marked for deletion goes too, and then null
    // is parked.
    DeletePendingEndPoints();
    mRetiredEndPoint = std::move(mEndPoint);
    mEndPoint = std::move(created);
    PostToLocalPlayer(record.mSuccessId);
}

bool KvUserConnection::IsConnected(int8_t slot) const {
    return GetState(slot) == kUserConnectState_Connected;
}

bool KvUserConnection::IsConnecting(int8_t slot) const {
    const uint16_t state = GetState(slot);
    // Relies on the four pending states being numbered without a gap, 1 to 4.
    return state >= kUserConnectState_PendingVersion && state <= kUserConnectState_PendingEntry;
}

bool KvUserConnection::IsDisconnecting(int8_t slot) const {
    const uint16_t state = GetState(slot);
    return state == kUserConnectState_Disconnecting || state == kUserConnectState_Abandoning;
}

// A mode and sub-state may be registered twice. The later record wins, because the search runs
// backwards, but both take up room.
bool KvUserConnection::AddEndPointFactory(uint8_t mode, uint8_t subState, EndPointFactory factory,
                                          uint16_t successId, uint16_t failureId) {
    if (!factory || mFactories.size() >= static_cast<size_t>(kMaxEndPointFactories)) {
        KvLog("KvUserConnection::AddEndPointFactory - no room for mode ", static_cast<uint32_t>(mode),
              " sub-state ", static_cast<uint32_t>(subState));
        return false;
    }
    mFactories.push_back({mode, subState, factory, successId, failureId});
    return true;
}

int32_t KvUserConnection::FindEndPointFactory(uint8_t mode, uint8_t subState) const {
    for (size_t i = mFactories.size(); i > 0; --i) {
        const EndPointFactoryRec& record = mFactories[i - 1];
        if (record.mMode == mode && record.mSubState == subState) {
            return static_cast<int32_t>(i - 1);
        }
    }
    return -1;
}

// A server walks 1, 2, 3, 4, 5 and may skip 3. A client reaches the password step from
// PendingEntry and goes back, as in 1, 2, 4, 3, 4, 5. Slot 0 on a server may become connected from
// any state. Leaving, closing and returning to 0 are always allowed.
bool KvUserConnection::IsLegalChange(Side side, int8_t slot, uint16_t from, uint16_t to) {
    const bool server = side == Side::kServer;
    switch (to) {
    case kUserConnectState_PendingVersion:
        return from == kUserConnectState_Unconnected;
    case kUserConnectState_PendingInfo:
        return from == kUserConnectState_PendingVersion;
    case kUserConnectState_PendingPassword:
        return from == (server ? kUserConnectState_PendingInfo : kUserConnectState_PendingEntry);
    case kUserConnectState_PendingEntry:
        return from == kUserConnectState_PendingInfo || from == kUserConnectState_PendingPassword;
    case kUserConnectState_Connected:
        return from == kUserConnectState_PendingEntry || (server && slot == 0);
    default:
        return true;
    }
}

uint32_t KvUserConnection::GetTimeLimitMs(Side side, uint16_t state) {
    switch (state) {
    case kUserConnectState_Unconnected:
    case kUserConnectState_Connected:
    case kUserConnectState_Closed:
        return 0;
    case kUserConnectState_PendingPassword:
        return 90000;
    // The server's steps of a join that no person takes part in: a peer that stops half-way
    // holds its place only briefly.
    case kUserConnectState_PendingVersion:
    case kUserConnectState_PendingInfo:
    case kUserConnectState_PendingEntry:
        return side == Side::kServer ? 10000 : 30000;
    case kUserConnectState_Disconnecting:
        return 5000;
    case kUserConnectState_Abandoning:
        return side == Side::kServer ? 30000 : 5000;
    default:
        return 30000;
    }
}

uint32_t KvUserConnection::NowMs() {
    // Without a clock the time reads 0, so a state both entered and checked that way never times
    // out.
    return gKvClock ? gKvClock->GetNow() : 0;
}

bool KvUserConnection::ChangeState(Side side, int8_t slot, ConnectState& record, uint16_t state) {
    // A server ignores a repeated state and its time keeps running. On a client the repeat goes
    // through the rules: 6 to 6 restarts the time, while 5 to 5 is illegal.
    if (side == Side::kServer && record.mState == state) {
        return false;
    }
    const uint16_t old = record.mState;
    // The whole record is kept, so that undoing an illegal change also restores the entry time and
    // a refused change cannot prolong a state.
    const ConnectState before = record;
    record.mState = state;
    record.mSinceMs = NowMs();
    record.mTimedOut = false;
    if (IsLegalChange(side, slot, old, state)) {
        return true;
    }
    KvLog("[NETWORKING] Illegal connection state change from ", old, NewStateText(state),
          static_cast<int32_t>(slot));
    // Restored before Disconnect is called, so that the disconnection starts from the state that
    // really held.
    record = before;
    if (gKvNetworkMgr) {
        gKvNetworkMgr->Disconnect(slot, 0);
    }
    return false;
}

void KvUserConnection::CheckTimeOut(Side side, int8_t slot, ConnectState& record) {
    const uint32_t limit = GetTimeLimitMs(side, record.mState);
    // The limit itself is still in time: 90000 ms passes, 90001 does not. The unsigned subtraction
    // survives a counter wrap: entered at 0xFFFFFF00 and checked at 0x100 gives 512 ms.
    if (limit == 0 || record.mTimedOut || !TimeOutsRun() || NowMs() - record.mSinceMs <= limit) {
        return;
    }
    // Set before acting, because the calls below may leave the state as it is. The next accepted
    // ChangeState clears it.
    record.mTimedOut = true;
    const uint16_t state = record.mState;
    const bool leaving = state == kUserConnectState_Disconnecting || state == kUserConnectState_Abandoning;
    if (side == Side::kServer && leaving) {
        // A disconnection that did not finish: the slot is let go where the end point holds it.
        KvLog("[NETWORKING] ", static_cast<int32_t>(slot), " timed out during disconnection");
        DropSlot(slot);
        return;
    }
    if (side == Side::kClient && state == kUserConnectState_PendingPassword) {
        KvLog("[NETWORKING] Timed out waiting for password validation");
    } else if (side == Side::kClient && leaving) {
        // Disconnect does nothing while leaving: closing is the only way out.
        KvLog("[NETWORKING] Timed out during disconnection");
        if (gKvNetworkMgr) {
            gKvNetworkMgr->SetConnectionState(-1, kUserConnectState_Closed, nullptr);
        }
        return;
    } else {
        KvLog("[NETWORKING] Timed out in connection state ", state);
    }
    if (gKvNetworkMgr) {
        gKvNetworkMgr->Disconnect(side == Side::kClient ? int8_t{-1} : slot, 0);
    }
}

void KvUserConnection::DropSlot(int8_t slot) {
    // The cast gives null when there is no end point or it is not a server, and then nothing is
    // dropped.
    if (auto* server = dynamic_cast<KvServer*>(mEndPoint.get())) {
        server->DisconnectClient(slot);
    }
}

int32_t KvUserConnection::ValueOf(const KvObject* value) {
    if (!value) {
        return 0;
    }
    switch (value->GetClassId()) {
    case kClassId_KvChar:
        return value->GetChar();
    case kClassId_KvShort:
        return value->GetShort();
    case kClassId_KvUShort:
        return value->GetUShort();
    // Any class not listed above is read through GetInt.
    default:
        return value->GetInt();
    }
}
