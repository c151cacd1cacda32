// The object manager's section of a saved game, read into a fresh manager (with its message
// manager) whose factory knows the simulation's own object classes: the plain controller (59)
// and the vehicle id that makes one (67). A section
// that reads is written, read into another fresh manager and written again, and the two must
// match. Against the input it is not symmetric: loaded objects are owned by slot 0 and the
// highest id is kept even when its object is not in the section.
#include <memory>

#include "foundation/files/file_exception.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/objects/game_object.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_values.h"
#include "objects/sim_door.h"
#include "objects/sim_dynamic.h"
#include "simulation/oru_sim_controller.h"

namespace {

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
    FzObjectFactory factory;
    factory.Register(kClassId_OruSimController, &OruSimController::CreateObject);
    factory.Register(67, &OruSimController::CreateObject);
    factory.Register(kClassId_SimDynamic, &SimDynamic::CreateObject);
    factory.Register(kClassId_SimDoor, &SimDoor::CreateObject);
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
