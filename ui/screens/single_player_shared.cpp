/*
 * Fetches texts, finds mission records and sets controls for the single-player set-up screens, and
 * posts the message that locks a chosen mission. The functions keep no state of their own: they
 * work through the global managers or on the control they are given. Without the string tables a
 * text comes back empty, and a missing box or child is passed over.
 */
#include "ui/screens/single_player_shared.h"

#include "data/mission/mission_file.h"
#include "foundation/files/file_name.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "ui/controls/image_box.h"
#include "ui/framework/container.h"

namespace {

// The lock request of a mission, as the rules manager takes it.
constexpr uint16_t kSPLockMissionRequest = 384;
// The table number sits above the low 20 bits of a text id and the entry fills them: entry 26
// gives (38 << 20) | 26 = 39845914.
constexpr uint32_t kSPScreenTable = 38;

} // namespace

KvWString SPScreenText(uint32_t entry) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, (kSPScreenTable << 20) | entry);
    }
    return text;
}

KvWString SPScreenText(uint32_t entry, const KvWString& argument) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->FormatString(text, (kSPScreenTable << 20) | entry, argument.Units());
    }
    return text;
}

const MissionFile* SPMissionOfFile(const KvString& file) {
    if (!file.Chars() || file.Length() == 0) {
        return nullptr;
    }
    // The id stays signed until it is tested, since a negative one means no mission; cast first,
    // -1 would become 65535.
    const int16_t id = gIOruDataMgr->GetMissionId(KvFileName(file).GetFileName());
    return id < 0 ? nullptr : gIOruDataMgr->GetMission(static_cast<uint16_t>(id));
}

void SPShowMapShots(UIImageBox* box, const MissionFile* mission) {
    if (!box) {
        return;
    }
    if (mission && !mission->mMapShots.IsEmpty()) {
        box->SetImageFile(KvWString(mission->mMapShots.Chars()));
    } else {
        box->ClearImage();
    }
}

void SPEnableIn(KvContainer* box, const char* name, bool on) {
    if (KvComponent* child = box ? box->FindChildA(name) : nullptr) {
        child->SetState(KvComponent::kEnabled, on);
    }
}

void SPRequestMissionLock(const KvString& missionFile) {
    KvGameMessage* lock = KvGameMessage::Create(kSPLockMissionRequest);
    lock->AddStr(missionFile.Chars() ? missionFile.Chars() : "");
    lock->AddBool(false);
    lock->SetRecipientsMode0(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, lock, 0);
    }
    // Released whether or not there was a manager to post it.
    lock->RemoveRef();
}

int32_t SPRowValue(const KvComponent& row) {
    return static_cast<int32_t>(row.GetStyle());
}
