/*
 * Copies the server's game data to a client that joins, and rebuilds that data from local files
 * when it has to be loaded again. On the server, a local request makes it send one slot a begin
 * message, the record tables packed into size-limited envelopes, the names, mods and current
 * mission, and then an end message. On the client, an envelope is checked, unpacked and posted
 * again as the message of its record kind, whose handler merges the records into the tables that
 * the begin message emptied. The sync state ties this together: a flag open from begin to end, the
 * mods this machine lacks, and the actor ids of each platoon. The end message either makes the
 * player leave over missing mods or reloads what depends on the mods now enabled.
 */
#include "data/data_sync.h"

#include <cstring>

#include "data/data_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/managers/simulation_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/mods/mods_system.h"

// Gives each platoon list its starting size and growth step, with every entry zero. The zeros are
// only padding: how many entries are in use is told by the platoon counts, not by the list size.
OruDataSyncState::OruDataSyncState() {
    for (KvArray<uint16_t>& list : mPlatoonLists) {
        list = KvArray<uint16_t>(kPlatoonGrowthStep);
        list.SetSize(kPlatoonListSize);
        for (uint16_t& entry : list) {
            entry = 0;
        }
    }
}

// Both ends use this mapping: the sender writes the class into the envelope and the receiver works
// it out again to compare. Zero means that the message carries no records, so an envelope naming
// such a message is dropped.
uint16_t OruSynchRecordClass(uint16_t messageId) {
    switch (messageId) {
    case kMsgID_SynchGuns:
        return kClassId_GunFile;
    case kMsgID_SynchHandHeldItems:
        return kClassId_HandHeldItemFile;
    case kMsgID_SynchActors:
        return kClassId_ActorFile;
    case kMsgID_SynchProjectiles:
        return kClassId_ProjectileFile;
    case kMsgID_SynchVehicles:
        return kClassId_VehicleFile;
    case kMsgID_SynchCombatModel:
        return kClassId_CombatModelFile;
    case kMsgID_SynchGameTypes:
        return kClassId_GameTypeFile;
    // Both messages carry mission records; the message id alone decides whether a record becomes
    // the current mission or joins the mission table.
    case kMsgID_SynchCurrentMission:
    case kMsgID_SynchMissions:
        return kClassId_MissionFile;
    default:
        return 0;
    }
}

// Refuses null, an empty name, a slash, a backslash, a colon and two dots in a row anywhere. So
// "a.b" passes, while "a/b", "c:a" and even "a..b" do not.
bool OruIsBareFileName(const char* name) {
    if (!name || !*name || std::strstr(name, "..")) {
        return false;
    }
    return std::strpbrk(name, "/\\:") == nullptr;
}

namespace {

// The five actor prefixes sort multiplayer soldiers into platoons 1 to 4.
const char* const kSyncPlatoonPrefixes[OruDataSyncState::kPlatoonCount] = {"mp_plt1", "mp_plt2", "mp_plt3",
                                                                           "mp_plt4"};
// Runs parallel to the prefixes above: index p in either array stands for platoon p + 1, so both
// have to keep the same order.
const char* const kSyncPlatoonFolders[OruDataSyncState::kPlatoonCount] = {
    "actor\\MP Actor Files\\Platoon 1", "actor\\MP Actor Files\\Platoon 2",
    "actor\\MP Actor Files\\Platoon 3", "actor\\MP Actor Files\\Platoon 4"};

// Uses up the caller's reference, whether or not there is a message manager to post to. The caller
// must not touch the message afterwards.
void SyncDeliver(KvGameMessage* message) {
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, message, 1);
    }
    message->RemoveRef();
}

void SyncDeliverTo(KvGameMessage* message, uint8_t slot) {
    message->SetRecipient(static_cast<int8_t>(slot));
    SyncDeliver(message);
}

// The two ids take parameters 0 and 1, so records start at parameter 2, where the envelope handler
// begins to read. They also count towards the parameter limit, which leaves room for kMaxParams -
// 2 records.
KvGameMessage* SyncStartEnvelope(uint16_t innerId) {
    KvGameMessage* envelope = KvGameMessage::Create(kMsgID_SynchEnvelope);
    envelope->AddUShort(innerId);
    envelope->AddUShort(OruSynchRecordClass(innerId));
    return envelope;
}

// The record of the class the message expects, with a name that names no path; anything else a
// peer sent in its place is logged and left out.
template <typename R> R* SyncRecordOf(KvObject* param, uint16_t classId, const char* handler) {
    // The class id is compared first and the cast then confirms the type, so a null, foreign or
    // mismatched parameter ends up as null here.
    R* record = param && param->GetClassId() == classId ? dynamic_cast<R*>(param) : nullptr;
    if (!record) {
        KvLog("OruDataMgr::", handler, " - Dropped a record of class ", param ? param->GetClassId() : 0,
              ", expected class ", classId);
        return nullptr;
    }
    // A record with no name at all passes; only a name that is present has to be a bare one. The
    // pointer returned is still the message's, so a caller that keeps the record must add a
    // reference.
    if (record->mFileName.IsAllocated() && !OruIsBareFileName(record->mFileName.Chars())) {
        KvLog("OruDataMgr::", handler, " - Dropped a record whose name is not a bare file name");
        return nullptr;
    }
    return record;
}

// Gives null for a missing parameter or one that is not a string, so callers have to test the
// result before they read it.
const char* SyncText(const KvObject* param) {
    return param && param->GetClassId() == kClassId_KvStr ? param->GetStr() : nullptr;
}

} // namespace

// Owning group 1 is what makes this machine the server, both for answering a sync request and for
// ignoring sync data.
bool OruDataMgr::IsAuthority() const {
    return KvOwnsGroup(1);
}

// The common gate of the client handlers. With needsExchange set, a message counts only between
// the begin and end messages; without it, the message is also taken at other times.
bool OruDataMgr::AcceptSynch(const KvGameMessage* message, const char* handler, bool needsExchange) const {
    if (!message) {
        return false;
    }
    if (message->GetSender() != KvGroupOwner(1)) {
        KvLog("OruDataMgr::", handler, " - Only server should send this");
        return false;
    }
    // The server holds the originals, so it quietly ignores sync messages, even its own; otherwise
    // its begin message could empty the very tables being sent.
    return !IsAuthority() && (!needsExchange || mSync.mReceiving);
}

// The pointer leads into the list itself, so it must not be kept across a change to the list, such
// as the next begin message.
const MissingMod* OruDataMgr::GetMissingMod(int32_t i) const {
    return i >= 0 && i < mSync.mMissingMods.GetCount() ? &mSync.mMissingMods[i] : nullptr;
}

// Platoons are numbered from 1. The counts are indexed by platoon - 1 but the lists by the platoon
// number itself, so platoon 3 uses count 2 and list 3.
int32_t OruDataMgr::GetPlatoonActorCount(int32_t platoon) const {
    return platoon >= 1 && platoon <= OruDataSyncState::kPlatoonCount ? mSync.mPlatoonCounts[platoon - 1] : 0;
}

const KvArray<uint16_t>* OruDataMgr::GetPlatoonActorList(int32_t platoon) const {
    return platoon >= 1 && platoon <= OruDataSyncState::kPlatoonCount ? &mSync.mPlatoonLists[platoon]
                                                                      : nullptr;
}

bool OruDataMgr::IsPlatoonActor(int32_t list, uint16_t id) const {
    const KvArray<uint16_t>* actors = GetPlatoonActorList(list);
    // The count has to bound the search because unused entries are zero and 0 is also a valid
    // actor id: without it, id 0 would be found in any list with spare room. An unknown platoon
    // gives a null list, and the answer is false.
    for (int32_t i = 0; actors && i < GetPlatoonActorCount(list) && i < actors->GetCount(); ++i) {
        if ((*actors)[i] == id) {
            return true;
        }
    }
    return false;
}

int32_t OruDataMgr::RegisterSynchHandlers() {
    struct Binding {
        uint16_t mId;
        void (OruDataMgr::*mHandler)(KvGameMessage*);
    };
    // The record messages need handlers of their own although they travel in envelopes, because
    // the envelope handler posts them again under their own ids.
    static const Binding kBindings[] = {
        {kMsgID_SynchData, &OruDataMgr::HandleSynchData},
        {kMsgID_SynchEnvelope, &OruDataMgr::HandleSynchEnvelope},
        {kMsgID_SynchBegin, &OruDataMgr::HandleSynchBegin},
        {kMsgID_SynchGuns, &OruDataMgr::HandleSynchGuns},
        {kMsgID_SynchHandHeldItems, &OruDataMgr::HandleSynchHandHeldItems},
        {kMsgID_SynchActors, &OruDataMgr::HandleSynchActors},
        {kMsgID_SynchProjectiles, &OruDataMgr::HandleSynchProjectiles},
        {kMsgID_SynchVehicles, &OruDataMgr::HandleSynchVehicles},
        {kMsgID_SynchCombatModel, &OruDataMgr::HandleSynchCombatModel},
        {kMsgID_SynchCurrentMission, &OruDataMgr::HandleSynchCurrentMission},
        {kMsgID_SynchActorFileNames, &OruDataMgr::HandleSynchActorFileNames},
        {kMsgID_SynchGameTypes, &OruDataMgr::HandleSynchGameTypes},
        {kMsgID_SynchMissions, &OruDataMgr::HandleSynchMissions},
        {kMsgID_SynchMod, &OruDataMgr::HandleSynchMod},
        {kMsgID_SynchEnd, &OruDataMgr::HandleSynchEnd},
    };
    for (const Binding& binding : kBindings) {
        // The first nonzero result ends the loop and goes to the caller; handlers registered
        // before it are not taken back here.
        if (const int32_t result = RegisterHandler(binding.mId, this, binding.mHandler, 0); result != 0) {
            return result;
        }
    }
    return 0;
}

// Server side.

void OruDataMgr::HandleSynchData(KvGameMessage* message) {
    // Only this machine's network manager asks for the exchange; a peer that does is not heard.
    if (!IsAuthority() || !message || message->IsFromNetwork()) {
        KvLog("OruDataMgr::HandleSynchData - Possible cheat detected");
        return;
    }
    // Without a slot there is nobody to address, so nothing is sent, not even the begin message.
    const KvObject* slotParam = message->GetParam(0);
    if (!slotParam) {
        return;
    }
    const auto slot = static_cast<uint8_t>(slotParam->GetChar());
    // The begin message must go first and the end message last. The client empties its tables on
    // the first, and the handlers that need an exchange drop whatever arrives outside the two.
    SyncDeliverTo(KvGameMessage::Create(kMsgID_SynchBegin), slot);
    SendGuns(slot);
    SendHandHeldItems(slot);
    SendActors(slot);
    SendVehicles(slot);
    SendProjectiles(slot);
    SendCombatModel(slot);
    SendGameTypes(slot);
    SendMissions(slot);
    SendActorFileNames(slot);
    SendMods(slot);
    SendCurrentMission(slot);
    SyncDeliverTo(KvGameMessage::Create(kMsgID_ResetObjectives), slot);
    SyncDeliverTo(KvGameMessage::Create(kMsgID_SynchEnd), slot);
}

// Sends a table in id order, filling an envelope until the next record would pass the size limit
// or no parameter is free. With a limit of 100 and records of 60, 50 and 40, the first goes alone,
// since 60 + 50 is too much, and the other two share the second envelope, as 90 fits. An empty
// table sends nothing.
template <typename R, typename Id>
void OruDataMgr::SendTable(const OruRecordTable<R, Id>& table, uint16_t innerId, uint8_t slot) {
    if (table.GetCount() == 0) {
        return;
    }
    KvGameMessage* envelope = SyncStartEnvelope(innerId);
    uint64_t total = 0;
    for (int32_t i = 0; i < table.GetCount(); ++i) {
        R* record = table.Get(static_cast<Id>(i));
        const uint64_t size = record->GetStreamSize();
        // A record larger than the limit travels alone, after an envelope that may hold none.
        if (total + size > OruDataSyncState::kSizeLimit ||
            envelope->GetParamCount() >= KvGameMessage::kMaxParams) {
            // Delivery gives up the reference to the old envelope, so a new one has to replace it
            // before anything more is added.
            SyncDeliverTo(envelope, slot);
            envelope = SyncStartEnvelope(innerId);
            total = 0;
        }
        // The record is shared with the table, not copied.
        if (record->AddRef()) {
            envelope->AddParam(record);
        }
        total += size;
    }
    // The last envelope is still open when the loop ends; without this call its records would
    // never leave.
    SyncDeliverTo(envelope, slot);
}

void OruDataMgr::SendGuns(uint8_t slot) {
    SendTable(mGuns, kMsgID_SynchGuns, slot);
}

void OruDataMgr::SendHandHeldItems(uint8_t slot) {
    SendTable(mHandHeldItems, kMsgID_SynchHandHeldItems, slot);
}

void OruDataMgr::SendActors(uint8_t slot) {
    SendTable(mActors, kMsgID_SynchActors, slot);
}

void OruDataMgr::SendVehicles(uint8_t slot) {
    SendTable(mVehicles, kMsgID_SynchVehicles, slot);
}

void OruDataMgr::SendProjectiles(uint8_t slot) {
    SendTable(mProjectiles, kMsgID_SynchProjectiles, slot);
}

void OruDataMgr::SendGameTypes(uint8_t slot) {
    SendTable(mGameTypes, kMsgID_SynchGameTypes, slot);
}

void OruDataMgr::SendMissions(uint8_t slot) {
    SendTable(mMissions, kMsgID_SynchMissions, slot);
}

// The combat model and the current mission are members, not pooled records: each message gets a
// copy of its own, so that no message outliving the manager can hold a piece of it.
void OruDataMgr::SendCombatModel(uint8_t slot) {
    // Sent whatever its size, as a single record in an envelope of its own.
    KvGameMessage* envelope = SyncStartEnvelope(kMsgID_SynchCombatModel);
    envelope->AddParam(new CombatModelFile(mCombatModel));
    SyncDeliverTo(envelope, slot);
}

void OruDataMgr::SendCurrentMission(uint8_t slot) {
    // A mission above the limit is silently left out, and the rest of the exchange goes on without
    // it.
    if (mCurrentMission.GetStreamSize() > OruDataSyncState::kMaxCurrentMissionSize) {
        return;
    }
    KvGameMessage* envelope = SyncStartEnvelope(kMsgID_SynchCurrentMission);
    envelope->AddParam(new MissionFile(mCurrentMission));
    SyncDeliverTo(envelope, slot);
}

// The same copy and the same size limit as for a single slot, but addressed to a group of
// recipients. Clients take it outside an exchange too.
void OruDataMgr::SendCurrentMissionToClients() {
    if (mCurrentMission.GetStreamSize() > OruDataSyncState::kMaxCurrentMissionSize) {
        return;
    }
    KvGameMessage* envelope = SyncStartEnvelope(kMsgID_SynchCurrentMission);
    envelope->AddParam(new MissionFile(mCurrentMission));
    envelope->SetRecipientsMode3(1);
    SyncDeliver(envelope);
}

// Splits the names over messages as SendTable does with records, but as plain strings without an
// envelope, because no record class belongs to this message.
void OruDataMgr::SendActorFileNames(uint8_t slot) {
    const KvArray<KvFileName>& names = mActorFileNames;
    if (names.GetCount() == 0) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_SynchActorFileNames);
    uint64_t total = 0;
    for (const KvFileName& name : names) {
        // The size counted is the capacity of the name, not the length of its text.
        const uint64_t size = name.Capacity();
        if (total + size > OruDataSyncState::kSizeLimit ||
            message->GetParamCount() >= KvGameMessage::kMaxParams) {
            SyncDeliverTo(message, slot);
            message = KvGameMessage::Create(kMsgID_SynchActorFileNames);
            total = 0;
        }
        // A name without text goes out as an empty string, which the receiving handler then drops,
        // since an empty name is not a bare file name.
        message->AddStr(name.Chars() ? name.Chars() : "");
        total += size;
    }
    SyncDeliverTo(message, slot);
}

void OruDataMgr::SendMods(uint8_t slot) {
    const KvModsSystem* mods = GetModsSystem();
    if (!mods) {
        return;
    }
    // Mods up to the last permanent index are neither sent here nor switched by the client, so
    // both sides have to start just after it.
    for (int32_t i = mods->GetLastPermanentIndex() + 1; i < mods->GetModCount(); ++i) {
        if (!mods->IsModEnabled(i)) {
            continue;
        }
        // These strings own the text that the pointers below lead to, so they have to live until
        // the parameters have been added.
        const KvString folder = mods->GetModName(i, true);
        const KvString name = mods->GetModDisplayName(i);
        const KvString author = mods->GetModAuthor(i);
        const KvString support = mods->GetModSupport(i);
        KvGameMessage* message = KvGameMessage::Create(kMsgID_SynchMod);
        // The order of the parameters is fixed: folder, order, name, author, support. The receiver
        // reads them by position, 0 to 4.
        message->AddStr(folder.Chars() ? folder.Chars() : "");
        message->AddInt(mods->GetModOrder(i));
        message->AddStr(name.Chars() ? name.Chars() : "");
        message->AddStr(author.Chars() ? author.Chars() : "");
        message->AddStr(support.Chars() ? support.Chars() : "");
        SyncDeliverTo(message, slot);
    }
}

// Client side.

void OruDataMgr::HandleSynchEnvelope(KvGameMessage* message) {
    // No exchange needs to be open at this point, because actors and the current mission may also
    // come alone; the handler of the inner message makes the stricter test.
    if (!AcceptSynch(message, "HandleSynchEnvelope", false)) {
        return;
    }
    const KvObject* innerParam = message->GetParam(0);
    const KvObject* classParam = message->GetParam(1);
    if (!innerParam || !classParam || innerParam->GetClassId() != kClassId_KvUShort ||
        classParam->GetClassId() != kClassId_KvUShort) {
        KvLog("OruDataMgr::HandleSynchEnvelope - Dropped an envelope without its message and class ids");
        return;
    }
    const uint16_t innerId = innerParam->GetUShort();
    const uint16_t classId = OruSynchRecordClass(innerId);
    // The class follows from the message id and must match what the sender wrote. This also stops
    // an envelope from passing on a message that carries no records.
    if (classId == 0 || classParam->GetUShort() != classId) {
        KvLog("OruDataMgr::HandleSynchEnvelope - Dropped records of class ", classParam->GetUShort(),
              " for message ", innerId);
        return;
    }
    // The records go on as the message of their kind; its handler checks each of them.
    KvGameMessage* inner = KvGameMessage::Create(innerId);
    // The inner message keeps the sender and network mark of the envelope. Its handler tests the
    // sender again and would refuse the records without this.
    inner->SetSender(message->GetSender());
    inner->SetFromNetwork(message->IsFromNetwork());
    inner->SetRecipient(KvLocalPlayerSlot());
    // Skips the two ids: an envelope with five parameters hands on three records. Each needs a
    // reference of its own, as both messages hold it for a while.
    for (int32_t i = 2; i < message->GetParamCount(); ++i) {
        KvObject* record = message->GetParam(i);
        if (record->AddRef()) {
            inner->AddParam(record);
        }
    }
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(inner, 0);
    }
    inner->RemoveRef();
}

// Starts from nothing, so that no local record mixes with the server's. A second begin message
// during an exchange simply starts it over.
void OruDataMgr::HandleSynchBegin(KvGameMessage* message) {
    if (!AcceptSynch(message, "HandleSynchBegin", false)) {
        return;
    }
    mSync.mReceiving = true;
    mGuns.Clear();
    mHandHeldItems.Clear();
    ClearActors();
    mVehicles.Clear();
    mProjectiles.Clear();
    mGameTypes.Clear();
    mMissions.Clear();
    mCombatModel.Reset();
    mActorFileNames.SetSize(0);
    if (KvModsSystem* mods = GetModsSystem()) {
        // Every mod that can be switched is turned off here; the mod messages then turn on just
        // those the server names.
        for (int32_t i = mods->GetLastPermanentIndex() + 1; i < mods->GetModCount(); ++i) {
            mods->DisableMod(i);
        }
    }
    mSync.mMissingMods.SetSize(0);
}

// Shared by the handlers whose tables need no more than adopting. The expected class comes from
// the message id, and a bad record is skipped without stopping the others.
template <typename R, typename Id>
void OruDataMgr::MergeRecords(OruRecordTable<R, Id>& table, KvGameMessage* message, const char* handler) {
    const uint16_t classId = OruSynchRecordClass(message->GetId());
    for (int32_t i = 0; i < message->GetParamCount(); ++i) {
        R* record = SyncRecordOf<R>(message->GetParam(i), classId, handler);
        // Kept whole: nothing but this table holds it once the message is gone.
        if (record && record->AddRef()) {
            table.Adopt(record);
        }
    }
}

void OruDataMgr::HandleSynchGuns(KvGameMessage* message) {
    if (AcceptSynch(message, "HandleSynchGuns", true)) {
        MergeRecords(mGuns, message, "HandleSynchGuns");
    }
}

void OruDataMgr::HandleSynchHandHeldItems(KvGameMessage* message) {
    if (AcceptSynch(message, "HandleSynchHandHeldItems", true)) {
        MergeRecords(mHandHeldItems, message, "HandleSynchHandHeldItems");
    }
}

void OruDataMgr::HandleSynchVehicles(KvGameMessage* message) {
    if (AcceptSynch(message, "HandleSynchVehicles", true)) {
        MergeRecords(mVehicles, message, "HandleSynchVehicles");
    }
}

void OruDataMgr::HandleSynchProjectiles(KvGameMessage* message) {
    if (AcceptSynch(message, "HandleSynchProjectiles", true)) {
        MergeRecords(mProjectiles, message, "HandleSynchProjectiles");
    }
}

void OruDataMgr::HandleSynchGameTypes(KvGameMessage* message) {
    if (AcceptSynch(message, "HandleSynchGameTypes", true)) {
        MergeRecords(mGameTypes, message, "HandleSynchGameTypes");
    }
}

void OruDataMgr::HandleSynchMissions(KvGameMessage* message) {
    if (AcceptSynch(message, "HandleSynchMissions", true)) {
        MergeRecords(mMissions, message, "HandleSynchMissions");
    }
}

// Also outside an exchange: the server sends each actor it loads on demand.
void OruDataMgr::HandleSynchActors(KvGameMessage* message) {
    if (!AcceptSynch(message, "HandleSynchActors", false)) {
        return;
    }
    for (int32_t i = 0; i < message->GetParamCount(); ++i) {
        ActorFile* record =
            SyncRecordOf<ActorFile>(message->GetParam(i), kClassId_ActorFile, "HandleSynchActors");
        if (!record) {
            continue;
        }
        // Looked up by name, because an actor that the server sends again may already be in the
        // table and be referred to by its id.
        const uint16_t known = mActors.GetId(record->mFileName);
        if (known != kNoId) {
            // Overwritten in place: the id and the platoon stay.
            *mActors.Get(known) = *record;
            continue;
        }
        if (!record->AddRef() || !mActors.Adopt(record)) {
            continue;
        }
        // A newly adopted record stands at the end of the table, so its id is the count less one:
        // the first actor gets id 0.
        const auto id = static_cast<uint16_t>(mActors.GetCount() - 1);
        for (int32_t p = 0; p < OruDataSyncState::kPlatoonCount; ++p) {
            // Here the platoon comes from the file name: one starting with "mp_plt3" matches at p
            // = 2 and joins platoon 3. An actor with none of the prefixes stays in the table but
            // in no platoon list.
            if (record->mFileName.StartsWith(kSyncPlatoonPrefixes[p])) {
                AddPlatoonActor(p + 1, id);
                break;
            }
        }
    }
}

void OruDataMgr::HandleSynchCombatModel(KvGameMessage* message) {
    if (!AcceptSynch(message, "HandleSynchCombatModel", true)) {
        return;
    }
    if (const auto* record = SyncRecordOf<CombatModelFile>(message->GetParam(0), kClassId_CombatModelFile,
                                                           "HandleSynchCombatModel")) {
        // Copied into the member, so the message's record can go away with the message.
        mCombatModel = *record;
    }
}

// Also outside an exchange: the server sends each mission it selects.
void OruDataMgr::HandleSynchCurrentMission(KvGameMessage* message) {
    if (!AcceptSynch(message, "HandleSynchCurrentMission", false)) {
        return;
    }
    if (const auto* record = SyncRecordOf<MissionFile>(message->GetParam(0), kClassId_MissionFile,
                                                       "HandleSynchCurrentMission")) {
        mCurrentMission = *record;
        // Message 382 rebuilds them from the new mission.
        mObjectiveDefinitions.clear();
    }
}

// Appends to the list, since the names may arrive spread over several messages; the begin message
// is what empties it.
void OruDataMgr::HandleSynchActorFileNames(KvGameMessage* message) {
    if (!AcceptSynch(message, "HandleSynchActorFileNames", true)) {
        return;
    }
    for (int32_t i = 0; i < message->GetParamCount(); ++i) {
        const char* name = SyncText(message->GetParam(i));
        if (!OruIsBareFileName(name)) {
            KvLog("OruDataMgr::HandleSynchActorFileNames - Dropped a name that is not a bare file name");
            continue;
        }
        mActorFileNames.Add(KvFileName(name));
    }
}

// Enables a mod the server uses, or notes it as missing, which the end message later acts on. A
// message with a missing or wrongly typed parameter changes nothing.
void OruDataMgr::HandleSynchMod(KvGameMessage* message) {
    if (!AcceptSynch(message, "HandleSynchMod", true)) {
        return;
    }
    const char* folder = SyncText(message->GetParam(0));
    const KvObject* orderParam = message->GetParam(1);
    const char* name = SyncText(message->GetParam(2));
    const char* author = SyncText(message->GetParam(3));
    const char* support = SyncText(message->GetParam(4));
    if (!folder || !orderParam || orderParam->GetClassId() != kClassId_KvInt || !name || !author ||
        !support) {
        return;
    }
    // Built before the checks because two different branches below may have to add it.
    MissingMod missing{KvString(name), KvString(author), KvString(support)};
    const size_t prefixLength = std::strlen(KvModsSystem::kModPrefix);
    // A mod lives in a folder of its own under "mods"; a server naming any other place names a mod
    // this machine cannot have.
    if (std::strncmp(folder, KvModsSystem::kModPrefix, prefixLength) != 0 ||
        !OruIsBareFileName(folder + prefixLength)) {
        KvLog("OruDataMgr::HandleSynchMod - Refused a mod folder that is not a bare name under \\mods\\");
        mSync.mMissingMods.Add(missing);
        return;
    }
    KvModsSystem* mods = GetModsSystem();
    // Without a mods system the index is -1, so the mod counts as missing, and the branch below
    // can use the pointer without a test.
    const int32_t index = mods ? mods->FindMod(KvString(folder)) : -1;
    if (index < 0) {
        mSync.mMissingMods.Add(missing);
    } else if (index > mods->GetLastPermanentIndex()) {
        mods->EnableMod(index);
        mods->SetModOrder(index, orderParam->GetInt());
    }
}

// Closes the exchange for good or bad; both flags are set before the missing mods are looked at.
void OruDataMgr::HandleSynchEnd(KvGameMessage* message) {
    if (!AcceptSynch(message, "HandleSynchEnd", false)) {
        return;
    }
    mSync.mReceiving = false;
    mSync.mSynchronised = true;
    KvModsSystem* mods = GetModsSystem();
    if (mSync.mMissingMods.GetCount() > 0) {
        if (mods) {
            // The begin message turned the mods off, so the local settings are read again before
            // the player leaves.
            mods->LoadModsSettings(nullptr);
        }
        // The network manager turns this into this player leaving the game.
        KvGameMessage* leave = KvGameMessage::Create(kMsgID_MapMismatch);
        leave->AddParam(KvChar::CreateWith(KvLocalPlayerSlot()));
        leave->SetRecipient(KvLocalPlayerSlot());
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->Post(leave, 0);
        }
        leave->RemoveRef();
        return;
    }
    if (mods) {
        // The order values came one by one with the mod messages, so sorting has to wait until the
        // last of them. The reloads below follow it in order to work with the final mod order.
        mods->SortByOrder();
    }
    if (KvFileData* files = GetFileData()) {
        files->ResetFound();
    }
    gIOruUIMgr->ReloadStringTables();
    // Kit restrictions are not part of the exchange, so each client reads them from its own files.
    ReloadKitRestrictions();
    gIOruSoundMgr->StopMusic(false);
    gIOruSoundMgr->ResetMission(true);
    LoadSoundVolumes();
    gIOruSoundMgr->ResetSampleCount();
    gIOruSoundMgr->PlayMenuMusic();
}

// Multiplayer actors.

void OruDataMgr::AddPlatoonActor(int32_t platoon, uint16_t id) {
    // The platoon must be from 1 to kPlatoonCount; it is not checked here.
    KvArray<uint16_t>& list = mSync.mPlatoonLists[platoon];
    int32_t& count = mSync.mPlatoonCounts[platoon - 1];
    if (count >= list.GetCount()) {
        const int32_t oldSize = list.GetCount();
        // Grows by one step: a full list of 10 with a step of 5 becomes 15, and entries 10 to 14
        // are zeroed. If it cannot grow, the actor stays in the table but is not listed.
        if (!list.SetSize(oldSize + list.GetGrowthStep())) {
            return;
        }
        for (int32_t i = oldSize; i < list.GetCount(); ++i) {
            list[i] = 0;
        }
    }
    list[count++] = id;
}

// The lists hold ids into the actor table, so they have to be emptied together with it. They keep
// their size; zeroing the counts is what makes them empty.
void OruDataMgr::ClearActors() {
    mActors.Clear();
    for (KvArray<uint16_t>& list : mSync.mPlatoonLists) {
        for (uint16_t& entry : list) {
            entry = 0;
        }
    }
    for (int32_t& count : mSync.mPlatoonCounts) {
        count = 0;
    }
}

// A file is listed under a platoon only when its name is new. If the same name lies in the folders
// of platoons 1 and 2, it is read both times but stays in platoon 1 alone.
void OruDataMgr::LoadPlatoonActorFiles(const KvArray<KvFileName>& files, int32_t platoon) {
    for (const KvFileName& file : files) {
        const KvString name = file.GetFileName();
        if (!name.IsAllocated()) {
            continue;
        }
        // A name some platoon or an earlier load brought in keeps its place.
        const bool known = mActors.GetId(name) != kNoId;
        if (mActors.LoadFound(file, "OruDataMgr: Could not load Actor file ") && !known) {
            AddPlatoonActor(platoon, mActors.GetId(name));
        }
    }
}

// Here the folder decides the platoon, while a client goes by the name prefix. The two agree only
// for files that carry the prefix of their folder.
void OruDataMgr::LoadMPActorFiles() {
    const KvModsSystem* mods = GetModsSystem();
    if (!mods) {
        return;
    }
    for (int32_t p = 0; p < OruDataSyncState::kPlatoonCount; ++p) {
        KvArray<KvFileName> files(10);
        mods->ListFiles(files, KvFileName(kSyncPlatoonFolders[p]), KvString("atr"));
        LoadPlatoonActorFiles(files, p + 1);
    }
}

// Empties the whole actor table, so ids taken before this call no longer hold.
void OruDataMgr::ReloadMPActors() {
    ClearActors();
    LoadMPActorFiles();
}

// Reload.

void OruDataMgr::ReloadGuns() {
    // As in the reloads below, clearing first drops records whose files are no longer found. Ids
    // kept from before must not be used afterwards.
    mGuns.Clear();
    LoadGuns();
}

void OruDataMgr::ReloadHandHeldItems() {
    mHandHeldItems.Clear();
    LoadHandHeldItems();
}

void OruDataMgr::ReloadProjectiles() {
    mProjectiles.Clear();
    LoadProjectiles();
}

void OruDataMgr::ReloadVehicles() {
    mVehicles.Clear();
    LoadVehicles();
}

void OruDataMgr::ReloadGameTypes() {
    mGameTypes.Clear();
    LoadGameTypes();
}

void OruDataMgr::ReloadMissions() {
    mMissions.Clear();
    LoadMissions();
}

void OruDataMgr::ReloadKitRestrictions() {
    mKitRestrictions.Clear();
    LoadKitRestrictions();
}

void OruDataMgr::ReloadCombatModel() {
    // A single member rather than a table, so it is reset before the file is read over it.
    mCombatModel.Reset();
    LoadCombatModel();
}

void OruDataMgr::ReloadData() {
    // Every file is looked for through every source again: within one load each folder is listed
    // once and each missing file searched for once, as at start-up.
    const KvFileLoadScope load;
    if (KvModsSystem* mods = GetModsSystem()) {
        // The mod settings come before the loads, since they decide which mods' files those loads
        // will find.
        mods->LoadModsSettings(nullptr);
    }
    ReloadMPActors();
    gIOruUIMgr->ReleaseScreenGraphics();
    gIOruUIMgr->ReloadStringTables();
    ReloadGuns();
    ReloadHandHeldItems();
    ReloadProjectiles();
    ReloadVehicles();
    ReloadCombatModel();
    ReloadGameTypes();
    ReloadMissions();
    ReloadKitRestrictions();
    // The simulation is reset only after the tables are filled again, so it starts over with the
    // new records.
    if (gKvSimulationMgr) {
        gKvSimulationMgr->Reset(0);
    }
    gIOruSoundMgr->StopMusic(false);
    gIOruSoundMgr->ResetMission(true);
    LoadSoundVolumes();
    gIOruSoundMgr->ResetSampleCount();
    ReloadActorFileNames();
    ReloadCampaignStates();
    // No mission is chosen any more, so it keeps no name either.
    mCurrentMission.Reset();
    mCurrentMission.mFileName = KvFileName();
}
