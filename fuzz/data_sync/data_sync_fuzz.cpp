// What a client's data manager takes from the server during the exchange of tables: a network
// packet from the server's slot (recipient mask and message body, its records made by the class
// factory from the class ids they carry), handed to the handler of the message id the first byte
// chooses. With the top bit of that byte the exchange is open first (message 361). An envelope
// goes on as the message of its inner id. Whatever arrives, every table holds only records of
// its own class under bare names, and the actor file names are bare.
#include <cstdint>
#include <memory>

#include "data/data_mgr.h"
#include "data/data_sync.h"
#include "data/files/data_record_stream.h"
#include "data/mission/mission_file.h"
#include "foundation/streams/binary_reader.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr uint16_t kFzSyncIds[] = {
    kMsgID_SynchEnvelope,    kMsgID_SynchGuns,           kMsgID_SynchHandHeldItems,  kMsgID_SynchActors,
    kMsgID_SynchProjectiles, kMsgID_SynchVehicles,       kMsgID_SynchCombatModel,    kMsgID_SynchGameTypes,
    kMsgID_SynchMissions,    kMsgID_SynchCurrentMission, kMsgID_SynchActorFileNames, kMsgID_SynchMod,
    kMsgID_SynchEnd,         kMsgID_SynchBegin};

// A client in slot 3 of a game whose server is slot 0.
class FzSyncGroups final : public IKvRecipientGroups {
public:
    int8_t GetLocalPlayerSlot() const override { return 3; }
    int8_t GetGroupOwner(uint8_t) const override { return 0; }
    uint64_t GetGroupMask(uint8_t, uint8_t mode) const override { return mode == 2 ? 1u : 8u; }
    bool OwnsGroup(uint8_t) const override { return false; }
};

void FzSyncDispatch(OruDataMgr& data, KvGameMessage* message) {
    switch (message->GetId()) {
    case kMsgID_SynchEnvelope:
        data.HandleSynchEnvelope(message);
        break;
    case kMsgID_SynchGuns:
        data.HandleSynchGuns(message);
        break;
    case kMsgID_SynchHandHeldItems:
        data.HandleSynchHandHeldItems(message);
        break;
    case kMsgID_SynchActors:
        data.HandleSynchActors(message);
        break;
    case kMsgID_SynchProjectiles:
        data.HandleSynchProjectiles(message);
        break;
    case kMsgID_SynchVehicles:
        data.HandleSynchVehicles(message);
        break;
    case kMsgID_SynchCombatModel:
        data.HandleSynchCombatModel(message);
        break;
    case kMsgID_SynchGameTypes:
        data.HandleSynchGameTypes(message);
        break;
    case kMsgID_SynchMissions:
        data.HandleSynchMissions(message);
        break;
    case kMsgID_SynchCurrentMission:
        data.HandleSynchCurrentMission(message);
        break;
    case kMsgID_SynchActorFileNames:
        data.HandleSynchActorFileNames(message);
        break;
    case kMsgID_SynchMod:
        data.HandleSynchMod(message);
        break;
    case kMsgID_SynchEnd:
        data.HandleSynchEnd(message);
        break;
    case kMsgID_SynchBegin:
        data.HandleSynchBegin(message);
        break;
    default:
        break;
    }
}

// Hands what the data manager posts for itself straight back to it.
class FzSyncMessages final : public KvGameMessageMgr {
public:
    explicit FzSyncMessages(OruDataMgr& data) : mData(data) {}
    void Post(KvGameMessage* message, uint8_t) override {
        if (++mDepth < 4) {
            FzSyncDispatch(mData, message);
        }
        --mDepth;
    }

private:
    OruDataMgr& mData;
    int32_t mDepth = 0;
};

template <typename Get> void FzSyncCheckTable(int32_t count, uint16_t classId, Get get) {
    for (int32_t i = 0; i < count; ++i) {
        const XMLDataFile* record = get(static_cast<uint16_t>(i));
        FzCheck(record && record->GetClassId() == classId, "a table holds records of its own class only");
        FzCheck(!record->mFileName.IsAllocated() || OruIsBareFileName(record->mFileName.Chars()),
                "a record from a peer has a bare name");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    KvObjectFactory factory;
    factory.Initialize();
    RegisterDataFileCreators(factory);
    factory.Register(kClassId_MissionFile, &MissionFile::Create);
    KvObjectFactory* const oldFactory = gKvObjectFactory;
    gKvObjectFactory = &factory;
    FzSyncGroups groups;
    IKvRecipientGroups* const oldGroups = gKvRecipientGroups;
    gKvRecipientGroups = &groups;
    {
        auto manager = std::make_unique<OruDataMgr>();
        FzSyncMessages messages(*manager);
        KvGameMessageMgr* const oldMessages = gKvGameMessageMgr;
        gKvGameMessageMgr = &messages;
        if (data[0] & 0x80) {
            KvGameMessage* begin = KvGameMessage::Create(kMsgID_SynchBegin);
            begin->SetSender(0);
            manager->HandleSynchBegin(begin);
            begin->RemoveRef();
        }
        KvBinaryReader in(data + 1, size - 1, "fuzz peer");
        KvGameMessage* message = KvGameMessage::Alloc();
        if (message->ReadPacket(in, 0)) {
            message->SetId(kFzSyncIds[(data[0] & 0x7F) % (sizeof kFzSyncIds / sizeof kFzSyncIds[0])]);
            FzSyncDispatch(*manager, message);
        }
        message->RemoveRef();

        OruDataMgr& d = *manager;
        FzSyncCheckTable(d.GetGunCount(), kClassId_GunFile, [&](uint16_t i) { return d.GetGun(i); });
        FzSyncCheckTable(d.GetHandHeldItemCount(), kClassId_HandHeldItemFile,
                         [&](uint16_t i) { return d.GetHandHeldItem(i); });
        FzSyncCheckTable(d.GetActorCount(), kClassId_ActorFile, [&](uint16_t i) { return d.GetActor(i); });
        FzSyncCheckTable(d.GetProjectileCount(), kClassId_ProjectileFile,
                         [&](uint16_t i) { return d.GetProjectile(i); });
        FzSyncCheckTable(d.GetVehicleCount(), kClassId_VehicleFile,
                         [&](uint16_t i) { return d.GetVehicle(i); });
        FzSyncCheckTable(d.GetGameTypeCount(), kClassId_GameTypeFile,
                         [&](uint16_t i) { return d.GetGameType(i); });
        FzSyncCheckTable(d.GetMissionCount(), kClassId_MissionFile,
                         [&](uint16_t i) { return d.GetMission(i); });
        for (int32_t i = 0; i < d.GetActorFileNameCount(); ++i) {
            FzCheck(OruIsBareFileName(d.GetActorFileName(i)->Chars()),
                    "an actor file name from a peer is bare");
        }
        gKvGameMessageMgr = oldMessages;
    }
    gKvRecipientGroups = oldGroups;
    gKvObjectFactory = oldFactory;
    return 0;
}
