/*
 * Brings up the game object manager and the simulation data manager, using those already in the
 * globals or making its own, and adds both as children. Mission resets and the saved section are
 * passed on to the game object manager through its global, and are skipped while that is null. It
 * also answers a map check message by comparing the sender's value with its own and reporting a
 * difference.
 */
#include "framework/managers/simulation_mgr.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/memory_log.h"
#include "foundation/memory/typed_values.h"
#include "framework/managers/game_mgr.h"
#include "framework/managers/game_state_view.h"
#include "framework/managers/sim_data_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"

KvSimulationMgr* gKvSimulationMgr = nullptr;

namespace {

// Minor game states 2 and 3 are the networked games.
bool IsNetworkedGame() {
    // The minor state is bits 16 to 23, so 0x00020000 gives 2.
    const uint32_t minor = (KvCurrentGameState() >> 16) & 0xFF;
    return minor == 2 || minor == 3;
}

} // namespace

KvSimulationMgr::KvSimulationMgr() = default;

KvSimulationMgr::~KvSimulationMgr() {
    // A global is cleared only while it still points at the manager made here, which is about to
    // be freed with its owner; one set by other code is left alone.
    if (mOwnedGameObjectMgr && gKvGameObjectMgr == mOwnedGameObjectMgr.get()) {
        gKvGameObjectMgr = nullptr;
    }
    if (mOwnedSimDataMgr && gKvSimDataMgr == mOwnedSimDataMgr.get()) {
        gKvSimDataMgr = nullptr;
    }
}

int32_t KvSimulationMgr::Initialize() {
    if (int32_t code = KvManager::Initialize()) {
        SetInitialized(false);
        return code;
    }
    if (!gKvGameObjectMgr) {
        mOwnedGameObjectMgr = std::make_unique<KvGameObjectMgr>();
        gKvGameObjectMgr = mOwnedGameObjectMgr.get();
    }
    // Null when the global holds another implementation, so the calls below go through the global
    // and not through this pointer.
    mGameObjectMgr = dynamic_cast<KvGameObjectMgr*>(gKvGameObjectMgr);
    if (int32_t code = gKvGameObjectMgr->Initialize()) {
        KvLog("KvGameDataMgr::Initialize() : Could not initialize mGameObjectMgr: ", code);
        return code;
    }
    KvMemoryLog("KvSimulationMgr::Initialize: Game Object manager initialized");
    if (!gKvSimDataMgr) {
        mOwnedSimDataMgr = std::make_unique<KvSimDataMgr>();
        gKvSimDataMgr = mOwnedSimDataMgr.get();
    }
    mSimDataMgr = gKvSimDataMgr;
    if (int32_t code = mSimDataMgr->Initialize()) {
        KvLog("mSimDataMgr::Initialize() : Could not initialize mSimDataMgr: ", code);
        return code;
    }
    KvMemoryLog("KvSimulationMgr::Initialize: Sim data manager initialized");
    // A second initialisation must not make them children twice.
    if (GetChildCount() == 0) {
        AddChild(gKvGameObjectMgr->AsManager());
        AddChild(mSimDataMgr);
    }
    SetInitialized(true);
    return 0;
}

bool KvSimulationMgr::AreObjectsActive() const {
    return gKvGameObjectMgr && gKvGameObjectMgr->IsReplicating() != 0;
}

int32_t KvSimulationMgr::RegisterBaseHandlers() {
    // The base class's handlers come first, and its failure leaves the map check unregistered.
    if (int32_t code = KvManager::RegisterBaseHandlers()) {
        return code;
    }
    return RegisterHandler<KvSimulationMgr>(kMsgID_MapCheck, this, &KvSimulationMgr::HandleMapCheck, 0);
}

void KvSimulationMgr::HandleMapCheck(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvULong}, "KvSimulationMgr::HandleMapCheck")) {
        return;
    }
    // Outside a networked game, or when the values agree, there is nothing to report.
    if (!IsNetworkedGame() || message->GetParam(0)->GetULong() == GetMapCheckValue()) {
        return;
    }
    const int8_t sender = message->GetSender();
    // The slot must be valid before it is used as a recipient and sent as a parameter.
    if (!KvIsValidSlotParam(message, sender, "KvSimulationMgr::HandleMapCheck")) {
        return;
    }
    KvGameMessage* mismatch = KvGameMessage::Create(kMsgID_MapCheckFailed);
    mismatch->AddParam(KvShort::CreateWith(8));
    mismatch->SetRecipient(KvLocalPlayerSlot());
    mismatch->AddRecipient(sender);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, mismatch, 0);
    }
    // Gives up the reference that Create handed out, whether or not the message was posted.
    mismatch->RemoveRef();
    KvGameMessage* drop = KvGameMessage::Create(kMsgID_MapMismatch);
    drop->AddParam(KvChar::CreateWith(sender));
    KvPostToLocalPlayer(drop);
}

void KvSimulationMgr::ResetMission(bool quick) {
    KvMemoryLog("KvSimulationMgr::ResetMission: Started initializing");
    KvMemoryLog("KvSimulationMgr::InitMission: Finished initializing");
    if (!gKvGameObjectMgr) {
        return;
    }
    KvManager* objects = gKvGameObjectMgr->AsManager();
    if (quick) {
        objects->Reset(1);
    } else {
        objects->Terminate();
    }
}

void KvSimulationMgr::Read(KvBinaryReader& in) {
    // Without a manager the stream does not move, so a section written with one needs one again on
    // reading.
    if (gKvGameObjectMgr) {
        gKvGameObjectMgr->AsManager()->Read(in);
    }
}

void KvSimulationMgr::Write(KvBinaryWriter& out) const {
    if (gKvGameObjectMgr) {
        gKvGameObjectMgr->AsManager()->Write(out);
    }
}
