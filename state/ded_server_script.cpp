/*
 * Holds the map rotation of a dedicated server as a tree of blocks, maps and options, which is
 * read from XML or built from a mission list, written back, and walked one selection at a time.
 * DedServerScript passes each step to its top block; a block walks its entries, applies the
 * options it passes and lets a nested block choose in turn. Settings and missions are not changed
 * directly but posted as requests to the server group. Options fields have marks for "not given"
 * (0xFF, -1, 0 or an unallocated text) that Save and Apply skip. A block's cursor, selection count
 * and current entry persist between steps, so they must be reset together with its entries.
 */
#include "state/ded_server_script.h"

#include <sstream>
#include <string>

#include "data/files/game_type_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/maths/random.h"
#include "foundation/xml/xml_document.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/recipient_groups.h"
#include "framework/mods/mods_system.h"
#include "platform/files/owner_only_file.h"
#include "platform/files/path.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"

namespace {

// Lobby requests the rotation asks the server's rules manager for.
constexpr uint16_t kScriptMaxPlayersRequest = 233;
// Carries a bool and, only when that is true, the password text.
constexpr uint16_t kScriptPasswordRequest = 235;
constexpr uint16_t kScriptThreatIndicatorRequest = 237;
constexpr uint16_t kScriptLobbyConfigRequest = 243;
constexpr uint16_t kScriptActiveModRequest = 245;
constexpr uint16_t kScriptTimeLimitRequest = 247;
constexpr uint16_t kScriptRespawnTypeRequest = 249;
// Carries two integers, the company first and then the platoon number counted from 1.
constexpr uint16_t kScriptPlatoonCompanyRequest = 251;
constexpr uint16_t kScriptAutoStartRequest = 260;
constexpr uint16_t kScriptSetupTimeRequest = 262;
constexpr uint16_t kScriptDifficultyRequest = 264;
constexpr uint16_t kScriptRespawnCountRequest = 266;
constexpr uint16_t kScriptRandomZonesRequest = 268;
constexpr uint16_t kScriptAllowObserversRequest = 270;
constexpr uint16_t kScriptArcadeModeRequest = 272;
constexpr uint16_t kScriptAIBackupRequest = 274;
constexpr uint16_t kScriptRandomTeamsRequest = 276;
constexpr uint16_t kScriptKitRestrictRequest = 288;
constexpr uint16_t kScriptIFFRequest = 290;
constexpr uint16_t kScriptMapScriptModsRequest = 308;
constexpr uint16_t kScriptAfterActionTimeRequest = 324;
// Carries the mission name, a bool, and the game type name only when the bool is true.
constexpr uint16_t kScriptLockMissionRequest = 384;

constexpr uint8_t kScriptServerGroup = 1;

// Chars() can be null, so this gives callers a text they can always pass on as a C string.
const char* ScriptChars(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

// Every attribute of the tag in order, so one given twice ends with its last value.
template <typename F> void ScriptForEachAttribute(const KvXMLTag& tag, F&& visit) {
    for (int32_t i = 0; i < tag.mAttributes.GetCount(); ++i) {
        visit(tag.mAttributes[i].mName, tag.mAttributes[i].mValue);
    }
}

void ScriptAddInt(KvXMLTag& tag, const char* name, int32_t value) {
    tag.AddAttribute(name, XMLDataFormatD(value).Chars());
}

// The byte read as signed, as the file writes it back.
void ScriptAddByte(KvXMLTag& tag, const char* name, uint8_t value) {
    ScriptAddInt(tag, name, static_cast<int8_t>(value));
}

// Keeps the low eight bits. "-2" becomes 254, which ScriptAddByte turns back into -2, and "-1"
// becomes 0xFF, the mark for a setting that is not given.
uint8_t ScriptByte(const KvString& text) {
    return static_cast<uint8_t>(XMLDataInt(text) & 0xFF);
}

// To the server only, through the post that does nothing on any other machine.
void ScriptPostToServer(KvGameMessage* message) {
    message->SetRecipientsMode0(kScriptServerGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kScriptServerGroup, message, 0);
    }
    // Drops the caller's reference whether or not there was a manager to post to, so a caller must
    // not touch the message after handing it over.
    message->RemoveRef();
}

void ScriptPostInt(uint16_t id, int32_t value) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddInt(value);
    ScriptPostToServer(message);
}

void ScriptPostBool(uint16_t id, bool value) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddBool(value);
    ScriptPostToServer(message);
}

// Choose the helper by the type the request carries, not by the type of the field: the setup time
// is an integer in the entry but goes out as a float.
void ScriptPostFloat(uint16_t id, float value) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddFloat(value);
    ScriptPostToServer(message);
}

void ScriptPostText(uint16_t id, const KvString& text) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddStr(ScriptChars(text));
    ScriptPostToServer(message);
}

// The Options attributes in the order the file writes them.
struct ScriptByteField {
    const char* name;
    // A member pointer names the field without tying the table row to one object; Load joins it
    // with its own object when it stores the value.
    uint8_t DedServerOptionsEntry::*field;
};

// Toward zero, and inside the range: a NaN or a huge time must not become undefined behaviour.
int32_t ScriptTruncate(float value) {
    // Written as a negated test so that a NaN, for which every comparison is false, also lands
    // here. It then fails the inner test and gives 0, while a number at or below the limit gives
    // INT32_MIN.
    if (!(value > -2147483648.0f)) {
        return value < 0.0f ? INT32_MIN : 0;
    }
    // INT32_MAX has no exact float, so the bound is the next power of two. Anything from there up
    // would overflow the cast below.
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

uint8_t ScriptFlag(bool on) {
    return on ? 1 : 0;
}

// The game type may be empty. Save then leaves the attribute out, and Advance locks the mission
// without a type.
std::unique_ptr<DedServerMapEntry> ScriptNewMap(const KvString& mission, const KvString& gameType) {
    auto map = std::make_unique<DedServerMapEntry>();
    map->mMapName = KvFileName(mission);
    map->mGameType = KvFileName(gameType);
    return map;
}

// Null for any other tag, which the loader then skips. The names must stay the same as those the
// Save methods write, or a saved script would lose entries when it is read back.
std::unique_ptr<DedServerScriptEntry> ScriptNewEntry(const KvString& name) {
    if (name.EqualsChars("Block")) {
        return std::make_unique<DedServerBlockEntry>();
    }
    if (name.EqualsChars("Map")) {
        return std::make_unique<DedServerMapEntry>();
    }
    if (name.EqualsChars("Options")) {
        return std::make_unique<DedServerOptionsEntry>();
    }
    return nullptr;
}

} // namespace

// ---- Map ----

void DedServerMapEntry::Load(const KvXMLTag& tag) {
    // Attributes with other names are ignored, and a field whose attribute is missing keeps the
    // value it had.
    ScriptForEachAttribute(tag, [this](const KvString& name, const KvString& value) {
        if (name.EqualsChars("MapName")) {
            mMapName = KvFileName(value);
        } else if (name.EqualsChars("GameType")) {
            mGameType = KvFileName(value);
        }
    });
}

void DedServerMapEntry::Save(KvXMLTag& parent) const {
    // The element is added even when both names are empty, so the entry keeps its place in the
    // block.
    KvXMLTag* tag = XMLDataAddElement(parent, "Map");
    if (!mMapName.IsEmpty()) {
        tag->AddAttribute("MapName", mMapName.Chars());
    }
    if (!mGameType.IsEmpty()) {
        tag->AddAttribute("GameType", mGameType.Chars());
    }
}

// ---- Options ----

void DedServerOptionsEntry::Load(const KvXMLTag& tag) {
    // Three names are handled singly, then the integer table and the byte table are searched. A
    // name found nowhere is ignored.
    ScriptForEachAttribute(tag, [this](const KvString& name, const KvString& value) {
        // Holds addresses inside this object, which is why the table is built here and is not a
        // shared constant.
        const struct {
            const char* name;
            int32_t* field;
        } ints[] = {
            {"TimeLimit", &mTimeLimit},
            {"SetupTime", &mSetupTime},
            {"AfterActionTime", &mAfterActionTime},
            {"RespawnMode", &mRespawnMode},
            {"PlatoonCompany1", &mPlatoonCompany[0]},
            {"PlatoonCompany2", &mPlatoonCompany[1]},
            {"PlatoonCompany3", &mPlatoonCompany[2]},
            {"PlatoonCompany4", &mPlatoonCompany[3]},
        };
        const ScriptByteField bytes[] = {
            {"AutoStart", &DedServerOptionsEntry::mAutoStart},
            {"Difficulty", &DedServerOptionsEntry::mDifficulty},
            {"MaxPlayers", &DedServerOptionsEntry::mMaxPlayers},
            {"RandomZones", &DedServerOptionsEntry::mRandomZones},
            {"AllowObservers", &DedServerOptionsEntry::mAllowObservers},
            {"ArcadeMode", &DedServerOptionsEntry::mArcadeMode},
            {"AIBackup", &DedServerOptionsEntry::mAIBackup},
            {"RandomTeams", &DedServerOptionsEntry::mRandomTeams},
            {"LobbyConfig", &DedServerOptionsEntry::mLobbyConfig},
            {"IFF", &DedServerOptionsEntry::mIFF},
            {"ThreatIndicator", &DedServerOptionsEntry::mThreatIndicator},
        };
        if (name.EqualsChars("Password")) {
            mPassword = value;
            return;
        }
        if (name.EqualsChars("KitRestriction")) {
            mKitRestriction = value;
            return;
        }
        if (name.EqualsChars("RespawnCount")) {
            // Read as a signed byte, so "200" turns into -56. Save and Apply treat anything not
            // above 0 as no count.
            mRespawnCount = static_cast<int8_t>(ScriptByte(value));
            return;
        }
        for (const auto& field : ints) {
            if (name.EqualsChars(field.name)) {
                *field.field = XMLDataInt(value);
                return;
            }
        }
        for (const auto& field : bytes) {
            if (name.EqualsChars(field.name)) {
                this->*field.field = ScriptByte(value);
                return;
            }
        }
    });
}

void DedServerOptionsEntry::Save(KvXMLTag& parent) const {
    KvXMLTag* tag = XMLDataAddElement(parent, "Options");
    // Asks whether a text was allocated, not whether it is empty; Apply decides about the password
    // with IsEmpty instead.
    if (mPassword.IsAllocated()) {
        tag->AddAttribute("Password", mPassword.Chars());
    }
    if (mKitRestriction.IsAllocated()) {
        tag->AddAttribute("KitRestriction", mKitRestriction.Chars());
    }
    // Skips the mark for a setting that is not given, so that loading the file again leaves that
    // field untouched.
    const auto byte = [tag](const char* name, uint8_t value) {
        if (value != 0xFF) {
            ScriptAddByte(*tag, name, value);
        }
    };
    // Here -1 is the mark, so it cannot be stored as a value in its own right.
    const auto number = [tag](const char* name, int32_t value) {
        if (value != -1) {
            ScriptAddInt(*tag, name, value);
        }
    };
    byte("AutoStart", mAutoStart);
    number("TimeLimit", mTimeLimit);
    number("SetupTime", mSetupTime);
    number("AfterActionTime", mAfterActionTime);
    byte("Difficulty", mDifficulty);
    byte("MaxPlayers", mMaxPlayers);
    number("RespawnMode", mRespawnMode);
    if (mRespawnCount > 0) {
        ScriptAddInt(*tag, "RespawnCount", mRespawnCount);
    }
    byte("RandomZones", mRandomZones);
    byte("AllowObservers", mAllowObservers);
    byte("ArcadeMode", mArcadeMode);
    byte("AIBackup", mAIBackup);
    byte("RandomTeams", mRandomTeams);
    byte("LobbyConfig", mLobbyConfig);
    byte("IFF", mIFF);
    byte("ThreatIndicator", mThreatIndicator);
    const char* const platoons[] = {"PlatoonCompany1", "PlatoonCompany2", "PlatoonCompany3",
                                    "PlatoonCompany4"};
    for (int p = 0; p < 4; ++p) {
        // For platoons the mark is 0, unlike the -1 of the other integers.
        if (mPlatoonCompany[p] != 0) {
            ScriptAddInt(*tag, platoons[p], mPlatoonCompany[p]);
        }
    }
}

// Gives each number a real value instead of a mark, so applying the result sets nearly everything.
// The respawn count is the exception: its 0 is not sent.
void DedServerOptionsEntry::SetDefaults() {
    mPassword = KvString("");
    mKitRestriction = KvString("No Restrictions.kil");
    mAutoStart = 0;
    mTimeLimit = 900;
    mSetupTime = 30;
    mAfterActionTime = 45;
    mDifficulty = 1;
    mMaxPlayers = 16;
    mRespawnMode = 0;
    mRespawnCount = 0;
    mRandomZones = 0;
    mAllowObservers = 1;
    mArcadeMode = 0;
    mAIBackup = 0;
    mRandomTeams = 0;
    mLobbyConfig = 4;
    mIFF = 1;
    mThreatIndicator = 1;
    mPlatoonCompany[0] = 2;
    mPlatoonCompany[1] = 4;
    mPlatoonCompany[2] = 5;
    mPlatoonCompany[3] = 5;
}

void DedServerOptionsEntry::FromGameInfo() {
    // Comes first so that the entry is complete even when there is no game info to copy from.
    SetDefaults();
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    if (!info) {
        return;
    }
    mAutoStart = ScriptFlag(info->mAutoStart);
    // The game keeps its times as floats and the script as whole numbers: 45.9 becomes 45.
    mSetupTime = ScriptTruncate(info->mSetupTime);
    mAfterActionTime = ScriptTruncate(info->mAfterActionTime);
    mTimeLimit = ScriptTruncate(info->mGameTimeLimit);
    // Only the low byte is kept, here and in the similar lines below. A value of 255 would
    // therefore read as not given.
    mDifficulty = static_cast<uint8_t>(info->mDifficulty & 0xFF);
    mMaxPlayers = static_cast<uint8_t>(info->mMaxPlayers & 0xFF);
    mRespawnMode = info->mRespawnType;
    mRespawnCount = static_cast<int8_t>(info->mRespawnCount & 0xFF);
    mRandomZones = ScriptFlag(info->mRandomZones);
    mAllowObservers = ScriptFlag(info->mAllowObservers);
    mArcadeMode = ScriptFlag(info->mArcadeMode);
    mAIBackup = ScriptFlag(info->mAIBackup);
    mRandomTeams = ScriptFlag(info->mRandomTeams);
    mIFF = static_cast<uint8_t>(info->mIFF & 0xFF);
    mKitRestriction = info->mKitRestriction;
    mLobbyConfig = static_cast<uint8_t>(info->mLobbyConfig & 0xFF);
    for (int32_t p = 0; p < 4; ++p) {
        // The game's array is used from element 1, so entry p comes from element p + 1. Apply adds
        // the same 1 when it posts the platoon number.
        mPlatoonCompany[p] = info->mPlatoonCompany[p + 1];
    }
    // In this mode the state manager's option counts, and the value in the game info is not looked
    // at.
    mThreatIndicator = ScriptFlag(gIOruStateMgr->IsGameMode1() ? gIOruStateMgr->IsThreatIndicatorOptionOn()
                                                               : info->mThreatIndicator);
    // The password is fetched only when the game requires one and a rules manager exists;
    // otherwise the entry gets an empty text.
    const KvString* password =
        info->mPlayerPasswordRequired && gKvGameRulesMgr ? gKvGameRulesMgr->GetPassword(0) : nullptr;
    mPassword = password && password->IsAllocated() ? *password : KvString("");
}

// Posts one request for each setting that is given and leaves the others as the server has them.
// Nothing is remembered here, so applying an entry twice posts everything twice.
void DedServerOptionsEntry::Apply() const {
    const auto flag = [](uint16_t id, uint8_t value) {
        if (value != 0xFF) {
            // Only 1 counts as on. Any other value that is given, such as 2, goes out as false.
            ScriptPostBool(id, value == 1);
        }
    };
    const auto signedByte = [](uint16_t id, uint8_t value) {
        if (value != 0xFF) {
            // Sent with the sign the file uses, so 254 goes out as -2.
            ScriptPostInt(id, static_cast<int8_t>(value));
        }
    };
    signedByte(kScriptLobbyConfigRequest, mLobbyConfig);
    if (mRespawnMode != -1) {
        ScriptPostInt(kScriptRespawnTypeRequest, mRespawnMode);
    }
    for (int32_t p = 0; p < 4; ++p) {
        if (mPlatoonCompany[p] != 0) {
            KvGameMessage* message = KvGameMessage::Create(kScriptPlatoonCompanyRequest);
            message->AddInt(mPlatoonCompany[p]);
            message->AddInt(p + 1);
            ScriptPostToServer(message);
        }
    }
    if (mRespawnCount > 0) {
        ScriptPostInt(kScriptRespawnCountRequest, mRespawnCount);
    }
    flag(kScriptRandomZonesRequest, mRandomZones);
    flag(kScriptAIBackupRequest, mAIBackup);
    flag(kScriptRandomTeamsRequest, mRandomTeams);
    signedByte(kScriptDifficultyRequest, mDifficulty);
    if (mMaxPlayers != 0xFF) {
        KvGameMessage* message = KvGameMessage::Create(kScriptMaxPlayersRequest);
        message->AddUShort(static_cast<uint16_t>(static_cast<int8_t>(mMaxPlayers)));
        ScriptPostToServer(message);
    }
    // A script that names no password leaves the one the host was started with: an empty
    // password in a shared script must not open a server its admin locked.
    if (!mPassword.IsEmpty() || !gIOruStateMgr->HasStartupPassword()) {
        KvGameMessage* message = KvGameMessage::Create(kScriptPasswordRequest);
        // An empty password gets this far only when the host was started without one. The request
        // then holds just a false, with no text behind it.
        const bool hasPassword = !mPassword.IsEmpty();
        message->AddBool(hasPassword);
        if (hasPassword) {
            message->AddStr(mPassword.Chars());
        }
        ScriptPostToServer(message);
    }
    if (mTimeLimit != -1) {
        ScriptPostInt(kScriptTimeLimitRequest, mTimeLimit);
    }
    flag(kScriptAutoStartRequest, mAutoStart);
    if (mSetupTime != -1) {
        ScriptPostFloat(kScriptSetupTimeRequest, static_cast<float>(mSetupTime));
    }
    if (mAfterActionTime != -1) {
        ScriptPostFloat(kScriptAfterActionTimeRequest, static_cast<float>(mAfterActionTime));
    }
    flag(kScriptAllowObserversRequest, mAllowObservers);
    flag(kScriptArcadeModeRequest, mArcadeMode);
    signedByte(kScriptIFFRequest, mIFF);
    flag(kScriptThreatIndicatorRequest, mThreatIndicator);
    if (mKitRestriction.IsAllocated()) {
        ScriptPostText(kScriptKitRestrictRequest, mKitRestriction);
    }
    // Not part of the entry: the active mods are posted with each Apply, as an empty text when
    // there is no mods system.
    KvModsSystem* mods = GetModsSystem();
    ScriptPostText(kScriptActiveModRequest, mods ? mods->GetActiveModsText() : KvString(""));
}

// ---- Block ----

DedServerScriptEntry* DedServerBlockEntry::GetEntry(int32_t index) const {
    // An index out of range gives null. The block still owns the entry, so the pointer is good
    // only while the entry stays in it.
    return index >= 0 && index < GetEntryCount() ? mEntries[static_cast<size_t>(index)].get() : nullptr;
}

const DedServerMapEntry* DedServerBlockEntry::GetCurrentMap() const {
    // Nested blocks pass the question on to their own selection, so the answer comes from the
    // innermost one.
    return mCurrent ? mCurrent->GetCurrentMap() : nullptr;
}

// The caller gives the block's own level, 1 for the top block. Attributes that the tag leaves out
// keep their present values, which ReadRoot relies on.
void DedServerBlockEntry::LoadAtDepth(const KvXMLTag& tag, int32_t depth) {
    ScriptForEachAttribute(tag, [this](const KvString& name, const KvString& value) {
        if (name.EqualsChars("RepeatType")) {
            mRepeatType = XMLDataInt(value);
        } else if (name.EqualsChars("RepeatCount")) {
            mRepeatCount = XMLDataInt(value);
        }
    });
    // Document order becomes the order of the entries, and so the order in which they are chosen
    // when the block is not random.
    for (const KvXMLTag* child = tag.mFirstChild; child; child = child->mNextSibling) {
        std::unique_ptr<DedServerScriptEntry> entry = ScriptNewEntry(child->mName);
        if (!entry) {
            continue;
        }
        if (entry->GetType() == kBlock) {
            // A block at the deepest level may still hold maps and options but no further block.
            // This limits the recursion here and also in Save, IsValid and Advance, which go down
            // the same tree.
            if (depth >= kMaxDepth) {
                KvLog("DedServerScript: Block nested deeper than ", kMaxDepth, " levels, ignored");
                continue;
            }
            static_cast<DedServerBlockEntry&>(*entry).LoadAtDepth(*child, depth + 1);
        } else {
            entry->Load(*child);
        }
        mEntries.push_back(std::move(entry));
    }
}

void DedServerBlockEntry::Save(KvXMLTag& parent) const {
    KvXMLTag* tag = XMLDataAddElement(parent, "Block");
    // The two values left out, 0 here and 1 for the count, are the ones Clear sets.
    if (mRepeatType != 0) {
        ScriptAddInt(*tag, "RepeatType", mRepeatType);
    }
    if (mRepeatCount != 1) {
        ScriptAddInt(*tag, "RepeatCount", mRepeatCount);
    }
    for (const auto& entry : mEntries) {
        entry->Save(*tag);
    }
}

bool DedServerBlockEntry::InsertEntry(int32_t position, std::unique_ptr<DedServerScriptEntry> entry) {
    // A position equal to the count is allowed and appends. A refused entry is destroyed on
    // return, since the block took it by value.
    if (!entry || position < 0 || position > GetEntryCount()) {
        return false;
    }
    // The vector moves its owning pointers and not the entries themselves, so mCurrent stays good
    // when the storage grows.
    mEntries.insert(mEntries.begin() + position, std::move(entry));
    return true;
}

std::unique_ptr<DedServerScriptEntry> DedServerBlockEntry::RemoveEntry(int32_t index) {
    if (index < 0 || index >= GetEntryCount()) {
        return nullptr;
    }
    // Moved out before the slot is erased, so the entry lives on and the caller becomes its owner.
    std::unique_ptr<DedServerScriptEntry> entry = std::move(mEntries[static_cast<size_t>(index)]);
    mEntries.erase(mEntries.begin() + index);
    // The selection must not outlive the entry it points at.
    if (mCurrent == entry.get()) {
        mCurrent = nullptr;
    }
    return entry;
}

void DedServerBlockEntry::ResetSelection() {
    // One before the first entry, because Advance steps before it reads: (-1 + 1) % count is 0.
    mCursor = -1;
    mSelections = 0;
    // Concerns this block only. A nested block keeps its own place until its own Advance finds it
    // spent.
    mCurrent = nullptr;
}

void DedServerBlockEntry::Clear() {
    mEntries.clear();
    mRepeatCount = 1;
    mRepeatType = 0;
    // Needed after the entries are destroyed, or mCurrent would still point at one of them.
    ResetSelection();
}

// A nested block counts whatever it holds; its contents are not looked into here.
bool DedServerBlockEntry::HoldsMapOrBlock() const {
    for (const auto& entry : mEntries) {
        if (entry->GetType() != kOptions) {
            return true;
        }
    }
    return false;
}

bool DedServerBlockEntry::IsValid() const {
    // A repeat count of -1 means without end and a positive one is a number of selections. Zero
    // and anything below -1 are refused.
    if (mEntries.empty() || mRepeatCount == 0 || mRepeatCount < -1) {
        return false;
    }
    for (const auto& entry : mEntries) {
        // Nested blocks have to pass the same test, so one bad block makes the whole tree invalid.
        if (entry->GetType() == kBlock && !static_cast<const DedServerBlockEntry&>(*entry).IsValid()) {
            return false;
        }
    }
    return HoldsMapOrBlock();
}

// Makes one selection and posts it when `apply` is set. False means that the block is spent; it
// has then reset itself, so the parent moves on and a later call starts again from the first
// entry.
bool DedServerBlockEntry::Advance(bool apply) {
    if (mRepeatType == 1) {
        // A random block applies even when the caller did not ask for it, and hands the changed
        // value down to the blocks inside it.
        apply = true;
    }
    // The count limits selections, not passes through the list: with maps A and B and a count of 3
    // the block gives A, B, A and then false.
    if ((mRepeatCount != -1 && mSelections >= mRepeatCount) || mEntries.empty()) {
        ResetSelection();
        return false;
    }
    // A nested block keeps the turn until it is spent, and its further steps do not add to the
    // count here. One selection of a block with a count of 2 thus gives two maps.
    if (mCurrent && mCurrent->GetType() == kBlock && mCurrent->Advance(apply)) {
        return true;
    }
    // A block of options alone would apply them again and again without ever choosing a map.
    if (!HoldsMapOrBlock()) {
        KvLog("DedServerScript: Block holds options only; no map selected");
        ResetSelection();
        return false;
    }
    const int32_t count = GetEntryCount();
    for (int32_t optionsInRow = 0;; ++optionsInRow) {
        // Ends the walk when only options keep coming up, which random draws could otherwise go on
        // doing without limit.
        if (optionsInRow >= kMaxOptionsInRow) {
            KvLog("DedServerScript: ", kMaxOptionsInRow, " options in a row; no map selected");
            return true;
        }
        if (mRepeatType == 1) {
            // Each draw is independent of the last, so the same map can come up twice running. The
            // cursor is not used.
            mCurrent = mEntries[static_cast<size_t>(GetGlobalRandom().RangeInt(0, count - 1))].get();
        } else {
            // Wraps at the end: with three entries the cursor goes 0, 1, 2, 0.
            mCursor = (mCursor + 1) % count;
            mCurrent = mEntries[static_cast<size_t>(mCursor)].get();
        }
        if (mCurrent->GetType() != kOptions) {
            break;
        }
        // Options are posted on the way to the map, so the ones listed ahead of it go out before
        // its lock request. Without `apply` the walk takes the same steps and sends nothing.
        if (apply) {
            static_cast<const DedServerOptionsEntry&>(*mCurrent).Apply();
        }
    }
    if (apply && mCurrent->GetType() == kMap) {
        const auto& map = static_cast<const DedServerMapEntry&>(*mCurrent);
        // A mission the data manager does not know gets no lock request, but it still counts as a
        // selection.
        if (gIOruDataMgr->GetMissionId(map.mMapName) != -1) {
            KvGameMessage* lock = KvGameMessage::Create(kScriptLockMissionRequest);
            lock->AddStr(ScriptChars(map.mMapName));
            if (map.mGameType.IsEmpty()) {
                lock->AddBool(false);
                ScriptPostToServer(lock);
            } else if (gIOruDataMgr->GetGameTypeId(map.mGameType) != -1) {
                lock->AddBool(true);
                lock->AddStr(map.mGameType.Chars());
                ScriptPostToServer(lock);
            } else {
                // The one path that does not hand the message to ScriptPostToServer, so the
                // reference has to be dropped here.
                lock->RemoveRef();
            }
        }
    }
    // Reached only with a map or a block selected, so options never use up the repeat count.
    ++mSelections;
    if (mCurrent->GetType() == kBlock) {
        // A block that has just been chosen must make its own first choice now, or there would be
        // no current map until the next step.
        mCurrent->Advance(apply);
    }
    return true;
}

// ---- Script ----

void DedServerScript::Reset() {
    // Sets the same values that WriteElements leaves out, so an attribute missing from a file
    // stands for them. The file name is not touched.
    mNextMapType = 0;
    mRepeatCount = 1;
    mLoadedScript = false;
    mTopBlock.Clear();
}

bool DedServerScript::Load(int32_t fileId) {
    // Without this, settings of the script loaded before would show through wherever the new file
    // leaves an attribute out.
    Reset();
    KvFileData* files = GetFileData();
    const KvFileRecord* record = files ? files->GetRecord(fileId) : nullptr;
    // Set before the file opens: the server screen shows the name even of a script that failed.
    mFileName = record ? KvFileName(record->mName) : KvFileName("");
    return XMLDataFile::Load(fileId);
}

void DedServerScript::ReadRoot(const KvXMLTag& root) {
    ScriptForEachAttribute(root, [this](const KvString& name, const KvString& value) {
        if (name.EqualsChars("NextMapType")) {
            mNextMapType = XMLDataInt(value);
        } else if (name.EqualsChars("RepeatCount")) {
            mRepeatCount = XMLDataInt(value);
        } else if (name.EqualsChars("LoadedScript")) {
            // Only 1 counts as true; WriteElements writes "1" or nothing.
            mLoadedScript = XMLDataInt(value) == 1;
        }
    });
    for (const KvXMLTag* child = root.mFirstChild; child; child = child->mNextSibling) {
        if (child->mName.EqualsChars("Block")) {
            // A later block replaces the entries of an earlier one; what it leaves out of its
            // attributes keeps the earlier value.
            const int32_t repeatCount = mTopBlock.mRepeatCount;
            const int32_t repeatType = mTopBlock.mRepeatType;
            mTopBlock.Clear();
            // Clear has just set these to 1 and 0, hence the copies. If the first block says
            // RepeatCount -1 and the second gives none, the count stays -1.
            mTopBlock.mRepeatCount = repeatCount;
            mTopBlock.mRepeatType = repeatType;
            mTopBlock.LoadAtDepth(*child, 1);
        }
    }
}

void DedServerScript::WriteElements(KvXMLTag& root) const {
    if (mNextMapType != 0) {
        ScriptAddInt(root, "NextMapType", mNextMapType);
    }
    if (mRepeatCount != 1) {
        ScriptAddInt(root, "RepeatCount", mRepeatCount);
    }
    if (mLoadedScript) {
        root.AddAttribute("LoadedScript", "1");
    }
    mTopBlock.Save(root);
}

bool DedServerScript::Save(int32_t fileId) {
    // The document is built in memory first, so the file is not touched until the whole text
    // exists.
    std::ostringstream text;
    {
        KvXMLDocument document(GetRootName());
        WriteElements(*document.GetRoot());
        document.Write(text);
    }
    KvFileData* files = GetFileData();
    const KvFileRecord* record = files ? files->GetRecord(fileId) : nullptr;
    if (record) {
        files->FindFile(fileId);
    }
    // Owner-only, since an Options entry may carry the join password in clear.
    if (!record || record->mRefused || !PlatWriteOwnerOnlyFile(ScriptChars(record->mPath), text.str())) {
        // One message stands for three cases: an id without a record, a refused record and a
        // failed write.
        KvLog(GetLogPrefix(), "Could not open ", ScriptChars(GetFilePath(fileId)), " for saving");
        return false;
    }
    return true;
}

// Builds an endless top block with two entries: the current game's options, then an endless inner
// block with the maps. As long as there is a mission the inner block is never spent, so the top
// block stays on it and the options are passed only once, on the first step. An empty list gives
// an empty inner block.
void DedServerScript::BuildFromMissionList(int32_t nextMapType, int32_t repeatCount,
                                           const std::vector<int16_t>& missionIds, int32_t startIndex) {
    Reset();
    auto options = std::make_unique<DedServerOptionsEntry>();
    options->FromGameInfo();
    KvString gameType("");
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    // 0xFFFF stands for no game type. The name then stays empty, and the maps are locked without
    // one.
    if (info && info->mGameTypeId != 0xFFFF) {
        if (const GameTypeFile* record = gIOruDataMgr->GetGameType(info->mGameTypeId)) {
            gameType = record->mFileName;
        }
    }
    mNextMapType = nextMapType;
    mRepeatCount = repeatCount;
    mTopBlock.mRepeatCount = -1;
    mTopBlock.mRepeatType = 0;
    auto inner = std::make_unique<DedServerBlockEntry>();
    inner->mRepeatCount = -1;
    const int32_t count = static_cast<int32_t>(missionIds.size());
    // A start past the list wraps like the walk does, instead of reading past its end.
    const int32_t start = count > 0 ? ((startIndex % count) + count) % count : 0;
    // Call it only when count is above 0, since it divides by it. With three missions a start of 4
    // wraps to 1 and a start of -1 to 2; from start 1 the order is 1, 2, 0.
    const auto missionName = [&](int32_t k) {
        return gIOruDataMgr->GetMissionFileName(missionIds[static_cast<size_t>((start + k) % count)]);
    };
    // Type 2 keeps to the starting mission for good, so the rest of the list and the repeat count
    // leave no trace in the tree.
    if (count > 0 && nextMapType == 2) {
        inner->InsertEntry(0, ScriptNewMap(missionName(0), gameType));
    } else {
        // Type 1 draws the maps at random; any other value that gets here takes them in order.
        inner->mRepeatType = nextMapType == 1 ? 1 : 0;
        for (int32_t k = 0; k < count; ++k) {
            std::unique_ptr<DedServerMapEntry> map = ScriptNewMap(missionName(k), gameType);
            if (repeatCount == 1) {
                inner->InsertEntry(k, std::move(map));
            } else {
                // Wraps the map in a block of its own, because a nested block keeps the turn until
                // it is spent. With a repeat count of 3 the map comes up three times before the
                // next one.
                auto repeat = std::make_unique<DedServerBlockEntry>();
                repeat->mRepeatCount = repeatCount;
                repeat->InsertEntry(0, std::move(map));
                inner->InsertEntry(k, std::move(repeat));
            }
        }
    }
    // The options must come first, since the walk applies what it passes before it reaches the
    // inner block.
    mTopBlock.InsertEntry(0, std::move(options));
    mTopBlock.InsertEntry(1, std::move(inner));
}

void DedServerScript::BuildFromGameInfo(const std::vector<int16_t>& missionIds, int32_t startIndex) {
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    // Without game info the mode is 0 and the count 1, the same values Reset sets.
    BuildFromMissionList(info ? info->mMapScriptMods[0] : 0, info ? info->mMapScriptMods[1] : 1, missionIds,
                         startIndex);
}

// Posts the script's mode and repeat count before each step, even when `apply` is false. The
// result is that of the top block, so after a false the next call begins the rotation anew.
bool DedServerScript::Advance(bool apply) {
    KvGameMessage* mods = KvGameMessage::Create(kScriptMapScriptModsRequest);
    mods->AddInt(mNextMapType);
    mods->AddInt(mRepeatCount);
    // Addressed to the owner of the server group and sent with the plain Post, so unlike the
    // requests from ScriptPostToServer it is not limited to the machine that owns the group.
    mods->SetRecipient(KvGroupOwner(kScriptServerGroup));
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(mods, 0);
    }
    mods->RemoveRef();
    return mTopBlock.Advance(apply);
}
