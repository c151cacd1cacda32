// The simulation manager's block of a saved game, read into a fresh, initialised manager (with
// its message manager and its own game object manager, whose factory knows the plain
// controller). A block that reads is written, read into another fresh manager and written
// again, and the two must match. Against the input it is not symmetric: there is no scene, so
// every marker comes back without a room, and awareness records of a repeated key may be
// written with another kind than they were read with.
#include <memory>

#include "foundation/files/file_exception.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/managers/sim_data_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"

namespace {

// Each set has its own message manager and game object manager, also while another set lives;
// the globals go back to the other set's when this one ends.
struct FzSimManagers {
    FzSimManagers() : mPreviousMessages(gKvGameMessageMgr), mPreviousObjects(gKvGameObjectMgr) {
        gKvGameMessageMgr = &mMessages;
        mMessages.Initialize();
        gKvSimDataMgr = &mSimData;
        gKvGameObjectMgr = nullptr;
        mSim = std::make_unique<OruSimulationMgr>();
        mSim->Initialize();
    }
    ~FzSimManagers() {
        mSim.reset();
        gKvGameObjectMgr = mPreviousObjects;
        gKvSimDataMgr = nullptr;
        gKvGameMessageMgr = mPreviousMessages;
    }
    // False when the block is refused.
    bool Read(const uint8_t* data, size_t size) {
        KvBinaryReader in(data, size, "fuzz.sav");
        try {
            mSim->Read(in);
        } catch (const KvFileException&) {
            return false;
        }
        return in.Ok();
    }

    KvGameMessageMgr* mPreviousMessages;
    IKvGameObjectMgr* mPreviousObjects;
    KvGameMessageMgr mMessages;
    KvSimDataMgr mSimData;
    std::unique_ptr<OruSimulationMgr> mSim;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    KvObjectFactory factory;
    factory.Initialize();
    factory.Register(kClassId_KvGameMessage, &KvGameMessage::CreateObject);
    factory.Register(kClassId_OruSimController, &OruSimController::CreateObject);
    gKvObjectFactory = &factory;
    {
        FzSimManagers first;
        if (first.Read(data, size)) {
            KvBinaryWriter out;
            first.mSim->Write(out);
            FzSimManagers second;
            FzCheck(second.Read(out.Data(), out.Size()), "a written block reads back");
            KvBinaryWriter outAgain;
            second.mSim->Write(outAgain);
            FzCheck(outAgain.Bytes() == out.Bytes(), "a block writes back to the same bytes");
        }
    }
    gKvObjectFactory = nullptr;
    return 0;
}
