/*
 * Adapts the general network manager to this game: it copies ports and address choices from the
 * options, ties message ids to packet classes, and turns joins, leaves, kicks and password answers
 * into messages or replies. Initialize reads the options once, and UpdateNetworkSettings reads
 * them again later, in single player mode only. A server is held either by the current connection
 * or, when no server connection class is registered, by mServer, which StartServer fills and
 * Update drives. Many handlers first test who owns group 1 or 2, so the same code runs on servers
 * and clients with different effects. Reasons for a disconnect are kept in one pair of fields
 * until a new connection attempt clears them.
 */
#include "net/game/oru_network_mgr.h"

#include <set>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/options.h"
#include "net/game/batch_packet.h"
#include "net/game/client_connection.h"
#include "net/game/compact_packets.h"
#include "net/game/game_info_mgr.h"
#include "net/game/handshake_packets.h"
#include "net/game/oru_connections.h"
#include "net/library/lan_browser.h"
#include "net/library/network_startup.h"
#include "net/library/packet_dispatcher.h"
#include "net/library/tcp_ip_protocol.h"
#include "platform/sockets/host_query.h"
#include "state/default_state_mgr.h"
#include "state/state_class_ids.h"

OruNetworkMgr* gOruNetworkMgr = nullptr;

namespace {

// The server's lobby settings for one slot, and a client's notice of a reset, by number as the
// state manager registers the lobby's messages.
constexpr uint16_t kLobbySettingsMessage = 259;
constexpr uint16_t kClientResetMessage = 230;
// Recipient groups: 1 the server, 2 the players.
constexpr uint8_t kOruGroup_Server = 1;
constexpr uint8_t kOruGroup_Players = 2;
constexpr uint8_t kOruMembership_Player = 2;
constexpr uint8_t kOruNetworkMode_Single = 1;
constexpr uint8_t kOruNetworkMode_Server = 2;
constexpr uint8_t kOruNetworkMode_Client = 3;
// String ids are table << 20 | entry: the stand-in for an address that is not this machine's.
constexpr uint32_t kText_PlayerJoined = OruNetworkMgr::kPlayerJoinedText;
constexpr uint32_t kText_PlayerLeft = OruNetworkMgr::kPlayerLeftText;
// Table 38, entry 502: 38 * 1048576 + 502 = 39846390.
constexpr uint32_t kText_DefaultAddress = (38u << 20) | 502u;

// Gives each packet class a plain function with the same signature, so that its address can stand
// in the constant table below.
template <class P> std::unique_ptr<KvGamePacket> CreateOruPacket() {
    return std::make_unique<P>();
}

// Joins a message id to the class of packet that carries it and to the function that makes such a
// packet. RegisterCreators and RegisterMessagePackets both walk this one table, so an entry added
// there reaches both.
struct OruPacketClass {
    uint16_t mMessageId;
    uint16_t mClassId;
    KvNetworkMgr::PacketCreator mCreator;
};

// The frequent messages that travel in packets of their own.
constexpr OruPacketClass kOruPacketClasses[] = {
    {327, kClassId_OruMessage327Packet, &CreateOruPacket<OruMessage327Packet>},
    {332, kClassId_OruMessage332Packet, &CreateOruPacket<OruMessage332Packet>},
    {386, kClassId_OruMessage386Packet, &CreateOruPacket<OruMessage386Packet>},
    {362, kClassId_OruBatchPacket, &CreateOruPacket<OruBatchPacket>},
    {414, kClassId_OruMessage414Packet, &CreateOruPacket<OruMessage414Packet>},
    {415, kClassId_OruMessage415Packet, &CreateOruPacket<OruMessage415Packet>},
    {416, kClassId_OruMessage416Packet, &CreateOruPacket<OruMessage416Packet>},
    {408, kClassId_OruMessage408Packet, &CreateOruPacket<OruMessage408Packet>},
    {407, kClassId_OruMessage407Packet, &CreateOruPacket<OruMessage407Packet>},
    {409, kClassId_OruMessage409Packet, &CreateOruPacket<OruMessage409Packet>},
    {411, kClassId_OruMessage411Packet, &CreateOruPacket<OruMessage411Packet>},
    {410, kClassId_OruMessage410Packet, &CreateOruPacket<OruMessage410Packet>},
};

// The ranges are inclusive and leave a gap: 368 and 370 are refused here, while 369 goes on to the
// base class's own decision.
bool IsNeverJournalled(uint16_t id) {
    return id == 259 || (id >= 360 && id <= 368) || (id >= 370 && id <= 375) || id == 416 || id == 442;
}

const OruOptions* NetworkOptions() {
    return gIOruStateMgr->GetOruOptions();
}

// Compares text, not numbers, with the addresses the machine has at the moment of the call. An
// empty text is never local.
bool IsLocalAddress(const KvString& text) {
    std::set<KvString> addresses;
    KvListLocalAddresses(&addresses);
    return !text.IsEmpty() && addresses.count(text) != 0;
}

// A missing text stands as empty rather than as the string manager's placeholder, which would
// then be stored in the options.
KvString DefaultAddressText() {
    KvStrMgr* strings = GetStrMgr();
    if (!strings || !strings->HasString(kText_DefaultAddress)) {
        return KvString("");
    }
    KvWString text;
    strings->GetString(text, kText_DefaultAddress);
    return text.ToKvString();
}

// Uses up the caller's reference whether or not a message manager exists, so a freshly created
// message can be handed straight in but must not be touched afterwards.
void PostToLocal(KvGameMessage* message, bool queue) {
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        if (queue) {
            gKvGameMessageMgr->Queue(message);
        } else {
            gKvGameMessageMgr->Post(message, 0);
        }
    }
    message->RemoveRef();
}

// The sender of a server's decision must be the owner of group 1.
bool FromGroupOneOwner(const KvGameMessage* message, const char* handler) {
    if (message->GetSender() == KvGroupOwner(kOruGroup_Server)) {
        return true;
    }
    KvLog("OruNetworkMgr::", handler, " - Only server should send this");
    return false;
}

} // namespace

OruNetworkMgr::OruNetworkMgr() {
    // Nothing to act on when it fails: every socket reports its own failure.
    KvNetworkStartup();
}

// Balances the startup call of the constructor. Each global is cleared only if it still points
// here, so a manager that has taken over one of these roles keeps it.
OruNetworkMgr::~OruNetworkMgr() {
    KvNetworkCleanup();
    if (gOruNetworkMgr == this) {
        gOruNetworkMgr = nullptr;
    }
    if (gKvNetworkMgr == this) {
        gKvNetworkMgr = nullptr;
    }
    if (gKvNetworkHandOff == this) {
        gKvNetworkHandOff = nullptr;
    }
    if (gKvNetworkStatus == this) {
        gKvNetworkStatus = nullptr;
    }
}

// Stops with -1 before reading any option when the game info manager fails. Otherwise the firewall
// setting, the ports and the address choice are in place before the base class initializes, which
// is why that call comes last.
int32_t OruNetworkMgr::Initialize() {
    if (gKvGameInfoMgr && gKvGameInfoMgr->Initialize() != 0) {
        KvLog("KvNetworkMgr::Initialize()  Could not initialize mInfoMgr");
        SetInitialized(false);
        return -1;
    }
    mInfoPort = GetDefaultInfoPort();
    OruOptions* options = gIOruStateMgr->GetOruOptions();
    if (options) {
        SetBehindFirewall(options->mBehindFirewall);
        mOptionJoinPort = options->mJoinPort;
        mAnnouncePort = options->mAnnouncePort;
        mOptionsRead = true;
        if (IsLocalAddress(options->mPreferredIP)) {
            SetLocalAddressChoice(0, options->mPreferredIP);
        } else {
            options->mPreferredIP = DefaultAddressText();
            SetLocalAddressChoice(1, KvString(""));
        }
    }
    return KvNetworkMgr::Initialize();
}

int32_t OruNetworkMgr::RegisterHandlers() {
    struct Binding {
        uint16_t mId;
        void (OruNetworkMgr::*mHandler)(KvGameMessage*);
    };
    // The assignments 254, 256, 258, 283 and 285 are the state manager's: one handler per id.
    static constexpr Binding kBindings[] = {
        {kMsgID_PasswordAnswer, &OruNetworkMgr::HandlePasswordReply},
        {kMsgID_KickPlayer, &OruNetworkMgr::HandleKickPlayer},
        {kMsgID_MapCheckFailed, &OruNetworkMgr::HandleDisconnectReason},
    };
    for (const Binding& binding : kBindings) {
        // The first nonzero code ends the loop and goes to the caller; bindings later in the table
        // are then not registered.
        if (const int32_t code = RegisterHandler(binding.mId, this, binding.mHandler, 0)) {
            return code;
        }
    }
    return 0;
}

int32_t OruNetworkMgr::RegisterCreators() {
    for (const OruPacketClass& entry : kOruPacketClasses) {
        RegisterPacketCreator(entry.mClassId, entry.mCreator);
    }
    return 0;
}

// Completes the path from message to packet: message 362, for example, leads to
// kClassId_OruBatchPacket, and RegisterCreators ties that class id to the function that makes an
// OruBatchPacket.
void OruNetworkMgr::RegisterMessagePackets() {
    for (const OruPacketClass& entry : kOruPacketClasses) {
        SetPacketClass(entry.mMessageId, entry.mClassId);
    }
}

// Can only narrow what the base class would journal: a listed id is refused at once, and all else,
// a null message included, is decided there.
bool OruNetworkMgr::ShouldJournal(const KvGameMessage* message) const {
    if (message && IsNeverJournalled(message->GetId())) {
        return false;
    }
    return KvNetworkMgr::ShouldJournal(message);
}

// Takes over options changed since they were last read. In any other mode it returns before
// touching a field, so the ports and the address of a running network game stay as they were.
void OruNetworkMgr::UpdateNetworkSettings() {
    if (gIOruStateMgr->GetLevel2() != kOruNetworkMode_Single) {
        KvLog("OruNetworkMgr::UpdateNetworkSettings - Not in Single player mode");
        return;
    }
    const OruOptions* options = NetworkOptions();
    if (!options) {
        return;
    }
    mOptionJoinPort = options->mJoinPort;
    mInfoPort = GetDefaultInfoPort();
    mAnnouncePort = options->mAnnouncePort;
    mOptionsRead = true;
    bool changed = false;
    // Unlike Initialize, this leaves the unusable address in the options and only falls back to
    // the default choice, if that is not already in force.
    if (!IsLocalAddress(options->mPreferredIP)) {
        if (UsesDefaultLocalHost() == 0) {
            SetLocalAddressChoice(1, KvString(""));
            changed = true;
        }
    } else if (UsesDefaultLocalHost() != 0 || !(GetPreferredAddress() == options->mPreferredIP)) {
        SetLocalAddressChoice(0, options->mPreferredIP);
        changed = true;
    }
    // BuildLocalHost is called from here only when the address choice changed and the firewall
    // setting did not.
    if (IsBehindFirewall() != options->mBehindFirewall) {
        SetBehindFirewall(options->mBehindFirewall);
    } else if (changed) {
        BuildLocalHost();
    }
}

// The flag, not the value 0xFFFF, is what SetConnectionState tests to see whether a reason is
// held, so the two fields are changed together.
void OruNetworkMgr::ClearDisconnectReason() {
    mDisconnectReason = 0xFFFF;
    mDisconnectReasonSet = 0;
}

void OruNetworkMgr::RecordDisconnectReason(uint16_t reason) {
    mDisconnectReason = reason;
    mDisconnectReasonSet = 1;
}

// Wraps the base class's state change with the game's own steps: an abandoned connection has its
// reason stored first, a newly connected one is sent its data by the server, and a fresh attempt
// forgets the old reason.
void OruNetworkMgr::SetConnectionState(int8_t slot, uint16_t state, KvObject* reason) {
    if (state == kUserConnectState_Abandoning) {
        // Kept before the change: the connection closes at once and the game is back in its menus,
        // asking why, before this call returns.
        RecordDisconnectReason(static_cast<uint16_t>(KvUserConnection::ValueOf(reason)));
        // Returning here keeps the stored reason out of reach of the clearing step at the end.
        KvNetworkMgr::SetConnectionState(slot, state, reason);
        return;
    }
    KvNetworkMgr::SetConnectionState(slot, state, reason);
    if (state == kUserConnectState_Connected) {
        if (KvOwnsGroup(kOruGroup_Server)) {
            // Slots -1 and 0 get no synch message, but the lobby settings are still sent for them
            // below. With slot 3, both steps run, the synch message first.
            if (slot != -1 && slot != 0) {
                KvGameMessage* synch = KvGameMessage::Create(kMsgID_SynchData);
                synch->AddChar(slot);
                PostToLocal(synch, false);
            }
            SendLobbySettings(slot);
        }
    }
    // A reason from an earlier connection must not be taken for the outcome of the attempt now
    // under way.
    if (mDisconnectReasonSet && IsConnecting(slot)) {
        ClearDisconnectReason();
    }
}

// Covers a slot that is already abandoning, where this reason replaces the stored one. For other
// states the reason is recorded only if SetConnectionState is later called with the abandoning
// state.
void OruNetworkMgr::Disconnect(int8_t slot, uint16_t reason) {
    if (GetState(slot) == kUserConnectState_Abandoning) {
        RecordDisconnectReason(reason);
    }
    KvNetworkMgr::Disconnect(slot, reason);
}

// Sends the current game settings to one slot, and does nothing outside server mode.
void OruNetworkMgr::SendLobbySettings(int8_t slot) {
    if (gIOruStateMgr->GetLevel2() != kOruNetworkMode_Server || !gKvGameMessageMgr) {
        return;
    }
    OruGameInfo* settings = gIOruStateMgr->GetOruGameInfo();
    if (!settings) {
        KvLog("OruNetworkMgr::SendLobbySettings - no lobby settings for slot ", static_cast<int32_t>(slot));
        return;
    }
    // The settings object remains the state manager's, so the message is given a reference of its
    // own to hold.
    settings->AddRef();
    KvGameMessage* message = KvGameMessage::Create(kLobbySettingsMessage);
    message->AddParam(settings);
    message->SetRecipient(slot);
    gKvGameMessageMgr->PostIfGroupOwner(kOruGroup_Server, message, 0);
    // Drops only the reference from Create; the post above does not use it up.
    message->RemoveRef();
}

// Builds the line by appending the text to the user name: a name of Ann and a text of " joined"
// give "Ann joined". An unknown slot leaves the name empty, and without a string manager the name
// stands alone. The caller receives the reference, which PostToLocal then releases.
KvGameMessage* OruNetworkMgr::PlayerChatLine(int8_t slot, uint32_t textId) const {
    const KvPlayerInfo* record = FindPlayerInfo(slot);
    KvWString text(record ? record->mUserName : KvString(""));
    if (KvStrMgr* strings = GetStrMgr()) {
        KvWString part;
        text += strings->GetString(part, textId);
    }
    KvGameMessage* line = KvGameMessage::Create(kMsgID_LocalChatLine);
    line->AddChar(KvLocalPlayerSlot());
    line->AddChar(0);
    line->AddParam(KvUIStr::CreateWith(text));
    line->AddChar(0);
    return line;
}

// The base class handles the join first, and the player record is looked up only afterwards.
// Messages without both parameters, of another membership kind or without a record go no further.
void OruNetworkMgr::OnPlayerJoined(KvGameMessage* message) {
    KvNetworkMgr::OnPlayerJoined(message);
    const KvObject* slot = message ? message->GetParam(0) : nullptr;
    const KvObject* kind = message ? message->GetParam(1) : nullptr;
    if (!slot || !kind || kind->GetUChar() != kOruMembership_Player || !FindPlayerInfo(slot->GetChar())) {
        return;
    }
    // Only the owner of the players' group writes the chat line. Other machines note at most their
    // own arrival, and only when they do not own the server's group either.
    if (!KvOwnsGroup(kOruGroup_Players)) {
        if (slot->GetChar() == KvLocalPlayerSlot() && !KvOwnsGroup(kOruGroup_Server)) {
            KvLog("OruNetworkMgr: joined the server as ", PlayerName(slot->GetChar()), " in slot ",
                  static_cast<int32_t>(slot->GetChar()));
        }
        return;
    }
    PostToLocal(PlayerChatLine(slot->GetChar(), kText_PlayerJoined), false);
    LogPlayer(slot->GetChar(), "joined in slot ");
}

// Works in the opposite order to OnPlayerJoined: the chat line and the log entry need the player's
// name, so they are made while the record can still be found, before the base class handles the
// leaving.
void OruNetworkMgr::OnPlayerLeft(KvGameMessage* message) {
    const KvObject* slot = message ? message->GetParam(0) : nullptr;
    const KvObject* kind = message ? message->GetParam(1) : nullptr;
    if (slot && kind && FindPlayerInfo(slot->GetChar()) && kind->GetUChar() == kOruMembership_Player &&
        KvOwnsGroup(kOruGroup_Players) && HasPlayer(slot->GetChar())) {
        PostToLocal(PlayerChatLine(slot->GetChar(), kText_PlayerLeft), true);
        LogPlayer(slot->GetChar(), "left slot ");
    }
    KvNetworkMgr::OnPlayerLeft(message);
}

// Runs on the server for players other than the local one. The caller's text ends just before the
// number, so "joined in slot " with slot 3 logs "Ann joined in slot 3".
void OruNetworkMgr::LogPlayer(int8_t slot, const char* what) const {
    if (slot == KvLocalPlayerSlot() || !KvOwnsGroup(kOruGroup_Server)) {
        return;
    }
    KvLog("OruNetworkMgr: ", PlayerName(slot), " ", what, static_cast<int32_t>(slot));
}

// Never returns null. The pointer reaches into the player's record, so it is for immediate use and
// not for keeping.
const char* OruNetworkMgr::PlayerName(int8_t slot) const {
    const KvPlayerInfo* player = FindPlayerInfo(slot);
    return player && player->mUserName.Chars() ? player->mUserName.Chars() : "";
}

void OruNetworkMgr::OnMessage125(KvGameMessage* message) {
    // In client mode the local reset notice is posted before the base class acts on the message.
    if (gIOruStateMgr->GetLevel2() == kOruNetworkMode_Client) {
        PostToLocal(KvGameMessage::Create(kClientResetMessage), false);
    }
    KvNetworkMgr::OnMessage125(message);
}

void OruNetworkMgr::HandlePasswordReply(KvGameMessage* message) {
    // A password leaves only as the local player's answer, never as a peer's message passed on.
    if (message->IsFromNetwork()) {
        KvLog("OruNetworkMgr::HandlePasswordReply - a reply from peer ",
              static_cast<int32_t>(message->GetSender()), ", dropped");
        return;
    }
    // The class id is compared before the static_cast, which checks nothing itself; having no
    // connection, or one of another class, ends in null.
    auto* client = GetConnection() && GetConnection()->GetClassId() == KvClientConnection::kClassId
                       ? static_cast<KvClientConnection*>(GetConnection())
                       : nullptr;
    if (!client) {
        KvLog("OruNetworkMgr::HandlePasswordReply - mNetworkSet is not a client");
        return;
    }
    const KvObject* kind = message->GetParam(0);
    const KvObject* password = message->GetParam(1);
    if (!kind || !password || !password->GetStr()) {
        KvLog("OruNetworkMgr::HandlePasswordReply - a reply without its kind and text, dropped");
        return;
    }
    // An answer counts only while the connection is waiting for one, so a reply that comes too
    // late is logged and dropped.
    if (client->GetState(-1) != kUserConnectState_PendingPassword) {
        KvLog("OruNetworkMgr::HandlePasswordReply - no password asked for in connect state ",
              client->GetState(-1), ", dropped");
        return;
    }
    client->SendPasswordReply(kind->GetChar(), KvString(password->GetStr()));
}

// Does not drop the player itself: it turns the request into a kMsgID_MapMismatch message that
// carries the slot and is addressed to the server's group.
void OruNetworkMgr::HandleKickPlayer(KvGameMessage* message) {
    if (!FromGroupOneOwner(message, "HandleKickPlayer")) {
        return;
    }
    const KvObject* slot = message->GetParam(0);
    if (!slot) {
        KvLog("OruNetworkMgr::HandleKickPlayer - no slot, dropped");
        return;
    }
    KvGameMessage* drop = KvGameMessage::Create(kMsgID_MapMismatch);
    drop->AddChar(slot->GetChar());
    drop->SetRecipientsMode0(kOruGroup_Server);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kOruGroup_Server, drop, 0);
    }
    // Outside the test for a message manager, so the message is released even when there was
    // nothing to post it with.
    drop->RemoveRef();
}

// Stores the reason in the same fields as an abandoned connection does. A message without a
// parameter leaves an earlier reason standing.
void OruNetworkMgr::HandleDisconnectReason(KvGameMessage* message) {
    const KvObject* reason = message->GetParam(0);
    if (!reason) {
        KvLog("OruNetworkMgr::HandleDisconnectReason - no reason, ignored");
        return;
    }
    RecordDisconnectReason(static_cast<uint16_t>(KvUserConnection::ValueOf(reason)));
}

// Only a player record of the game's own class counts; the slots keep any that 137 brought.
OruPlayerInfo* OruNetworkMgr::GetPlayerAt(int32_t position) const {
    // The slot is tested first, so the record of an unfilled position is not asked for.
    KvPlayerInfo* record = IsSlotFilled(position) ? GetSlotPlayerInfo(position) : nullptr;
    return record && record->GetClassId() == kClassId_OruPlayerInfo ? static_cast<OruPlayerInfo*>(record)
                                                                    : nullptr;
}

// Looks up by player slot rather than by position as GetPlayerAt does, with the same class test
// before the cast. Null means no record or one of another class.
OruPlayerInfo* OruNetworkMgr::GetPlayerBySlot(int8_t slot) const {
    KvPlayerInfo* record = FindPlayerInfo(slot);
    return record && record->GetClassId() == kClassId_OruPlayerInfo ? static_cast<OruPlayerInfo*>(record)
                                                                    : nullptr;
}

// Writes the name only on success; on false the caller's string keeps its old content.
bool OruNetworkMgr::GetSlotUserName(int32_t slot, KvString& name) const {
    if (!IsSlotFilled(slot)) {
        return false;
    }
    name = GetSlotUserName(slot);
    return true;
}

int32_t OruNetworkMgr::AddChildren() {
    if (gKvGameInfoMgr) {
        AddChild(gKvGameInfoMgr);
    }
    return 0;
}

// The separate flag lets a host of 0 count as given: it then means every address and still
// overrides a preferred address in the options.
void OruNetworkMgr::SetLocalBinding(uint32_t host, uint16_t firstPort, uint16_t secondPort) {
    mLocalHost = host;
    mLocalHostGiven = true;
    mFirstGamePort = firstPort;
    mSecondGamePort = secondPort;
}

// An address from SetLocalBinding comes first, then the preferred address of the options if it
// parses as dotted IPv4, then 0. A preferred text such as "default" does not parse and so ends in
// 0.
uint32_t OruNetworkMgr::GetLocalHost() const {
    if (mLocalHostGiven) {
        return mLocalHost;
    }
    // Without a preferred address the sockets take every address of the machine, so that a
    // player on the same machine joins through the loopback and the others through the network.
    uint32_t host = 0;
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    if (options && !options->mPreferredIP.IsEmpty() &&
        PlatParseDottedIPv4(options->mPreferredIP.Chars(), host)) {
        return host;
    }
    return 0;
}

void OruNetworkMgr::SetJoinPort(uint16_t port) {
    mJoinPort = port;
    mJoinPortGiven = true;
}

// Asks in order for the port given to SetJoinPort, the copy made when the options were last read,
// the live options and the built-in default. Once a copy exists, a changed option has no effect
// here until UpdateNetworkSettings copies it again.
uint16_t OruNetworkMgr::GetJoinPort() const {
    if (mJoinPortGiven) {
        return mJoinPort;
    }
    if (mOptionsRead) {
        return mOptionJoinPort;
    }
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    return options ? options->mJoinPort : kDefaultJoinPort;
}

KvAddress OruNetworkMgr::GetJoinAddress() const {
    const std::string host = PlatFormatIPv4(GetLocalHost());
    return KvAddress(KvAddress::kTcpIp, host.c_str(), GetJoinPort());
}

bool OruNetworkMgr::IsServerRunning() const {
    const KvServer* server = GetServer();
    return server && server->IsValid() && server->IsStarted();
}

// A current connection takes precedence even when its end point is not a server: the cast then
// gives null and mServer is not considered.
KvServer* OruNetworkMgr::GetServer() const {
    if (KvUserConnection* connection = GetConnection()) {
        return dynamic_cast<KvServer*>(connection->GetEndPoint());
    }
    return mServer.get();
}

// The modes 3 and 2 match those in the connections' own end point records. Once class 2 is
// registered, StartServer leaves the listening to the server connection.
void OruNetworkMgr::RegisterConnectionClasses() {
    RegisterConnectionClass(3, &OruClientConnection::Create, 84, 85);
    RegisterConnectionClass(2, &OruServerConnection::Create, 86, 87);
}

// True can mean merely that a server connection will listen later, so IsServerRunning is the test
// for a server that is up now.
bool OruNetworkMgr::StartServer() {
    if (IsServerRunning()) {
        return true;
    }
    // The server connection listens once the game state reaches the hosting phase.
    if (FindConnectionClass(2) >= 0) {
        return true;
    }
    const std::string host = PlatFormatIPv4(GetLocalHost());
    const KvTcpIpProtocol protocol(host.c_str(), true);
    // Stays in a local pointer until it listens and knows its packets. Each early return therefore
    // destroys the half-started server and leaves mServer as it was.
    auto server = std::make_unique<KvServer>(protocol, 0);
    if (!server->Start(KvAddress(KvAddress::kTcpIp, host.c_str(), GetJoinPort()))) {
        KvLog("OruNetworkMgr::StartServer: could not start a server on ", host, ":", GetJoinPort());
        return false;
    }
    server->StartListening();
    if (!server->IsListening()) {
        KvLog("OruNetworkMgr::StartServer: could not listen on ", host, ":", GetJoinPort());
        return false;
    }
    KvRegisterGameServerPackets(*server);
    mServer = std::move(server);
    return true;
}

// Builds one line for the log from whatever is open at the moment. With no server, the first
// socket reads "TCP not open (joining),"; the last one ends in a semicolon instead of a comma.
std::string OruNetworkMgr::DescribeServer() const {
    const uint32_t host = GetLocalHost();
    std::string line = "OruNetworkMgr: server ready ";
    line += host == 0 ? "on every address of this machine:" : "on " + PlatFormatIPv4(host) + " alone:";
    const auto socket = [&line](const char* kind, const KvAddress& address, const char* use, bool last) {
        line += std::string(" ") + kind + " ";
        const char* text = address.IsValid() ? address.GetHostText() : nullptr;
        line += text ? std::string(text) + ":" + std::to_string(address.GetPort()) : std::string("not open");
        line += std::string(" (") + use + ")" + (last ? ";" : ",");
    };
    const KvServer* server = GetServer();
    const KvConnection* datagrams = server ? server->GetUnreliable() : nullptr;
    socket("TCP", server ? server->GetListenAddress() : KvAddress(), "joining", false);
    socket("UDP", datagrams && datagrams->HasPort() ? datagrams->GetPort()->GetLocalAddress() : KvAddress(),
           "game", false);
    // A port of 0 stands for a responder that is not open and is shown as such.
    const PlatInetAddress query = gKvGameInfoMgr ? gKvGameInfoMgr->GetResponderAddress() : PlatInetAddress();
    socket("UDP",
           query.mPort ? KvAddress(KvAddress::kUdp, PlatFormatIPv4(query.mHost).c_str(), query.mPort)
                       : KvAddress(),
           "queries", false);
    const KvLanAnnouncer* announcer = gKvGameInfoMgr ? gKvGameInfoMgr->GetLanAnnouncer() : nullptr;
    socket("UDP", announcer ? announcer->GetLocalAddress() : KvAddress(), "LAN announcements", true);
    const KvString mission = gIOruDataMgr->GetCurrentMissionFileName();
    line += " mission ";
    line += mission.IsEmpty() ? "none" : mission.Chars();
    const OruGameInfo* game = gIOruStateMgr->GetOruGameInfo();
    if (game && !game->mMultiplayerGameType.IsEmpty()) {
        line += std::string(" (game type ") + game->mMultiplayerGameType.Chars() + ")";
    }
    return line;
}

// Leaves the counting to the base class while there is a connection, and otherwise keeps count for
// the clients of mServer.
void OruNetworkMgr::CountOffence(int8_t id) {
    if (GetConnection()) {
        KvNetworkMgr::CountOffence(id);
        return;
    }
    if (!mServer || id < 1 || id > KvServer::kMaxSlots) {
        return;
    }
    // Client ids start at 1 and slots at 0, so id 1 uses slot 0 and id kMaxSlots the last one; the
    // range check above keeps the index within the table.
    const KvServer::Slot& slot = mServer->GetSlot(id - 1);
    if (!slot.mInUse || !slot.mConnection) {
        return;
    }
    // A count equal to kMaxOffences is still tolerated, and the next offence ends the connection.
    // The log line comes first because it reads the slot's connection.
    if (slot.mConnection->CountOffence() > KvPacketDispatcher::kMaxOffences) {
        KvLog("OruNetworkMgr: letting client ", static_cast<int32_t>(id), " go after ",
              slot.mConnection->GetOffences(), " packets out of turn");
        mServer->DisconnectClient(id);
    }
}

// Closes only the server held here, not one that belongs to a connection. A second call finds no
// server and does nothing.
void OruNetworkMgr::StopServer() {
    if (mServer) {
        mServer->Close();
        mServer.reset();
    }
}

void OruNetworkMgr::Update() {
    if (mServer) {
        mServer->Update();
    }
    KvNetworkMgr::Update();
}

// The server held here is closed before the base class shuts down the rest.
void OruNetworkMgr::Terminate() {
    StopServer();
    KvNetworkMgr::Terminate();
}
