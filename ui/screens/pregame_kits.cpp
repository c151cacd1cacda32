// The pregame's soldier page: the soldier the player will be, chosen within what the lobby's kit
// restriction lists for his platoon, and the kit he carries, shown by name, ammunition and
// picture and held by the turning figure behind the page. The choice lives in the options and
// travels to the server only when the mission starts; the server's assignment comes back into it.
#include <string>

#include "data/files/actor_file.h"
#include "data/files/inventory.h"
#include "data/files/kit_restriction.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/options.h"
#include "render/objects/geometry_object.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "ui/framework/text_component.h"
#include "ui/managers/ui_human.h"
#include "ui/screens/kit_items.h"
#include "ui/screens/mp_pregame.h"

namespace {

// Turns two indices, one for the soldier and one for his kit, into names, texts, pictures and a
// model, with the lobby's kit restriction as the table both point into. TakeStoredChoice copies
// the indices from the options; stepping and the server's assignments change them and write them
// back. GetChosenActor brings both inside the current list, so ShowSoldier, ShowKit and
// HandleSendSelection run it before they use a name. The list follows the local player's platoon
// and may differ from one call to the next, so it is looked up afresh each time.
constexpr uint8_t kKitsServerGroup = 1;
constexpr uint16_t kKitsKitRequest = 255;
constexpr uint16_t kKitsActorRequest = 257;
constexpr int32_t kKitsFirstList = 1;
constexpr int32_t kKitsLastList = 4;

OruOptions* KitsOptions() {
    return gIOruStateMgr->GetOruOptions();
}

// A listed name as the server compares it: the file's name and extension, lower-cased.
KvString KitsBareName(const KvString& listed) {
    // Any folder in the restriction's entry is dropped: "\kits\K2.KIT" becomes "k2.kit".
    KvString name = KvFileName(listed).GetFileName();
    if (name.IsAllocated()) {
        name.MakeLower();
    }
    return name;
}

// Parameter 0 is the local slot and parameter 1 the name, the same layout KitsAssignment reads
// from the server's messages. The reference from Create is released at the end whether or not a
// manager was there to post the message.
void KitsPostToServer(uint16_t id, const KvString& text) {
    KvGameMessage* request = KvGameMessage::Create(id);
    request->AddParam(KvChar::CreateWith(KvLocalPlayerSlot()));
    request->AddStr(text.Chars() ? text.Chars() : "");
    request->SetRecipientsMode2(kKitsServerGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(request, 0);
    }
    request->RemoveRef();
}

// The slot and the file name of an assignment; false for anything else.
bool KitsAssignment(const KvGameMessage* message, int8_t* slot, KvString* name) {
    const KvObject* who = message ? message->GetParam(0) : nullptr;
    const KvObject* what = message ? message->GetParam(1) : nullptr;
    // Both parameters are checked before either output is written, so after a refusal the caller's
    // slot and name still hold what they held before.
    if (!who || who->GetTypedClassId() != kClassId_KvChar || !what || !what->GetStr()) {
        return false;
    }
    *slot = who->GetChar();
    *name = KvString(what->GetStr());
    return true;
}

// Steps a choice of `count` entries by one, wrapping at both ends.
int32_t KitsWrap(int32_t index, int32_t step, int32_t count) {
    // An empty list gives 0; without this test a step to the left would return count - 1, which is
    // -1.
    if (count <= 0) {
        return 0;
    }
    const int32_t next = index + step;
    // With three entries, 2 + 1 = 3 wraps to 0 and 0 - 1 = -1 wraps to 2. An index already far
    // past the end, such as 9 stepped to 8, also lands on 0.
    return next < 0 ? count - 1 : (next >= count ? 0 : next);
}

} // namespace

int32_t MPPCPregame::GetSoldierListIndex() const {
    const OruPlayerInfo* own = gIOruStateMgr->GetOruPlayerInfo();
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    // The platoon number is checked here because it indexes mPlatoonCompany below. A player
    // without a position gets the first list.
    if (!own || !info || !own->mAssigned || own->mPlatoon < 1 || own->mPlatoon > kPlatoons) {
        return kKitsFirstList;
    }
    // The type comes from the server: a closed platoon or anything else names no list.
    const int32_t type = info->mPlatoonCompany[own->mPlatoon];
    return type >= kKitsFirstList && type <= kKitsLastList ? type : kKitsFirstList;
}

// Only the lower end is corrected here, since the length of the list is not consulted. A stored 7
// stays 7 until GetChosenActor compares it with the restriction.
void MPPCPregame::TakeStoredChoice() {
    const OruOptions* options = KitsOptions();
    const int32_t stored[2] = {options ? options->mCharIndex : 0, options ? options->mKitIndex : 0};
    int32_t* fields[2] = {&mSoldierIndex, &mKitIndex};
    const char* const names[2] = {"soldier", "kit"};
    for (int32_t i = 0; i < 2; ++i) {
        // -1 stands for the first entry; anything below it is damage, read the same way.
        if (stored[i] < -1) {
            KvLog("MPPCPregame::SetVisible - stored ", names[i], " index ", stored[i], " read as the first");
        }
        *fields[i] = stored[i] < 0 ? 0 : stored[i];
    }
}

KvString MPPCPregame::ChosenActorName() const {
    const KitRestrictionEntry* entry =
        mKitRestriction
            ? mKitRestriction->GetEntry(GetSoldierListIndex(), mSoldierIndex < 0 ? 0 : mSoldierIndex)
            : nullptr;
    return entry ? entry->mActorName : KvString("");
}

// An index outside the kits falls back to the first kit, while GetChosenActor moves one that is
// too high to the last. Callers that need the name to agree with mKitIndex must therefore run
// GetChosenActor first.
KvString MPPCPregame::ChosenKitName() const {
    const KitRestrictionEntry* entry =
        mKitRestriction
            ? mKitRestriction->GetEntry(GetSoldierListIndex(), mSoldierIndex < 0 ? 0 : mSoldierIndex)
            : nullptr;
    if (!entry || entry->mKits.GetCount() == 0) {
        return KvString("");
    }
    const bool inList = mKitIndex >= 0 && mKitIndex < entry->mKits.GetCount();
    return entry->mKits[inList ? mKitIndex : 0];
}

// Besides finding the actor, this corrects mSoldierIndex and mKitIndex and copies each correction
// to the options, so it is also called for that effect alone. The result is null without a
// restriction, without an entry, or when the data manager does not know the actor as one of this
// list.
const ActorFile* MPPCPregame::GetChosenActor() {
    if (!mKitRestriction) {
        return nullptr;
    }
    OruOptions* options = KitsOptions();
    const int32_t list = GetSoldierListIndex();
    // The soldier is settled before the kit, because the number of kits depends on the entry he
    // selects. A choice of soldier 7 and kit 9, in a list whose first soldier has three kits,
    // becomes soldier 0 and kit 2.
    if (mSoldierIndex >= mKitRestriction->GetPlatoonCount(list)) {
        mSoldierIndex = 0;
        if (options) {
            options->mCharIndex = 0;
        }
    }
    const KitRestrictionEntry* entry = mKitRestriction->GetEntry(list, mSoldierIndex < 0 ? 0 : mSoldierIndex);
    const int32_t kits = entry ? entry->mKits.GetCount() : 0;
    if (mKitIndex >= kits) {
        mKitIndex = kits > 0 ? kits - 1 : 0;
        if (options) {
            options->mKitIndex = mKitIndex;
        }
    }
    if (!entry) {
        return nullptr;
    }
    const uint16_t id = gIOruDataMgr->GetActorId(KitsBareName(entry->mActorName));
    if (id == IOruDataMgr::kNoId || !gIOruDataMgr->IsPlatoonActor(list, id)) {
        return nullptr;
    }
    return gIOruDataMgr->GetActor(id);
}

// The model takes the actor before ShowKit puts the item in its hand, and the aim is updated after
// both. With no actor found, the model keeps the one it had.
void MPPCPregame::ShowSoldier() {
    const ActorFile* actor = GetChosenActor();
    if (mSoldierModel && actor) {
        mSoldierModel->Initialize(actor);
    }
    ShowKit();
    if (mSoldierModel) {
        mSoldierModel->UpdateBoneAim();
    }
}

void MPPCPregame::ClearKitView() {
    for (KvComponent* picture : {mKitWeapon1, mKitWeapon2}) {
        if (picture) {
            picture->SetVisible(false);
        }
    }
    for (int32_t i = 0; i < kKitItemsShown; ++i) {
        SetControlText(mItemNames[i], KvWString());
        SetControlText(mItemAmmo[i], KvWString());
    }
}

void MPPCPregame::ShowKit() {
    // Without the lobby's restriction the page keeps what it showed.
    if (!mKitRestriction) {
        return;
    }
    // This call must come before ChosenKitName, as it may move mKitIndex; read earlier, the name
    // could belong to the first kit while the label below gives the last.
    const ActorFile* actor = GetChosenActor();
    const KvString kitName = ChosenKitName();
    // Every slot the kit leaves empty, or holds beyond what it can show, is shown empty.
    ClearKitView();
    Inventory kit;
    if (!kitName.IsEmpty() && UILoadKit(kit, KitsBareName(kitName))) {
        for (int32_t i = 0; i < kit.GetSlotCount() && i < kKitItemsShown; ++i) {
            const auto slot = static_cast<int8_t>(i);
            UIKitItem item;
            // A slot skipped here stays blank because ClearKitView has already emptied it.
            if (!kit.GetItem(slot) || !UIKitItemOf(kit, slot, item)) {
                continue;
            }
            if (KvComponent* picture = i == 0 ? mKitWeapon1 : (i == 1 ? mKitWeapon2 : nullptr)) {
                picture->SetTexture(UIKitPictureName(item).Chars(), true);
                picture->SetVisible(true);
            }
            SetControlText(mItemNames[i], UIKeyText(*item.mNameToken));
            SetControlText(mItemAmmo[i], UIKitCountText(kit, slot));
            if (i == 0 && mSoldierModel) {
                // StepKit comes here without passing through ShowSoldier, so the model may not
                // have its actor yet. If none can be found either, nothing is attached.
                if (!mSoldierModel->IsInitialized() && actor) {
                    mSoldierModel->Initialize(actor);
                }
                if (mSoldierModel->IsInitialized()) {
                    mSoldierModel->AttachHandItem(mSoldierModel->LoadPartModel(*item.mModel),
                                                  item.mThrown ? 1 : 0);
                }
            }
        }
    }
    if (actor) {
        SetControlText(mSoldierName, UIActorDisplayName(actor));
    }
    KvWString label;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(label, kKitLabel);
    }
    // The index counts from 0 and the label from 1, so kit index 2 reads as 3.
    SetControlText(mKitNumber, label + KvWString(std::to_string(mKitIndex + 1).c_str()));
}

// The kit index is kept when the soldier changes; ShowSoldier lowers it only if the new soldier
// has fewer kits. Going from kit 2 of three to a soldier with one kit gives kit 0.
void MPPCPregame::StepSoldier(int32_t step) {
    if (mKitRestriction) {
        mSoldierIndex = KitsWrap(mSoldierIndex < 0 ? 0 : mSoldierIndex, step,
                                 mKitRestriction->GetPlatoonCount(GetSoldierListIndex()));
    }
    if (OruOptions* options = KitsOptions()) {
        options->mCharIndex = mSoldierIndex;
    }
    ShowSoldier();
}

// Only the kit is redrawn, as the soldier stays the same. A missing entry counts as zero kits,
// which KitsWrap turns into index 0.
void MPPCPregame::StepKit(int32_t step) {
    if (!mKitRestriction) {
        return;
    }
    const KitRestrictionEntry* entry =
        mKitRestriction->GetEntry(GetSoldierListIndex(), mSoldierIndex < 0 ? 0 : mSoldierIndex);
    mKitIndex = KitsWrap(mKitIndex < 0 ? 0 : mKitIndex, step, entry ? entry->mKits.GetCount() : 0);
    if (OruOptions* options = KitsOptions()) {
        options->mKitIndex = mKitIndex;
    }
    ShowKit();
}

void MPPCPregame::PreviousSoldier() {
    StepSoldier(-1);
}

void MPPCPregame::NextSoldier() {
    StepSoldier(1);
}

void MPPCPregame::PreviousKit() {
    StepKit(-1);
}

void MPPCPregame::NextKit() {
    StepKit(1);
}

void MPPCPregame::HandleSendSelection(KvGameMessage*) {
    const OruPlayerInfo* own = gIOruStateMgr->GetOruPlayerInfo();
    if (!mKitRestriction || !gIOruDataMgr->IsSelectionSyncEnabled() || (own && own->mObserver)) {
        return;
    }
    // The choice as it is shown: clamped to the lists the lobby allows now.
    GetChosenActor();
    const KvString actor = ChosenActorName();
    if (actor.IsEmpty()) {
        return;
    }
    // The soldier goes first and his kit second; when no soldier's name is found, the return above
    // holds back both.
    KitsPostToServer(kKitsActorRequest, KitsBareName(actor));
    KitsPostToServer(kKitsKitRequest, KitsBareName(ChosenKitName()));
}

void MPPCPregame::HandleActorAssigned(KvGameMessage* message) {
    int8_t slot = -1;
    KvString actor;
    if (!KitsAssignment(message, &slot, &actor) || slot != KvLocalPlayerSlot() || !mKitRestriction) {
        return;
    }
    // The list comes from the actor's name rather than from the local player's platoon, so the
    // lookup does not depend on his platoon record being up to date.
    const int32_t list = KitRestriction::GetPlatoonOf(actor);
    const int32_t position = mKitRestriction->FindActorPosition(list, actor);
    mSoldierIndex = position < 0 ? 0 : position;
    if (OruOptions* options = KitsOptions()) {
        options->mCharIndex = mSoldierIndex;
    }
}

void MPPCPregame::HandleKitAssigned(KvGameMessage* message) {
    int8_t slot = -1;
    KvString kit;
    if (!KitsAssignment(message, &slot, &kit) || slot != KvLocalPlayerSlot() || !mKitRestriction ||
        mSoldierIndex < 0) {
        return;
    }
    // The kit is looked up among those of the current mSoldierIndex, so the soldier's assignment
    // has to be handled before the kit's.
    const KitRestrictionEntry* entry = mKitRestriction->GetEntry(GetSoldierListIndex(), mSoldierIndex);
    // Starting from 0 makes the first kit the answer when no name matches or there is no entry.
    mKitIndex = 0;
    for (int32_t i = 0; entry && i < entry->mKits.GetCount(); ++i) {
        if (entry->mKits[i].EqualsString(kit)) {
            mKitIndex = i;
            break;
        }
    }
    if (OruOptions* options = KitsOptions()) {
        options->mKitIndex = mKitIndex;
    }
}
