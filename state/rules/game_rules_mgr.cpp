/*
 * Keeps the recipient groups of a multiplayer game and the password entries. Each group has an
 * owner and one 64-bit mask per mode, where bit n stands for player slot n. Join and leave
 * messages change these masks, and the recipient queries read them to decide who gets a message.
 * Slot, group and mode are checked before they become a shift or an index, and a bad value is
 * logged and ignored. Resetting puts every group back to slot 0 alone, so the local player has to
 * be set again afterwards.
 */
#include "state/rules/game_rules_mgr.h"

#include <cstring>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"

KvGameRulesMgr* gKvGameRulesMgr = nullptr;

KvGameRulesMgr::KvGameRulesMgr() {
    // Gives the masks valid contents even before Initialize runs.
    ResetGroups();
}

KvGameRulesMgr::~KvGameRulesMgr() {
    // The globals are cleared only when they point at this manager, so destroying another instance
    // leaves the registered one in place.
    if (gKvGameRulesMgr == this) {
        gKvGameRulesMgr = nullptr;
    }
    // The interface may sit at a different address within the object than the object itself, hence
    // the cast before comparing.
    if (gKvRecipientGroups == static_cast<IKvRecipientGroups*>(this)) {
        gKvRecipientGroups = nullptr;
    }
}

int32_t KvGameRulesMgr::Initialize(const char* name, uint8_t gameId, uint32_t version,
                                   uint32_t requiredVersion) {
    const int32_t code = KvManager::Initialize();
    // When the base fails, name, game id and versions keep their former values and the groups are
    // not reset.
    if (code != 0) {
        SetInitialized(false);
        return code;
    }
    mName = name;
    mGameId = gameId;
    mVersion = version;
    mRequiredVersion = requiredVersion;
    SetInitialized(true);
    KvLog(mName, " (RELEASE) ", " version = 1.", (version >> 24) & 0xFF, ".", (version >> 16) & 0xFF, ".",
          version & 0xFF, "(", (version >> 8) & 0xFF, ")");
    ResetGroups();
    return 0;
}

// ---- passwords: never logged, whatever happens to them ----

const KvGameRulesMgr::PasswordEntry* KvGameRulesMgr::Entry(int8_t entry, const char* operation) const {
    // The entry is a signed byte used as an array index, so it must be one of the two known
    // values. The password accessors come through here first and take null as "no such entry".
    if (entry != kPasswordEntry_Join && entry != kPasswordEntry_ServerAccess) {
        KvLog("KvGameRulesMgr::", operation, ": no password entry ", static_cast<int>(entry));
        return nullptr;
    }
    return &mPasswords[entry];
}

uint8_t KvGameRulesMgr::IsPasswordRequired(int8_t entry) const {
    const PasswordEntry* e = Entry(entry, "IsPasswordRequired");
    return e ? e->mRequired : 0;
}

void KvGameRulesMgr::SetPasswordRequired(int8_t entry, uint8_t value) {
    if (Entry(entry, "SetPasswordRequired")) {
        mPasswords[entry].mRequired = value;
    }
}

uint8_t KvGameRulesMgr::IsPasswordSet(int8_t entry) const {
    const PasswordEntry* e = Entry(entry, "IsPasswordSet");
    return e ? e->mSet : 0;
}

int8_t KvGameRulesMgr::SetPassword(int8_t entry, const KvString& text) {
    if (!Entry(entry, "SetPassword")) {
        return -1;
    }
    const int8_t code = ValidatePassword(text);
    mPasswords[entry].mSet = code >= 0 ? 1 : 0;
    if (code >= 0) {
        mPasswords[entry].mText = text;
    }
    return code;
}

const KvString* KvGameRulesMgr::GetPassword(int8_t entry) const {
    const PasswordEntry* e = Entry(entry, "GetPassword");
    return e ? &e->mText : nullptr;
}

bool KvGameRulesMgr::CheckPassword(int8_t entry, const KvString& text) const {
    const PasswordEntry* e = Entry(entry, "CheckPassword");
    if (!e) {
        return false;
    }
    // An empty server access password matches nothing, not even an empty text. The join entry has
    // no such rule, so there an empty text matches an empty password.
    if (entry == kPasswordEntry_ServerAccess && e->mText.IsEmpty()) {
        return false;
    }
    // Byte for byte, case included; an unallocated text equals only an empty one.
    const char* a = e->mText.Chars() ? e->mText.Chars() : "";
    const char* b = text.Chars() ? text.Chars() : "";
    return std::strcmp(a, b) == 0;
}

int8_t KvGameRulesMgr::ValidatePassword(const KvString& text) {
    (void)text;
    return 0;
}

// ---- recipient groups ----

bool KvGameRulesMgr::CheckGroupMode(uint8_t group, uint8_t mode, const char* operation) const {
    // Callers that need only the group checked pass mode 0.
    if (!IsValidGroup(group) || !IsValidMode(mode)) {
        KvLog("KvGameRulesMgr::", operation, ": no group ", static_cast<int>(group), " mode ",
              static_cast<int>(mode));
        return false;
    }
    return true;
}

bool KvGameRulesMgr::CheckSlot(int32_t slot, const char* operation) const {
    if (!IsValidSlot(slot)) {
        KvLog("KvGameRulesMgr::", operation, ": player slot ", slot, " out of range");
        return false;
    }
    return true;
}

bool KvGameRulesMgr::IsGroupOwner(uint8_t group) const {
    if (!CheckGroupMode(group, 0, "IsGroupOwner")) {
        return false;
    }
    // Owners are stored unsigned and the local player signed, so the cast brings both to one type.
    // After a reset both are 0, and this is true for every valid group.
    return mLocalPlayer == static_cast<int8_t>(mGroupOwners[group]);
}

int8_t KvGameRulesMgr::GetGroupOwner(uint8_t group) const {
    if (!CheckGroupMode(group, 0, "GetGroupOwner")) {
        return 0;
    }
    return static_cast<int8_t>(mGroupOwners[group]);
}

uint64_t KvGameRulesMgr::GetGroupMask(uint8_t group, uint8_t mode) const {
    if (!CheckGroupMode(group, mode, "GetGroupMask")) {
        return 0;
    }
    return mGroupMasks[group][mode];
}

uint64_t KvGameRulesMgr::GetRemoteMembersMask(uint8_t group) const {
    // With members 0, 1 and 3 (0x0B) and local player 1 the result is 0x09.
    return GetGroupMembersMask(group) & ~KvSlotBit(mLocalPlayer);
}

void KvGameRulesMgr::SetLocalPlayer(int8_t slot) {
    if (!CheckSlot(slot, "SetLocalPlayer")) {
        return;
    }
    mLocalPlayer = slot;
    // Only group 0 is touched; the Self masks of other groups follow when the local player's join
    // messages arrive. After a reset, local player 3 gives group 0 the members 0x09, since slot 0
    // stays in, and the Self mask 0x08.
    AddToGroup(slot, 0, kRecipientMode_Members);
    mGroupMasks[0][kRecipientMode_Self] = KvSlotBit(slot);
}

void KvGameRulesMgr::SetGroupOwner(int8_t slot, uint8_t group) {
    if (!CheckSlot(slot, "SetGroupOwner") || !CheckGroupMode(group, 0, "SetGroupOwner")) {
        return;
    }
    mGroupOwners[group] = static_cast<uint8_t>(slot);
    // Assigned rather than added, so a group has one owner at a time. The Members mask is not
    // changed here; HandleJoinGroup adds the slot to it.
    mGroupMasks[group][kRecipientMode_Owner] = KvSlotBit(slot);
    RemoveFromGroup(slot, group, kRecipientMode_Others);
}

void KvGameRulesMgr::AddToGroup(int8_t slot, uint8_t group, uint8_t mode) {
    if (!CheckSlot(slot, "AddToGroup") || !CheckGroupMode(group, mode, "AddToGroup")) {
        return;
    }
    // Adding a slot that is already in changes nothing.
    mGroupMasks[group][mode] |= KvSlotBit(slot);
}

void KvGameRulesMgr::RemoveFromGroup(int8_t slot, uint8_t group, uint8_t mode) {
    if (!CheckSlot(slot, "RemoveFromGroup") || !CheckGroupMode(group, mode, "RemoveFromGroup")) {
        return;
    }
    mGroupMasks[group][mode] &= ~KvSlotBit(slot);
}

void KvGameRulesMgr::RemoveFromAllGroups(int8_t slot) {
    if (!CheckSlot(slot, "RemoveFromAllGroups")) {
        return;
    }
    // Clears mask bits only. mGroupOwners is left alone, so ownership has to be handed on before
    // this call, as HandlePlayerLeft does.
    for (uint8_t g = 0; g < kRecipientGroupCount; ++g) {
        for (uint8_t m = 0; m < kRecipientModeCount; ++m) {
            RemoveFromGroup(slot, g, m);
        }
    }
}

void KvGameRulesMgr::ResetGroups() {
    mLocalPlayer = 0;
    for (int g = 0; g < kRecipientGroupCount; ++g) {
        mGroupOwners[g] = 0;
        // The value 1 is the bit of slot 0: after a reset that slot is the local player, a member
        // and the owner in every group, and Others is empty.
        mGroupMasks[g][kRecipientMode_Self] = 1;
        mGroupMasks[g][kRecipientMode_Members] = 1;
        mGroupMasks[g][kRecipientMode_Owner] = 1;
        mGroupMasks[g][kRecipientMode_Others] = 0;
    }
}

uint64_t KvGameRulesMgr::GetChannelRecipients(int8_t sender, int8_t channel, uint8_t group) const {
    (void)sender;
    // Channels -1, 1, 2 and 3 reach nobody; channel 0 and those outside -1 to 3 reach the group's
    // members.
    if (channel >= -1 && channel <= 3 && channel != 0) {
        return 0;
    }
    return GetGroupMembersMask(group);
}

uint64_t KvGameRulesMgr::GetTextRecipients(int8_t sender, int8_t channel, uint8_t flag) const {
    (void)flag;
    // Text goes to the members of group 3, subject to the same channel rule.
    return GetChannelRecipients(sender, channel, 3);
}

// ---- membership messages ----

int32_t KvGameRulesMgr::RegisterBaseHandlers() {
    // Each registration runs only while the code is still 0, so the first failure is what the
    // caller gets and the later handlers are not registered.
    int32_t code = KvManager::RegisterBaseHandlers();
    if (code == 0) {
        code = RegisterHandler(kMsgID_PlayerJoinedGroup, this, &KvGameRulesMgr::HandleJoinGroup, 100);
    }
    if (code == 0) {
        code = RegisterHandler(kMsgID_PlayerLeftGroup, this, &KvGameRulesMgr::HandleLeaveGroup, 100);
    }
    if (code == 0) {
        code = RegisterHandler(kMsgID_PlayerJoined, this, &KvGameRulesMgr::HandlePlayerJoined, 100);
    }
    if (code == 0) {
        code = RegisterHandler(kMsgID_PlayerLeft, this, &KvGameRulesMgr::HandlePlayerLeft, 100);
    }
    return code;
}

void KvGameRulesMgr::OnMessage125(KvGameMessage* message) {
    (void)message;
    // The local player falls back to slot 0 as well, not just the groups.
    ResetGroups();
}

// A peer's slot or group outside the masks would become a shift past 63 or an index past the
// sixth group: such a message is logged and dropped before either happens.
bool KvGameRulesMgr::ReadMembership(KvGameMessage* message, const char* handler, int8_t& slot, uint8_t& group,
                                    uint8_t& role) const {
    const KvObject* slotParam = message ? message->GetParam(0) : nullptr;
    const KvObject* groupParam = message ? message->GetParam(1) : nullptr;
    const KvObject* roleParam = message ? message->GetParam(2) : nullptr;
    if (!slotParam || !groupParam || !roleParam) {
        KvLog("KvGameRulesMgr::", handler, " - missing parameters, ignored");
        return false;
    }
    // Taken as int, so the range checks see the sign and the log prints numbers rather than
    // characters. The output arguments are written only once every check has passed.
    const int slotValue = slotParam->GetChar();
    const int groupValue = groupParam->GetUChar();
    if (!IsValidSlot(slotValue) || !IsValidGroup(groupValue)) {
        KvLog("KvGameRulesMgr::", handler, " - slot ", slotValue, " group ", groupValue,
              " out of range, ignored");
        return false;
    }
    slot = static_cast<int8_t>(slotValue);
    group = static_cast<uint8_t>(groupValue);
    // The role is not range checked; it is never used as an index, only compared with the owner
    // role.
    role = roleParam->GetUChar();
    return true;
}

void KvGameRulesMgr::HandleJoinGroup(KvGameMessage* message) {
    int8_t slot = 0;
    uint8_t group = 0;
    uint8_t role = 0;
    if (!ReadMembership(message, "HandleJoinGroup", slot, group, role)) {
        return;
    }
    // Any role other than owner counts as Others. Slot 5 joining group 2 that way sets bit 0x20 in
    // both Others and Members; as owner it goes into Owner and Members and out of Others.
    if (role == kRecipientMode_Owner) {
        SetGroupOwner(slot, group);
    } else {
        AddToGroup(slot, group, kRecipientMode_Others);
    }
    AddToGroup(slot, group, kRecipientMode_Members);
    // Self holds the local player's bit alone, so joins by other players must not touch it.
    if (slot == mLocalPlayer) {
        mGroupMasks[group][kRecipientMode_Self] = KvSlotBit(slot);
    }
}

void KvGameRulesMgr::HandleLeaveGroup(KvGameMessage* message) {
    int8_t slot = 0;
    uint8_t group = 0;
    uint8_t role = 0;
    if (!ReadMembership(message, "HandleLeaveGroup", slot, group, role)) {
        return;
    }
    // The bit goes from every mode, whatever role the message names.
    for (uint8_t m = 0; m < kRecipientModeCount; ++m) {
        RemoveFromGroup(slot, group, m);
    }
}

void KvGameRulesMgr::HandlePlayerJoined(KvGameMessage* message) {
    const KvObject* slotParam = message ? message->GetParam(0) : nullptr;
    if (!slotParam || !IsValidSlot(slotParam->GetChar())) {
        KvLog("KvGameRulesMgr::HandlePlayerJoined - no valid player slot, ignored");
        return;
    }
    // A new player enters only group 0 here; other groups need a join message of their own.
    AddToGroup(slotParam->GetChar(), 0, kRecipientMode_Members);
}

void KvGameRulesMgr::HandlePlayerLeft(KvGameMessage* message) {
    const KvObject* slotParam = message ? message->GetParam(0) : nullptr;
    if (!slotParam || !IsValidSlot(slotParam->GetChar())) {
        KvLog("KvGameRulesMgr::HandlePlayerLeft - no valid player slot, ignored");
        return;
    }
    const int8_t slot = slotParam->GetChar();
    // The server tells every machine; a client hears the server's own messages, so it keeps its
    // copies here: the server drops group messages from a client.
    const bool server = IsServer();
    for (uint8_t g = 0; g < kRecipientGroupCount; ++g) {
        // Relies on the Members masks still holding the player, which is why the bits are cleared
        // only after the loop.
        if ((mGroupMasks[g][kRecipientMode_Members] & KvSlotBit(slot)) == 0) {
            continue;
        }
        KvGameMessage* leave = KvGameMessage::Create(kMsgID_PlayerLeftGroup);
        leave->AddParam(KvChar::CreateWith(slot));
        leave->AddUChar(g);
        // The role is read from the owner table before slot 0 takes the group over, so the message
        // still names the leaving player as owner.
        if (static_cast<int8_t>(mGroupOwners[g]) == slot) {
            leave->AddUChar(kRecipientMode_Owner);
            SetGroupOwner(0, g);
        } else {
            leave->AddUChar(kRecipientMode_Others);
        }
        if (server) {
            leave->SetRecipientsMode1(0);
        } else {
            // A mask with the local player's bit alone, so the message goes to this machine's
            // player.
            leave->SetRecipients(KvSlotBit(GetLocalPlayer()));
        }
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->Post(leave, 0);
        }
        // Gives back the reference from Create, whether or not there was a manager to post to.
        leave->RemoveRef();
    }
    // Also clears bits in groups the loop skipped, where the player was in some mask but not in
    // Members.
    RemoveFromAllGroups(slot);
}
