// The object manager's section of a saved game, read into a fresh manager (with its message
// manager) whose factory knows the simulation's own object classes: the plain controller (59)
// and the vehicle id that makes one (67), and the soldier (57), whose actor "rifleman_woodland.atr" has
// two models and who stands in a walled room 10 x 10, the breakable scenery (72), the door
// (76), the glass pane (78), the mounted gun (83), the manipulatable object (173), the pop-up
// target (81), the bird (166), the spotlight (86), the placed charge (85), whose item is
// "sensor.itm" (Type 1), the projectile (61), whose records are "frag.prj" (Type 0) and
// "grenade_he40.prj" (Type 2), and the air (70) and ground (71) vehicles of "helo_transport.vcl"
// and "truck_cargo.vcl". A section
// that reads is written, read into another fresh manager and written again, and the two must
// match. Against the input it is not symmetric: loaded objects are owned by slot 0 and the
// highest id is kept even when its object is not in the section.
#include <memory>

#include "data/files/actor_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/projectile_file.h"
#include "data/files/vehicle_file.h"
#include "foundation/files/data_source.h"
#include "foundation/files/file_data.h"
#include "foundation/files/file_exception.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_values.h"
#include "objects/human/sim_human.h"
#include "objects/scenery/sim_bird.h"
#include "objects/scenery/sim_door.h"
#include "objects/scenery/sim_dynamic.h"
#include "objects/scenery/sim_explosive.h"
#include "objects/scenery/sim_glass.h"
#include "objects/scenery/sim_manipulatable_object.h"
#include "objects/scenery/sim_spotlight.h"
#include "objects/scenery/sim_target.h"
#include "objects/vehicles/sim_air_vehicle.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "objects/weapons/sim_gun.h"
#include "objects/weapons/sim_projectile.h"
#include "simulation/oru_sim_controller.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

// The one actor the soldiers of a section are made of.
class FzActorData final : public OruDefaultDataMgr {
public:
    ActorFile* GetActorByName(const KvString& name) override {
        return KvFileName(name).GetFileName() == KvString("rifleman_woodland.atr") ? &mActor : nullptr;
    }
    ProjectileFile* GetProjectileByName(const KvString& name) const override {
        for (ProjectileFile* record : {&mFrag, &mGrenade}) {
            if (KvFileName(name).GetFileName() == KvString(record->mFileName)) {
                return record;
            }
        }
        return nullptr;
    }
    VehicleFile* GetVehicleByName(const KvString& name) const override {
        for (VehicleFile* record : {&mTruck, &mHelo}) {
            if (name == KvString(record->mFileName)) {
                return record;
            }
        }
        return nullptr;
    }
    HandHeldItemFile* GetHandHeldItemByName(const KvString& name) const override {
        return KvFileName(name).GetFileName() == KvString(mSensor.mFileName) ? &mSensor : nullptr;
    }
    ActorFile mActor;
    mutable VehicleFile mTruck;
    mutable VehicleFile mHelo;
    mutable HandHeldItemFile mSensor;
    mutable ProjectileFile mFrag;
    mutable ProjectileFile mGrenade;
};

// Every model asked for is there.
class FzModels final : public IKvDataSource, public IKvDataSources {
public:
    bool IsEnabled() const override { return true; }
    bool FindFile(KvFileName&) override { return true; }
    void MapDataPath(KvString& out, const KvString& path) const override { out = path; }
    int32_t GetSourceCount() const override { return 1; }
    IKvDataSource* GetSource(int32_t index) const override {
        return index == 0 ? const_cast<FzModels*>(this) : nullptr;
    }
    int32_t GetCurrentSourceIndex() const override { return 0; }
};

struct FzSoldierWorld {
    FzSoldierWorld() : mScene(TsBoxRoomScene(), true) {
        gKvClock = &mClock;
        mClock.Reset();
        mFiles.SetDataSources(&mModels);
        mData.mActor.mFileName = KvFileName("rifleman_woodland.atr");
        mData.mActor.mModelNames.Add(KvString("soldier.kvm"));
        mData.mActor.mModelNames.Add(KvString("soldier_lod2.kvm"));
        mData.mFrag.mFileName = KvFileName("frag.prj");
        mData.mFrag.mWeight = 0.4f;
        mData.mGrenade.mFileName = KvFileName("grenade_he40.prj");
        mData.mGrenade.mType = 2;
        mData.mGrenade.mWeight = 0.23f;
        mData.mGrenade.mDetonateOnImpact = 1;
        mData.mTruck.mFileName = KvFileName("truck_cargo.vcl");
        mData.mTruck.mType = 1;
        mData.mHelo.mFileName = KvFileName("helo_transport.vcl");
        mData.mHelo.mType = 5;
        mData.mSensor.mFileName = KvFileName("sensor.itm");
        mData.mSensor.mSimModelFileName = KvFileName("sensor_sim.kvm");
        mData.mSensor.mType = 1;
        gIOruDataMgr = &mData;
    }
    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    KvFileData mFiles;
    FzModels mModels;
    FzActorData mData;
    TsBuiltScene mScene;
};

FzSoldierWorld& SoldierWorld() {
    static FzSoldierWorld world;
    return world;
}

// A fresh message manager and object manager for one read; both globals are theirs meanwhile.
struct FzManagers {
    FzManagers() {
        gKvGameMessageMgr = &mMessages;
        mMessages.Initialize();
        mObjects = std::make_unique<KvGameObjectMgr>();
        mObjects->Initialize();
    }
    ~FzManagers() {
        mObjects.reset();
        gKvGameMessageMgr = nullptr;
    }
    // False when the section is refused.
    bool Read(const uint8_t* data, size_t size) {
        KvBinaryReader in(data, size, "fuzz.sav");
        try {
            mObjects->Read(in);
        } catch (const KvFileException&) {
            return false;
        }
        return in.Ok();
    }

    KvGameMessageMgr mMessages;
    std::unique_ptr<KvGameObjectMgr> mObjects;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    SoldierWorld();
    FzObjectFactory factory;
    factory.Register(kClassId_SimHuman, &SimHuman::CreateObject);
    factory.Register(kClassId_OruSimController, &OruSimController::CreateObject);
    factory.Register(67, &OruSimController::CreateObject);
    factory.Register(kClassId_SimDynamic, &SimDynamic::CreateObject);
    factory.Register(kClassId_SimDoor, &SimDoor::CreateObject);
    factory.Register(kClassId_SimGlass, &SimGlass::CreateObject);
    factory.Register(kClassId_SimGun, &SimGun::CreateObject);
    factory.Register(kClassId_SimManipulatableObject, &SimManipulatableObject::CreateObject);
    factory.Register(kClassId_SimProjectile, &SimProjectile::CreateObject);
    factory.Register(kClassId_SimAirVehicle, &SimAirVehicle::CreateObject);
    factory.Register(kClassId_SimGroundVehicle, &SimGroundVehicle::CreateObject);
    factory.Register(kClassId_SimTarget, &SimTarget::CreateObject);
    factory.Register(kClassId_SimBird, &SimBird::CreateObject);
    factory.Register(kClassId_SimSpotlight, &SimSpotlight::CreateObject);
    factory.Register(kClassId_SimExplosive, &SimExplosive::CreateObject);
    {
        FzManagers first;
        if (first.Read(data, size)) {
            KvBinaryWriter out;
            first.mObjects->Write(out);
            FzManagers second;
            FzCheck(second.Read(out.Data(), out.Size()), "a written section reads back");
            KvBinaryWriter outAgain;
            second.mObjects->Write(outAgain);
            FzCheck(outAgain.Bytes() == out.Bytes(), "a section writes back to the same bytes");
        }
    }
    return 0;
}
