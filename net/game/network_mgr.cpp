/*
 * Runs this machine's side of a network game: it owns one connection, tracks which player slots
 * are in use, and turns game messages into packets. An outgoing message passes the sender rules,
 * is wrapped in a packet class chosen by its id, is written to a journal while one is recording,
 * and then goes to the connection's end point. Messages dispatched here reach the handlers bound
 * in RegisterBaseHandlers, which alter the slot tables, relay chat, run synch points and control
 * journals. Update drives what needs time: the deletion of a closed connection, playback, and
 * synch deadlines. Initialize must run before packet classes are assigned, because it sizes their
 * table.
 */
#include "net/game/network_mgr.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/peer_log.h"
#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "net/game/game_packet.h"
#include "net/game/message_senders.h"
#include "net/game/packet_journal.h"
#include "net/library/end_point.h"
#include "net/library/network_startup.h"
#include "net/library/tcp_ip_protocol.h"
#include "state/game_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "state/state_class_ids.h"

// The destructor sets this back to null, but only when it still points to the manager being
// destroyed.
KvNetworkMgr* gKvNetworkMgr = nullptr;

namespace {

// The slot kind of a player taking part in the game; other kinds leave the player slot alone.
constexpr uint8_t kSlotKind_Player = 2;
// The recipient groups: 0 everybody, 3 the relay of chat lines.
constexpr uint8_t kGroup_All = 0;
constexpr uint8_t kGroup_Chat = 3;

// Ids that ShouldJournal refuses. The join and leave announcements are among them, so the notes
// posted for a journal's own pseudo slot are not recorded into that journal.
constexpr uint16_t kNotJournalled[] = {
    22,  23, 24, kMsgID_PlayerJoinedGroup, kMsgID_PlayerLeftGroup, kMsgID_PlayerJoined, kMsgID_PlayerLeft,
    151, 157};

// The parameter is signed so that a negative slot taken from a message, such as -1, is refused
// before a cast to size_t could make it a huge index.
bool ValidSlot(int32_t slot) {
    return slot >= 0 && slot < KvNetworkMgr::kSlotCount;
}

// The first parameter as a slot; false (logged) when it is missing or out of range.
bool ReadSlot(const KvGameMessage* message, const char* handler, int32_t& slot) {
    // A null message is treated like a missing slot, so a handler that has seen true may use the
    // message without testing it again.
    const KvObject* param = message ? message->GetParam(0) : nullptr;
    if (!param) {
        KvLog("KvNetworkMgr::", handler, " - no slot, dropped");
        return false;
    }
    // The output is written before the range check, so it holds the bad number when false is
    // returned. Use it only after true.
    slot = param->GetChar();
    if (!ValidSlot(slot)) {
        KvLog("KvNetworkMgr::", handler, " - slot ", slot, " out of range, dropped");
        return false;
    }
    return true;
}

// A missing parameter reads as 0, so the caller cannot tell it from a 0 that was sent. The message
// must not be null.
int32_t IntParam(const KvGameMessage* message, int32_t index) {
    const KvObject* param = message->GetParam(index);
    return param ? param->GetInt() : 0;
}

// Without a rules manager the machine does not count as a client, and the client limits in
// SendGameMessage do not apply.
bool IsClient() {
    return gKvGameRulesMgr && !gKvGameRulesMgr->IsServer();
}

// Carries over the parameters under a new id; callers choose the recipients themselves. The caller
// holds the reference from Create and must release it with RemoveRef after posting.
KvGameMessage* CopyOf(const KvGameMessage& message, uint16_t id) {
    KvGameMessage* copy = KvGameMessage::Create(id);
    copy->CopyParams(message);
    return copy;
}

// Makes the default packet: GetPacketClass falls back on its class for ids that were given no
// other.
std::unique_ptr<KvGamePacket> CreateWholeMessagePacket() {
    return std::make_unique<KvGameMessagePacket>();
}

// SendGameMessage picks this class for a client whose recipients are anything but exactly slot 0.
std::unique_ptr<KvGamePacket> CreateRoutedMessagePacket() {
    return std::make_unique<KvRoutedMessagePacket>();
}

// File-wide, so it is shared by every manager instance. Null selects KvListLocalAddresses.
KvNetworkMgr::LocalAddressSource gLocalAddressSource = nullptr;

} // namespace

// The set is emptied first, so the result counts the distinct addresses found by this call alone.
int32_t KvNetworkMgr::GetLocalAddresses(std::set<KvString>& addresses) const {
    addresses.clear();
    const LocalAddressSource source = gLocalAddressSource ? gLocalAddressSource : &KvListLocalAddresses;
    source(&addresses);
    return static_cast<int32_t>(addresses.size());
}

// Passing null brings back the system's own listing.
void KvNetworkMgr::SetLocalAddressSource(LocalAddressSource source) {
    gLocalAddressSource = source;
}

KvNetworkMgr::KvNetworkMgr() {
    // RegisterConnectionClass never goes past this number, so the vector does not reallocate and
    // the record OnGameStateChanging refers to stays in place while its creator runs.
    mConnectionClasses.reserve(kMaxConnectionClasses);
    Reset();
}

KvNetworkMgr::~KvNetworkMgr() {
    // Stops a running recorder or player and closes their streams before the members are
    // destroyed, without posting messages.
    Reset();
    // No last update here: the engine layer above is gone already.
    if (mNetworkSet) {
        mNetworkSet->Shutdown();
        mNetworkSet.reset();
    }
    // Each global is cleared only if it names this object, so destroying one manager does not
    // unhook another that has taken its place.
    if (gKvNetworkHandOff == this) {
        gKvNetworkHandOff = nullptr;
    }
    if (gKvNetworkStatus == this) {
        gKvNetworkStatus = nullptr;
    }
    if (gKvNetworkMgr == this) {
        gKvNetworkMgr = nullptr;
    }
}

int32_t KvNetworkMgr::Initialize() {
    // The base class goes first; if it fails, its code is returned and none of the setup below is
    // done.
    const int32_t code = KvManager::Initialize();
    if (code != 0) {
        SetInitialized(false);
        return code;
    }
    const uint16_t maxId = gKvGameMessageMgr ? gKvGameMessageMgr->GetMaxId() : uint16_t{0};
    // One entry for each id from 0 to the highest, so a highest id of 200 gives 201 entries. It
    // comes before RegisterMessagePackets because SetPacketClass ignores ids outside the table.
    mPacketClasses.assign(size_t{maxId} + 1, kClassId_KvGameMessagePacket);
    RegisterConnectionClasses();
    RegisterMessagePackets();
    Reset();
    mRecording = 0;
    mPlayingBack = 0;
    mRecordingSlot = 0xFF;
    mPlaybackSlot = 0xFF;
    // Must follow Reset, which fills the kinds with kSlotUnused and would wipe this entry.
    mSlotKinds[0] = 1;
    BuildLocalHost();
    SetInitialized(true);
    return 0;
}

// Covers the default and the routed class. A message id given any other class needs a creator
// registered for it as well, or SendGameMessage logs the message and does not send it.
int32_t KvNetworkMgr::RegisterBaseCreators() {
    RegisterPacketCreator(kClassId_KvGameMessagePacket, &CreateWholeMessagePacket);
    RegisterPacketCreator(kClassId_KvRoutedMessagePacket, &CreateRoutedMessagePacket);
    return 0;
}

int32_t KvNetworkMgr::RegisterBaseHandlers() {
    int32_t code = KvManager::RegisterBaseHandlers();
    struct Binding {
        uint16_t mId;
        void (KvNetworkMgr::*mHandler)(KvGameMessage*);
    };
    // Through the virtual operations, so that the engine layer's overrides run.
    static constexpr Binding kBindings[] = {
        {kMsgID_SlotNote, &KvNetworkMgr::HandleSlotNote},
        {kMsgID_MapMismatch, &KvNetworkMgr::HandleSlotDropped},
        {kMsgID_LocalChatLine, &KvNetworkMgr::HandleChatRequest},
        {kMsgID_RelayedChatLine, &KvNetworkMgr::HandleChatRelay},
        {kMsgID_PlayerJoinedGroup, &KvNetworkMgr::OnPlayerJoined},
        {kMsgID_PlayerLeftGroup, &KvNetworkMgr::OnPlayerLeft},
        {kMsgID_PlayerJoined, &KvNetworkMgr::OnSlotKind},
        {kMsgID_PlayerLeft, &KvNetworkMgr::OnSlotDisconnected},
        {kMsgID_PlayerAdmitted, &KvNetworkMgr::OnSlotValue},
        {kMsgID_OpenSyncWait, &KvNetworkMgr::HandleSynch},
        {kMsgID_SyncRequest, &KvNetworkMgr::HandleSynch},
        {kMsgID_SyncReply, &KvNetworkMgr::HandleSynch},
        {kMsgID_AddSlot61, &KvNetworkMgr::HandleJournal},
        {kMsgID_RemoveSlot61, &KvNetworkMgr::HandleJournal},
        {kMsgID_AddSlot62, &KvNetworkMgr::HandleJournal},
        {kMsgID_EndMissionA, &KvNetworkMgr::HandleJournal},
        {kMsgID_EndMissionB, &KvNetworkMgr::HandleJournal},
    };
    // After the first failure the remaining bindings are skipped, so the code returned is that of
    // the first registration that failed, the base class's included.
    for (const Binding& binding : kBindings) {
        if (code == 0) {
            code = RegisterHandler(binding.mId, this, binding.mHandler, 0);
        }
    }
    return code;
}

// Destroys the previous host object, so a pointer to it must not be kept across this call. The
// flag is inverted on the way: 0 in mBehindFirewall makes the protocol open.
void KvNetworkMgr::BuildLocalHost() {
    const bool open = mBehindFirewall == 0;
    mLocalHost = mUseDefaultLocalHost ? std::make_unique<KvTcpIpProtocol>(open)
                                      : std::make_unique<KvTcpIpProtocol>(mPreferredAddress.Chars(), open);
    ++mLocalHostBuilds;
}

// The host object takes the flag only when it is built, so a change needs a rebuild and an equal
// value returns early. A connection that already exists keeps the flag it was created with.
void KvNetworkMgr::SetBehindFirewall(uint8_t flag) {
    if (flag == mBehindFirewall) {
        return;
    }
    mBehindFirewall = flag;
    BuildLocalHost();
}

// The second half of closing. It acts only once CloseConnection has raised the flag, and lowers it
// again so that a connection adopted later is not deleted by it.
void KvNetworkMgr::DeleteClosingConnection() {
    if (!mConnectionClosing) {
        return;
    }
    if (mNetworkSet) {
        mNetworkSet->Shutdown();
        mNetworkSet.reset();
    }
    mConnectionClosing = 0;
}

// The first half of closing: one last update, then a mark. The object itself goes at the manager's
// next Update or at an explicit DeleteClosingConnection. A second call in a row deletes the marked
// connection at once and then finds nothing to mark.
void KvNetworkMgr::CloseConnection() {
    DeleteClosingConnection();
    if (mNetworkSet) {
        mNetworkSet->Update();
        mConnectionClosing = 1;
    }
}

// Takes ownership and starts the new connection. Null is allowed and leaves the manager without
// one.
void KvNetworkMgr::AdoptConnection(std::unique_ptr<KvUserConnection> connection) {
    if (mNetworkSet) {
        // Both halves of the close run here, since assigning over the old connection would destroy
        // it without its Shutdown.
        CloseConnection();
        DeleteClosingConnection();
    }
    mNetworkSet = std::move(connection);
    if (mNetworkSet) {
        mNetworkSet->Start();
    }
}

void KvNetworkMgr::Update() {
    KvUpdatePeerLines();
    // A connection marked in an earlier pass goes before the update below could touch it again.
    DeleteClosingConnection();
    // Frees the player set aside by StopPlayback or EndJournals. Keeping it until here means a
    // player stopped while its own Update is still running is not destroyed under that call.
    mRetiredPlayer.reset();
    if (mNetworkSet) {
        mNetworkSet->Update();
    }
    // True from the player means the playback has ended. Nothing is stopped directly: the message
    // goes to this machine, and HandleJournal answers it with StopPlayback.
    if (mPlayingBack && mPlayer && mPlayer->Update(GetTimeNow())) {
        KvGameMessage* ended = KvGameMessage::Create(kMsgID_EndMissionA);
        ended->SetRecipient(KvLocalPlayerSlot());
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->Post(ended, 0);
        }
        // Create gave this code one reference, which is released whether or not the message was
        // posted.
        ended->RemoveRef();
    }
    // The flag spares the scan over the groups while no synch point is open.
    if (mSynchPending) {
        ExpireSynchPoints();
    }
    KvManager::Update();
}

void KvNetworkMgr::Terminate() {
    if (IsTerminated()) {
        return;
    }
    // Runs while the base class is still up; the test above makes a second call do nothing.
    Reset();
    KvManager::Terminate();
}

void KvNetworkMgr::OnGameStateChanging(KvGameMessage* message) {
    const KvObject* param = message ? message->GetParam(0) : nullptr;
    if (!param) {
        return;
    }
    // The mode is the third byte of the state value, bits 16 to 23: 0x00020005 gives mode 2.
    const uint8_t mode = static_cast<uint8_t>((param->GetULong() >> 16) & 0xFFu);
    // State changes that keep the mode leave the connection untouched.
    if (mode == mNetworkMode) {
        return;
    }
    mNetworkMode = mode;
    // Mode 1 opens no connection in place of the old one. That one is only marked here and goes at
    // the next Update, while the player slots are emptied at once.
    if (mode == 1) {
        CloseConnection();
        ClearSlots();
        return;
    }
    const int32_t index = FindConnectionClass(mode);
    if (index < 0) {
        return;
    }
    // Two connections must never run side by side: the old one goes before the new one is made.
    CloseConnection();
    DeleteClosingConnection();
    const ConnectionClassRec& record = mConnectionClasses[static_cast<size_t>(index)];
    const char* host = mLocalHost ? mLocalHost->GetHost().Chars() : "";
    std::unique_ptr<KvUserConnection> connection = record.mCreator(host, mBehindFirewall);
    // The old connection is already gone by now, so a creator that returns null leaves the manager
    // without any.
    if (!connection) {
        KvLog("KvNetworkMgr::OnGameStateChanging - no connection made for network mode ",
              static_cast<uint32_t>(mode));
        return;
    }
    AdoptConnection(std::move(connection));
}

void KvNetworkMgr::OnGameStateChanged(KvGameMessage* message) {
    const KvObject* param = message ? message->GetParam(0) : nullptr;
    // The whole state value goes to the connection here, not just its mode byte.
    if (param && mNetworkSet) {
        mNetworkSet->SelectEndPoint(param->GetULong());
    }
}

void KvNetworkMgr::OnMessage125(KvGameMessage* message) {
    (void)message;
    // Ends journals and synch points and empties the slots, but leaves the connection open.
    Reset();
}

// Empties the player slots only. The kinds in mSlotKinds are a separate table, which Reset refills
// itself.
void KvNetworkMgr::ClearSlots() {
    for (KvPlayerSlot& slot : mSlots) {
        slot.Clear();
    }
}

// Posts no messages and leaves the connection alone, so the constructor, Initialize, Terminate and
// the destructor can all use it.
void KvNetworkMgr::Reset() {
    // Frees the recorder, so the writer pointer, which may refer to it, has to be cleared straight
    // afterwards.
    EndJournals();
    SetJournalWriter(nullptr);
    ClearSynchPoints();
    mPlayingBack = 0;
    ClearSlots();
    mSlotKinds.fill(kSlotUnused);
    mHostAddresses.Reset();
    const KvAddress localhost(KvAddress::kTcpIp, "localhost", 0);
    mHostAddresses.mGameAddress = localhost;
    mHostAddresses.mDatagramAddress = localhost;
    mHostAddresses.mThirdAddress = localhost;
    mHostAddresses.mName = KvString("");
    mLocalByte = 0xFF;
}

// Keeps the pointer, the recording flag and the recording slot in step. The writer is not owned:
// its owner must pass null here before the writer goes away. 0xFF stands for no slot.
void KvNetworkMgr::SetJournalWriter(IKvJournalWriter* writer) {
    mJournalWriter = writer;
    mRecording = writer ? 1 : 0;
    mRecordingSlot = writer ? static_cast<uint8_t>(kPlayerSlot_Journal) : uint8_t{0xFF};
}

// Everything is recorded unless its id is listed, so a newly added message id goes into the
// journal by default.
bool KvNetworkMgr::ShouldJournal(const KvGameMessage* message) const {
    if (!message) {
        return false;
    }
    for (uint16_t id : kNotJournalled) {
        if (message->GetId() == id) {
            return false;
        }
    }
    return true;
}

// ---- sending ----

void KvNetworkMgr::FlushConnection() {
    if (mNetworkSet && mNetworkSet->GetEndPoint()) {
        mNetworkSet->GetEndPoint()->Poll();
    }
}

void KvNetworkMgr::SendGameMessage(KvGameMessage* message, uint8_t flush) {
    // Either a recorder or a connection is reason enough to go on, so recording also works without
    // a network.
    if (!message || (!mRecording && !mNetworkSet)) {
        return;
    }
    const bool client = IsClient();
    const KvMessageSenders senders = KvWhoMaySend(message->GetId());
    // What the server would refuse never leaves a client: it stays this machine's own.
    if (client && senders == KvMessageSenders::kServerOnly) {
        return;
    }
    // The request is cut down to slot 0: recipients 0 and 3 become 0 alone. If slot 0 was not
    // among them the mask becomes empty and nothing goes out on the network. The change stays in
    // the caller's message.
    if (client && senders == KvMessageSenders::kToServer) {
        message->SetRecipients(message->GetRecipients() & KvSlotBit(0));
    }
    // A client's message for anyone beyond the server takes the routed class, whatever class its
    // id is registered with.
    const uint16_t classId = client && message->GetRecipients() != KvSlotBit(0)
                                 ? kClassId_KvRoutedMessagePacket
                                 : GetPacketClass(message->GetId());
    const auto creator = mPacketCreators.find(classId);
    std::unique_ptr<KvGamePacket> packet = creator == mPacketCreators.end() ? nullptr : creator->second();
    // Reached both for a class without a creator and for a creator that returned null.
    if (!packet) {
        KvLog("KvNetworkMgr::SendMessage - no packet class ", classId, " for message ", message->GetId(),
              ", not sent");
        return;
    }
    packet->SetMessage(message);
    // Comes before the connection tests so that it also works offline. The journal's pseudo slot
    // is then taken off the recipients; if it was the only one, the next test ends the send.
    if (mRecording && mJournalWriter && ShouldJournal(message)) {
        mJournalWriter->WritePacket(classId, *packet);
        message->RemoveRecipient(kPlayerSlot_Journal);
    }
    if (!mNetworkSet || message->GetRecipients() == 0 || mNetworkSet->IsSuspended()) {
        return;
    }
    KvEndPoint* endPoint = mNetworkSet->GetEndPoint();
    if (!endPoint) {
        return;
    }
    // A client hands each packet to the server, whoever the recipients are; passing it on to other
    // players is the server's work.
    if (client) {
        endPoint->Send(packet.get(), kKvClientServer);
        return;
    }
    const int8_t sender = message->GetSender();
    // A sender above 0 that is not the local slot marks a player's message being passed on. Slot 0
    // and negative senders take the ordinary send.
    if (sender != KvLocalPlayerSlot() && sender > 0 && sender < KvGamePacket::kMaxSlots) {
        RelayFor(sender, message, *endPoint);
    } else if (packet->IsUnreliable()) {
        endPoint->SendToSetUnreliable(packet.get(), packet->GetRecipients());
    } else {
        endPoint->SendToSet(packet.get(), packet->GetRecipients());
    }
    if (flush) {
        FlushConnection();
    }
}

// Changes the recipients of the caller's message for each send, so the original mask is saved
// first and must be put back at the end.
void KvNetworkMgr::RelayFor(int8_t sender, KvGameMessage* message, KvEndPoint& endPoint) {
    const uint64_t recipients = message->GetRecipients();
    KvRoutedMessagePacket packet;
    packet.SetMessage(message);
    // With recipients 1, 2 and 4 and sender 2, slot 1 is sent bits 1 and 2, slot 4 is sent bits 4
    // and 2, and slot 2 does not get its own message back. Slot 0 is never visited.
    for (int8_t slot = 1; slot < KvGamePacket::kMaxSlots; ++slot) {
        if (slot == sender || (recipients & KvSlotBit(slot)) == 0) {
            continue;
        }
        // Each player is sent its own bit and the sender's, which tells it whose the message is.
        message->SetRecipients(KvSlotBit(slot) | KvSlotBit(sender));
        endPoint.Send(&packet, slot);
    }
    message->SetRecipients(recipients);
}

// Ids beyond the table made by Initialize are ignored without a log line.
void KvNetworkMgr::SetPacketClass(uint16_t id, uint16_t classId) {
    if (id < mPacketClasses.size()) {
        mPacketClasses[id] = classId;
    }
}

// The fallback equals the table's initial fill, so an id outside the table acts like one that was
// never assigned a class.
uint16_t KvNetworkMgr::GetPacketClass(uint16_t id) const {
    return id < mPacketClasses.size() ? mPacketClasses[id] : kClassId_KvGameMessagePacket;
}

// A later registration for the same class replaces the earlier one; a null creator is ignored and
// leaves the old entry standing.
void KvNetworkMgr::RegisterPacketCreator(uint16_t classId, PacketCreator creator) {
    if (creator) {
        mPacketCreators[classId] = creator;
    }
}

// A mode that is already known has its record replaced, even when the table is full. Only a new
// mode needs room, and it is refused with false when there is none.
bool KvNetworkMgr::RegisterConnectionClass(uint8_t mode, ConnectionCreator creator, uint16_t firstId,
                                           uint16_t secondId) {
    if (!creator) {
        return false;
    }
    const int32_t found = FindConnectionClass(mode);
    if (found >= 0) {
        mConnectionClasses[static_cast<size_t>(found)] = {mode, creator, firstId, secondId};
        return true;
    }
    if (mConnectionClasses.size() >= static_cast<size_t>(kMaxConnectionClasses)) {
        KvLog("KvNetworkMgr::RegisterConnectionClass - no room for network mode ",
              static_cast<uint32_t>(mode));
        return false;
    }
    mConnectionClasses.push_back({mode, creator, firstId, secondId});
    return true;
}

// Returns an index rather than a pointer, with -1 for an unknown mode, so callers must test the
// sign before the cast to size_t.
int32_t KvNetworkMgr::FindConnectionClass(uint8_t mode) const {
    for (size_t i = mConnectionClasses.size(); i > 0; --i) {
        if (mConnectionClasses[i - 1].mMode == mode) {
            return static_cast<int32_t>(i - 1);
        }
    }
    return -1;
}

// ---- player slots ----

int32_t KvNetworkMgr::GetHighestFilledSlot() const {
    // The -1 for no filled slot makes a loop of the form slot <= highest run zero times, as
    // ExpireSynchPoints relies on.
    for (int32_t slot = kSlotCount - 1; slot >= 0; --slot) {
        if (IsSlotFilled(slot)) {
            return slot;
        }
    }
    return -1;
}

int32_t KvNetworkMgr::CountFilledSlots() const {
    int32_t count = 0;
    for (const KvPlayerSlot& slot : mSlots) {
        count += slot.IsOccupied() ? 1 : 0;
    }
    return count;
}

// A number out of range simply counts as an empty slot, so callers need no check of their own.
bool KvNetworkMgr::IsSlotFilled(int32_t slot) const {
    return ValidSlot(slot) && mSlots[static_cast<size_t>(slot)].IsOccupied();
}

bool KvNetworkMgr::HasPlayer(int8_t id) const {
    return FindPlayerInfo(id) != nullptr;
}

KvPlayerInfo* KvNetworkMgr::GetSlotPlayerInfo(int32_t slot) const {
    return ValidSlot(slot) ? mSlots[static_cast<size_t>(slot)].GetPlayer() : nullptr;
}

// Searches by the number stored in each slot, not by table index; OnPlayerJoined writes the two
// equal. The id is compared as unsigned, so -1 is looked for as 255.
KvPlayerInfo* KvNetworkMgr::FindPlayerInfo(int8_t id) const {
    for (const KvPlayerSlot& slot : mSlots) {
        if (slot.IsOccupied() && slot.GetSlot() == static_cast<uint8_t>(id)) {
            return slot.GetPlayer();
        }
    }
    return nullptr;
}

KvString KvNetworkMgr::GetSlotUserName(int32_t slot) const {
    const KvPlayerSlot* held = GetPlayerSlot(slot);
    return held ? held->GetUserName() : KvString("");
}

// An invalid slot gives -1, while a valid one gives whatever value it holds, filled or not.
int32_t KvNetworkMgr::GetSlotValue(int32_t slot) const {
    return ValidSlot(slot) ? mSlots[static_cast<size_t>(slot)].GetValue() : -1;
}

const KvPlayerSlot* KvNetworkMgr::GetPlayerSlot(int32_t slot) const {
    return ValidSlot(slot) ? &mSlots[static_cast<size_t>(slot)] : nullptr;
}

uint16_t KvNetworkMgr::GetSlotKind(int32_t slot) const {
    return ValidSlot(slot) ? mSlotKinds[static_cast<size_t>(slot)] : kSlotUnused;
}

KvString KvNetworkMgr::GetPlayerName(int8_t slot) const {
    return IsSlotFilled(slot) ? GetSlotUserName(slot) : KvString("");
}

// Only announces the departure. The tables change when the posted message reaches
// OnSlotDisconnected, and until then the slot still reads as used. A slot already marked unused is
// ignored, so dropping it again posts nothing.
void KvNetworkMgr::DisconnectSlot(int32_t slot) {
    if (!ValidSlot(slot) || mSlotKinds[static_cast<size_t>(slot)] == kSlotUnused) {
        return;
    }
    KvGameMessage* left = KvGameMessage::Create(kMsgID_PlayerLeft);
    left->AddChar(static_cast<int8_t>(slot));
    left->AddParam(KvShort::CreateWith(static_cast<int16_t>(mSlotKinds[static_cast<size_t>(slot)])));
    left->SetRecipientsMode1(kGroup_All);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(left, 0);
    }
    left->RemoveRef();
}

// A message posted on this machine passes whatever its sender; one from the network passes only
// from slot 0. The message must not be null, which is why handlers call ReadSlot first.
bool KvNetworkMgr::FromServerOnly(const KvGameMessage* message, const char* handler) const {
    if (message->IsFromNetwork() && message->GetSender() != 0) {
        KvLog("KvNetworkMgr::", handler, " - Only server should send this");
        return false;
    }
    return true;
}

// Does nothing at this level; the id is bound all the same so that an override receives it.
void KvNetworkMgr::HandleSlotNote(KvGameMessage* message) {
    (void)message;
}

// Ends in an announcement by DisconnectSlot, not in a direct clear. Messages posted on this
// machine may name any slot, which ExpireSynchPoints uses to drop players that did not answer.
void KvNetworkMgr::HandleSlotDropped(KvGameMessage* message) {
    int32_t slot = 0;
    if (!ReadSlot(message, "HandleSlotDropped", slot)) {
        return;
    }
    // A peer may take only itself out of the game.
    if (message->IsFromNetwork() && message->GetSender() != slot) {
        KvLog("KvNetworkMgr::HandleSlotDropped - peer ", static_cast<int32_t>(message->GetSender()),
              " may not drop slot ", slot);
        return;
    }
    DisconnectSlot(slot);
}

void KvNetworkMgr::OnPlayerJoined(KvGameMessage* message) {
    int32_t slot = 0;
    if (!ReadSlot(message, "OnPlayerJoined", slot) || !FromServerOnly(message, "OnPlayerJoined")) {
        return;
    }
    const KvObject* kind = message->GetParam(1);
    // Other kinds, such as the 1 that PostSlotNotes sends for a journal's pseudo slot, leave the
    // player table unchanged.
    if (!kind || kind->GetUChar() != kSlotKind_Player) {
        return;
    }
    KvObject* record = message->GetParam(3);
    // The class id is checked before the static_cast below, which would otherwise treat any object
    // sent in this place as a player record.
    if (!record || record->GetClassId() != kClassId_OruPlayerInfo) {
        KvLog("KvNetworkMgr::OnPlayerJoined - slot ", slot, " came without a player record, dropped");
        return;
    }
    KvPlayerSlot& held = mSlots[static_cast<size_t>(slot)];
    held.SetSlot(static_cast<uint8_t>(slot));
    held.SetPlayer(static_cast<OruPlayerInfo*>(record));
    held.SetValue(IntParam(message, 4));
}

void KvNetworkMgr::OnPlayerLeft(KvGameMessage* message) {
    int32_t slot = 0;
    if (!ReadSlot(message, "OnPlayerLeft", slot) || !FromServerOnly(message, "OnPlayerLeft")) {
        return;
    }
    const KvObject* kind = message->GetParam(1);
    // Clears the player slot but not its kind, which stays until OnSlotDisconnected.
    if (kind && kind->GetUChar() == kSlotKind_Player) {
        mSlots[static_cast<size_t>(slot)].Clear();
    }
}

void KvNetworkMgr::OnSlotKind(KvGameMessage* message) {
    int32_t slot = 0;
    if (!ReadSlot(message, "OnSlotKind", slot) || !FromServerOnly(message, "OnSlotKind")) {
        return;
    }
    const KvObject* kind = message->GetParam(1);
    // A message without a kind marks the slot unused, and DisconnectSlot will then ignore it.
    mSlotKinds[static_cast<size_t>(slot)] = kind ? static_cast<uint16_t>(kind->GetShort()) : kSlotUnused;
}

void KvNetworkMgr::OnSlotDisconnected(KvGameMessage* message) {
    int32_t slot = 0;
    if (!ReadSlot(message, "OnSlotDisconnected", slot) || !FromServerOnly(message, "OnSlotDisconnected")) {
        return;
    }
    // Completes what DisconnectSlot announced: the kind and the player go together, so the slot
    // reads as free in both tables.
    mSlotKinds[static_cast<size_t>(slot)] = kSlotUnused;
    mSlots[static_cast<size_t>(slot)].Clear();
    // A departed player must not hold a point open until its deadline.
    for (SynchPoint& point : mSynchPoints) {
        // Only the pending bit goes; mAsked keeps it. The outcome will not list this player as
        // missing, yet a reply already on its way is still recognised.
        point.mPending &= ~KvSlotBit(static_cast<int8_t>(slot));
    }
    // When the slot that left is this machine's own, its connection is dropped too.
    if (mNetworkSet && slot == KvLocalPlayerSlot()) {
        mNetworkSet->Disconnect(static_cast<int8_t>(slot), 1);
    }
}

void KvNetworkMgr::OnSlotValue(KvGameMessage* message) {
    int32_t slot = 0;
    if (!ReadSlot(message, "OnSlotValue", slot) || !FromServerOnly(message, "OnSlotValue")) {
        return;
    }
    // The value is parameter 1 here, but parameter 4 in the joined message. If it is missing the
    // slot's value becomes 0.
    mSlots[static_cast<size_t>(slot)].SetValue(IntParam(message, 1));
}

// ---- chat ----

void KvNetworkMgr::HandleChatRequest(KvGameMessage* message) {
    if (!message || !gKvGameMessageMgr) {
        return;
    }
    // No judgement is made here. The line is copied under the relayed id and addressed to the chat
    // group, and HandleChatRelay decides who hears it.
    KvGameMessage* relay = CopyOf(*message, kMsgID_RelayedChatLine);
    relay->SetRecipientsMode2(kGroup_Chat);
    gKvGameMessageMgr->Post(relay, 0);
    relay->RemoveRef();
}

// Plays two roles. The owner of the chat group checks the sender and works out the audience; any
// other machine takes the line as already judged and shows it to itself as a ChatLine.
void KvNetworkMgr::HandleChatRelay(KvGameMessage* message) {
    if (!message || !gKvGameMessageMgr) {
        return;
    }
    const KvObject* senderParam = message->GetParam(0);
    const KvObject* scopeA = message->GetParam(1);
    const KvObject* scopeB = message->GetParam(3);
    if (!senderParam || !scopeA || !scopeB) {
        KvLog("KvNetworkMgr::HandleChatRelay - a chat line without its sender and scopes, dropped");
        return;
    }
    // Without a rules manager this is false, so past the branch below gKvGameRulesMgr is known not
    // to be null.
    const bool relay = gKvGameRulesMgr && gKvGameRulesMgr->IsGroupOwner(kGroup_Chat);
    if (!relay) {
        KvGameMessage* line = CopyOf(*message, kMsgID_ChatLine);
        line->SetRecipient(KvLocalPlayerSlot());
        gKvGameMessageMgr->Post(line, 0);
        line->RemoveRef();
        return;
    }
    const int8_t sender = senderParam->GetChar();
    // A line sent under another player's slot is a forgery.
    if (message->IsFromNetwork() && message->GetSender() != sender) {
        KvLog("KvNetworkMgr::HandleChatRelay - peer ", static_cast<int32_t>(message->GetSender()),
              " sent a line as ", static_cast<int32_t>(sender), ", dropped");
        return;
    }
    if (!ValidSlot(sender)) {
        KvLog("KvNetworkMgr::HandleChatRelay - sender ", static_cast<int32_t>(sender),
              " out of range, dropped");
        return;
    }
    uint64_t audience = gKvGameRulesMgr->GetTextRecipients(sender, scopeA->GetChar(),
                                                           static_cast<uint8_t>(scopeB->GetChar()));
    // An audience that lacks the sender's own bit is taken as a refusal, and nobody gets the line.
    if ((audience & KvSlotBit(sender)) == 0) {
        return;
    }
    // The sender is not sent its own line back. With audience 0, 1, 2, 3, sender 2 and local slot
    // 0, this leaves 0, 1 and 3; the line is then sent onward to 1 and 3 and posted here for slot
    // 0.
    audience &= ~KvSlotBit(sender);
    const int8_t local = KvLocalPlayerSlot();
    // Must be worked out before the local bit is removed on the next line.
    const bool here = local != sender && (audience & KvSlotBit(local)) != 0;
    audience &= ~KvSlotBit(local);
    if (audience != 0) {
        KvGameMessage* onward = CopyOf(*message, kMsgID_RelayedChatLine);
        onward->SetRecipients(audience);
        gKvGameMessageMgr->PostIfGroupOwner(kGroup_Chat, onward, 0);
        onward->RemoveRef();
    }
    // The local copy takes the ChatLine id rather than the relayed one, so it does not come
    // through this handler a second time.
    if (here) {
        KvGameMessage* line = CopyOf(*message, kMsgID_ChatLine);
        line->SetRecipient(local);
        gKvGameMessageMgr->Post(line, 0);
        line->RemoveRef();
    }
}

// ---- the connection's operations ----

bool KvNetworkMgr::IsConnected(int8_t slot) const {
    // Without a connection this query and those below it answer as for an unconnected slot: false,
    // a time of 0, or kUserConnectState_Unconnected.
    return mNetworkSet && mNetworkSet->IsConnected(slot);
}

bool KvNetworkMgr::IsConnecting(int8_t slot) const {
    return mNetworkSet && mNetworkSet->IsConnecting(slot);
}

bool KvNetworkMgr::IsDisconnecting(int8_t slot) const {
    return mNetworkSet && mNetworkSet->IsDisconnecting(slot);
}

float KvNetworkMgr::GetStateTime(int8_t slot) const {
    return mNetworkSet ? mNetworkSet->GetStateTime(slot) : 0.0f;
}

uint16_t KvNetworkMgr::GetState(int8_t slot) const {
    return mNetworkSet ? mNetworkSet->GetState(slot) : kUserConnectState_Unconnected;
}

KvAddress KvNetworkMgr::GetJoinAddress() const {
    // This machine's own loopback address; the stored host addresses are not consulted.
    return KvAddress(KvAddress::kTcpIp, "127.0.0.1", kDefaultJoinPort);
}

// Dropped silently when there is no connection, as are Disconnect and CountOffence below.
void KvNetworkMgr::SetConnectionState(int8_t slot, uint16_t state, KvObject* reason) {
    if (mNetworkSet) {
        mNetworkSet->SetState(slot, state, reason);
    }
}

void KvNetworkMgr::Disconnect(int8_t slot, uint16_t reason) {
    if (mNetworkSet) {
        mNetworkSet->Disconnect(slot, reason);
    }
}

void KvNetworkMgr::CountOffence(int8_t slot) {
    if (mNetworkSet) {
        mNetworkSet->CountOffence(slot);
    }
}

// ---- host and versions ----

void KvNetworkMgr::SetHostAddresses(const KvString& name, const KvAddress& game, const KvAddress& datagram,
                                    const KvAddress& third) {
    mHostAddresses.mName = name;
    mHostAddresses.mGameAddress = game;
    mHostAddresses.mDatagramAddress = datagram;
    mHostAddresses.mThirdAddress = third;
    // Tells addresses that were given from the localhost ones Reset fills in.
    mHostAddresses.mSet = true;
}

// One flag covers both versions, so they have to be set together.
void KvNetworkMgr::SetVersions(const KvVersion& own, const KvVersion& lowest) {
    mVersion = own;
    mLowestVersion = lowest;
    mVersionsSet = true;
}

KvVersion KvNetworkMgr::GetVersion() const {
    // Until SetVersions is called, the version comes from the game's environment record.
    if (mVersionsSet) {
        return mVersion;
    }
    const OruGameInfoEnvironment& env = OruGameInfo::Environment();
    return KvVersion{env.mVersionMajor, env.mVersionMinor, static_cast<int8_t>(env.mVersionLetter)};
}

KvVersion KvNetworkMgr::GetLowestVersion() const {
    // With no versions set the lowest one is the own version.
    return mVersionsSet ? mLowestVersion : GetVersion();
}

// ---- synch points ----

float KvNetworkMgr::GetTimeNow() const {
    // A time source that was set wins over the game clock. With neither, time stands at 0, and a
    // synch point with a positive time-out ends only once nobody is pending.
    if (mTimeSource) {
        return mTimeSource();
    }
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// Open points vanish without an outcome message.
void KvNetworkMgr::ClearSynchPoints() {
    mSynchPoints.fill(SynchPoint{});
    mSynchPending = 0;
}

namespace {

// The group of a synch message; false (logged) when it is missing or names no group.
bool ReadSynchGroup(const KvGameMessage* message, int32_t& group, uint32_t& id) {
    const KvObject* groupParam = message->GetParam(0);
    // The opening message carries the role at index 1, which pushes the id to index 2; requests
    // and replies have the id at index 1.
    const KvObject* idParam = message->GetParam(message->GetId() == kMsgID_OpenSyncWait ? 2 : 1);
    if (!groupParam || !idParam) {
        KvLog("KvNetworkMgr::HandleSynch - message ", message->GetId(), " without group or id, dropped");
        return false;
    }
    group = groupParam->GetInt();
    id = idParam->GetULong();
    // Callers use the group as an index into mSynchPoints, so it is bounded here for all three
    // messages.
    if (group < 0 || group >= KvNetworkMgr::kSynchGroups) {
        KvLog("KvNetworkMgr::HandleSynch - group ", group, " out of range, dropped");
        return false;
    }
    return true;
}

} // namespace

// The three steps of a synch point meet here: opening records which slots must answer, a request
// makes a machine reply, and a reply clears the sender's bit. ExpireSynchPoints then closes the
// point and posts the outcome.
void KvNetworkMgr::HandleSynch(KvGameMessage* message) {
    if (!message) {
        return;
    }
    switch (message->GetId()) {
    case kMsgID_OpenSyncWait:
        OpenSynch(message);
        break;
    case kMsgID_SyncRequest:
        AnswerSynch(message);
        break;
    case kMsgID_SyncReply:
        HearSynchReply(message);
        break;
    default:
        break;
    }
}

void KvNetworkMgr::OpenSynch(KvGameMessage* message) {
    int32_t group = 0;
    uint32_t id = 0;
    if (!ReadSynchGroup(message, group, id)) {
        return;
    }
    const int32_t role = IntParam(message, 1);
    const KvObject* timeOut = message->GetParam(3);
    const KvObject* ask = message->GetParam(4);
    const uint8_t g = static_cast<uint8_t>(group);
    // The recorder's pseudo slot never answers.
    const uint64_t pending =
        KvGroupMask(g, static_cast<uint8_t>(role & 3)) & ~KvSlotBit(static_cast<int8_t>(kPlayerSlot_Journal));
    // Each group has one point. Opening it again replaces a running one, for whose id no outcome
    // is then posted.
    SynchPoint& point = mSynchPoints[static_cast<size_t>(group)];
    point = SynchPoint{};
    point.mId = id;
    point.mPending = pending;
    // mPending shrinks as replies come in, while mAsked keeps the full list so that a late reply
    // can be told from an uninvited one.
    point.mAsked = pending;
    // Without a time-out the deadline is now, so the point ends at the next scan, answered or not.
    point.mDeadline = GetTimeNow() + (timeOut ? timeOut->GetFloat() : 0.0f);
    point.mActive = 1;
    mSynchPending = 1;
    // Without the flag the point still waits for replies, but this machine sends no request.
    if (ask && ask->GetBool() && gKvGameMessageMgr) {
        KvGameMessage* request = KvGameMessage::Create(kMsgID_SyncRequest);
        request->AddInt(group);
        request->AddULong(id);
        request->SetRecipients(pending);
        gKvGameMessageMgr->PostIfGroupOwner(g, request, 0);
        request->RemoveRef();
    }
}

void KvNetworkMgr::AnswerSynch(KvGameMessage* message) {
    int32_t group = 0;
    uint32_t id = 0;
    if (!ReadSynchGroup(message, group, id) || !gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* reply = KvGameMessage::Create(kMsgID_SyncReply);
    // Group and id go back unchanged, because HearSynchReply matches a reply by both.
    reply->AddInt(group);
    reply->AddULong(id);
    reply->SetRecipientsMode2(static_cast<uint8_t>(group));
    gKvGameMessageMgr->Post(reply, 0);
    reply->RemoveRef();
}

void KvNetworkMgr::HearSynchReply(KvGameMessage* message) {
    int32_t group = 0;
    uint32_t id = 0;
    if (!ReadSynchGroup(message, group, id)) {
        return;
    }
    SynchPoint& point = mSynchPoints[static_cast<size_t>(group)];
    const int8_t sender = message->GetSender();
    const uint64_t bit = KvSlotBit(sender);
    // Only the slots that were asked are heard, so a peer cannot fill the log.
    if (point.mId != id || (point.mAsked & bit) == 0) {
        return;
    }
    // Even the last reply only clears its bit; closing the point and posting the outcome are left
    // to the next scan.
    if (point.mActive) {
        point.mPending &= ~bit;
        return;
    }
    // Each late slot is logged once per point; opening the group's point again starts afresh.
    if ((point.mLateLogged & bit) == 0) {
        point.mLateLogged |= bit;
        KvLog("HandleMasterSynch() WARNING Got late synch reply from slave: ", static_cast<int32_t>(sender));
    }
}

void KvNetworkMgr::ExpireSynchPoints() {
    // Lowered first and raised again by any point still open, so the scan stops by itself once the
    // last one closes.
    mSynchPending = 0;
    const float now = GetTimeNow();
    for (int32_t group = 0; group < kSynchGroups; ++group) {
        SynchPoint& point = mSynchPoints[static_cast<size_t>(group)];
        if (!point.mActive) {
            continue;
        }
        // A point stays open only while someone is pending and time remains. With a deadline of
        // 12.0 and one bit pending it is open at 11.9 and ends at 12.0; with no bit pending it
        // ends at once.
        if (point.mPending != 0 && now < point.mDeadline) {
            mSynchPending = 1;
            continue;
        }
        // Closed before the messages go out, so a reply arriving from now on counts as late.
        point.mActive = 0;
        if (!gKvGameMessageMgr) {
            continue;
        }
        // Each filled slot that did not answer is reported to this machine, where
        // HandleSlotDropped takes it out of the game. Pending bits of empty slots produce no such
        // message.
        if (point.mPending != 0) {
            const int32_t highest = GetHighestFilledSlot();
            for (int32_t slot = 0; slot <= highest; ++slot) {
                if (IsSlotFilled(slot) && (point.mPending & KvSlotBit(static_cast<int8_t>(slot))) != 0) {
                    KvGameMessage* dropped = KvGameMessage::Create(kMsgID_MapMismatch);
                    dropped->AddChar(static_cast<int8_t>(slot));
                    dropped->SetRecipient(KvLocalPlayerSlot());
                    gKvGameMessageMgr->Queue(dropped);
                    dropped->RemoveRef();
                }
            }
        }
        KvGameMessage* outcome = KvGameMessage::Create(kMsgID_SyncWaitFinished);
        outcome->AddInt(group);
        outcome->AddULong(point.mId);
        // The bits left over tell the group which slots never answered; 0 means nobody was still
        // being waited for.
        outcome->AddParam(KvInt64::CreateWith(static_cast<int64_t>(point.mPending)));
        outcome->SetRecipientsMode2(static_cast<uint8_t>(group));
        gKvGameMessageMgr->Post(outcome, 0);
        outcome->RemoveRef();
    }
}

// ---- journals ----

namespace {

// This and the three functions after it are plain functions so that their addresses fit in
// KvJournalStreams. Each one copes with a missing state manager.
KvJournalOutputStream* StateJournalOutput() {
    return gKvGameStateMgr ? &gKvGameStateMgr->GetJournalOutputStream() : nullptr;
}
void StateCloseJournalOutput() {
    if (gKvGameStateMgr) {
        gKvGameStateMgr->CloseJournalOutputStream();
    }
}
KvBinaryReader* StateJournalInput() {
    KvJournalInputStream* input = gKvGameStateMgr ? gKvGameStateMgr->GetJournalInputStream() : nullptr;
    // A stream that exists but is not open counts as none, which makes StartPlayback decline.
    return input && input->IsOpen() ? &input->Reader() : nullptr;
}
void StateCloseJournalInput() {
    if (gKvGameStateMgr) {
        gKvGameStateMgr->CloseJournalInputStream();
    }
}

// Announces a journal's pseudo slot to this machine alone: the first message sets its kind through
// OnSlotKind, the second joins it to the groups with the given role.
void PostSlotNotes(int8_t slot, uint8_t role) {
    if (!gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* kind = KvGameMessage::Create(kMsgID_PlayerJoined);
    kind->AddChar(slot);
    // This kind marks the slot as in use. Without it DisconnectSlot would ignore the slot when the
    // journal stops.
    kind->AddParam(KvShort::CreateWith(2));
    kind->SetRecipient(KvLocalPlayerSlot());
    gKvGameMessageMgr->Post(kind, 0);
    kind->RemoveRef();
    // Kind 1: the pseudo slot takes part in the groups without filling a player slot.
    KvGameMessage* joined = KvGameMessage::Create(kMsgID_PlayerJoinedGroup);
    joined->AddChar(slot);
    joined->AddUChar(1);
    joined->AddUChar(role);
    joined->SetRecipient(KvLocalPlayerSlot());
    gKvGameMessageMgr->Post(joined, 0);
    joined->RemoveRef();
}

// Has to lie below kSlotCount, or ReadSlot would drop the notes posted for it.
constexpr int8_t kPlayerSlot_Playback = 62;

} // namespace

// The journal methods test each of these pointers before calling it, so a different set may leave
// some of them null.
KvJournalStreams KvNetworkMgr::StateMgrJournalStreams() {
    return KvJournalStreams{&StateJournalOutput, &StateCloseJournalOutput, &StateJournalInput,
                            &StateCloseJournalInput};
}

// Returns null for a class without a creator. Playback calls it with the class ids it meets, so
// classes in a journal must be registered here too.
std::unique_ptr<KvGamePacket> KvNetworkMgr::CreatePacket(uint16_t classId) const {
    const auto creator = mPacketCreators.find(classId);
    return creator == mPacketCreators.end() ? nullptr : creator->second();
}

void KvNetworkMgr::HandleJournal(KvGameMessage* message) {
    if (!message) {
        return;
    }
    switch (message->GetId()) {
    case kMsgID_AddSlot61:
        StartRecording();
        break;
    case kMsgID_RemoveSlot61:
        StopRecording();
        break;
    case kMsgID_AddSlot62:
        StartPlayback();
        break;
    case kMsgID_EndMissionA:
    // The end of a mission stops playback only; a recording goes on until its own message or a
    // reset.
    case kMsgID_EndMissionB:
        StopPlayback();
        break;
    default:
        break;
    }
}

void KvNetworkMgr::StartRecording() {
    if (mRecorder) {
        KvLog("KvNetworkMgr::StartRecording - a recording was running, it is closed first");
        StopRecording();
    }
    mRecorder =
        std::make_unique<KvPacketRecorder>(mJournalStreams.mOutput ? mJournalStreams.mOutput() : nullptr);
    mRecorder->Start(GetTimeNow());
    // Hooked up after Start, so the first packet SendGameMessage writes finds a recorder that is
    // already running.
    SetJournalWriter(mRecorder.get());
    PostSlotNotes(kPlayerSlot_Journal, 3);
}

void KvNetworkMgr::StopRecording() {
    if (mRecorder) {
        // The recorder stops before its stream is closed, so that it can still reach the stream
        // while it finishes.
        mRecorder->Stop();
        if (mJournalStreams.mCloseOutput) {
            mJournalStreams.mCloseOutput();
        }
    }
    // The writer is still set while this departure is posted, but its id is one that ShouldJournal
    // refuses, so nothing is written to the stopped recorder.
    DisconnectSlot(kPlayerSlot_Journal);
    // The pointer is cleared before the recorder is freed; the other way round SendGameMessage
    // could write through a dangling one.
    SetJournalWriter(nullptr);
    mRecorder.reset();
}

void KvNetworkMgr::StartPlayback() {
    if (mPlayer) {
        KvLog("KvNetworkMgr::StartPlayback - a playback was running, it is closed first");
        StopPlayback();
    }
    KvBinaryReader* input = mJournalStreams.mInput ? mJournalStreams.mInput() : nullptr;
    if (!input) {
        // Only the state manager's open journal starts a playback; ending one that never began
        // would end the mission.
        KvLog("KvNetworkMgr::StartPlayback - no journal is open, nothing played");
        return;
    }
    mPlayingBack = 1;
    mPlaybackSlot = static_cast<uint8_t>(kPlayerSlot_Playback);
    // The player calls back into this manager for its packets, so it must not outlive it.
    mPlayer =
        std::make_unique<KvPacketPlayer>(input, [this](uint16_t classId) { return CreatePacket(classId); });
    mPlayer->Start(GetTimeNow());
    PostSlotNotes(kPlayerSlot_Playback, 2);
}

void KvNetworkMgr::StopPlayback() {
    // Posts nothing when the pseudo slot is not in use, as at the end of a mission without
    // playback.
    DisconnectSlot(kPlayerSlot_Playback);
    mPlaybackSlot = 0xFF;
    mPlayingBack = 0;
    if (mPlayer) {
        mPlayer->Stop();
        // Moved aside instead of destroyed. mPlayer is null from here, so Update no longer
        // advances it, and the object is freed in a later Update.
        mRetiredPlayer = std::move(mPlayer);
        if (mJournalStreams.mCloseInput) {
            mJournalStreams.mCloseInput();
        }
    }
    // Done whether or not a player was running, so it also happens at the end of an ordinary
    // mission.
    if (gKvGameRulesMgr) {
        gKvGameRulesMgr->SetGroupOwner(KvLocalPlayerSlot(), 1);
    }
}

void KvNetworkMgr::EndJournals() {
    // No messages from here: a reset runs while the managers go away.
    if (mRecorder) {
        // The same order as StopRecording, stop and then close, but without a departure message.
        // The writer pointer is left for the caller, Reset, to clear next.
        mRecorder->Stop();
        if (mJournalStreams.mCloseOutput) {
            mJournalStreams.mCloseOutput();
        }
        mRecorder.reset();
    }
    if (mPlayer) {
        mPlayer->Stop();
        // Set aside as in StopPlayback, but the group owner is not changed and mPlayingBack is
        // lowered by Reset.
        mRetiredPlayer = std::move(mPlayer);
        if (mJournalStreams.mCloseInput) {
            mJournalStreams.mCloseInput();
        }
    }
    mPlaybackSlot = 0xFF;
}
