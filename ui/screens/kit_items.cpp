/*
 * Turns a kit's inventory slots and the data manager's records into the texts and names a menu
 * shows. UIKitItemOf picks the record that matches the kind of the slot's item, and the UIKitItem
 * it fills feeds UIKitPictureName, while its text keys can go through UIKeyText. The item holds
 * pointers into the records and copies nothing, so it must not outlive them.
 */
#include "ui/screens/kit_items.h"

#include <string>

#include "data/files/actor_file.h"
#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/inventory.h"
#include "data/files/projectile_file.h"
#include "foundation/files/file_data.h"
#include "foundation/files/file_name.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"

bool UILoadKit(Inventory& kit, const KvString& name) {
    KvFileData* files = GetFileData();
    return files && !name.IsEmpty() && kit.Load(files->Register(name));
}

bool UIKitItemOf(const Inventory& kit, int8_t slot, UIKitItem& item) {
    const uint16_t id = kit.GetItemId(slot);
    // When no kind matches or the record is missing, `item` is left as the caller passed it, so it
    // may be read only after a true result.
    if (kit.IsFirearm(slot)) {
        if (const GunFile* gun = gIOruDataMgr->GetGun(id)) {
            item = {&gun->mNameToken, &gun->mDescriptionToken, &gun->mModelFileName, &gun->mFileName, false};
            return true;
        }
    } else if (kit.IsHandHeldItem(slot)) {
        if (const HandHeldItemFile* held = gIOruDataMgr->GetHandHeldItem(id)) {
            item = {&held->mNameToken, &held->mDescriptionToken, &held->mModelFileName, &held->mFileName,
                    false};
            return true;
        }
    } else if (kit.IsThrownItem(slot)) {
        if (const ProjectileFile* thrown = gIOruDataMgr->GetProjectile(id)) {
            item = {&thrown->mNameToken, &thrown->mDescriptionToken, &thrown->mModelFileName,
                    &thrown->mFileName, true};
            return true;
        }
    }
    return false;
}

KvWString UIKitCountText(const Inventory& kit, int8_t slot) {
    std::string text;
    if (kit.IsFirearm(slot)) {
        const int32_t magazines = kit.GetMagazineCount(slot);
        const int32_t rounds = kit.GetRounds(slot);
        // Rounds are per magazine: 6 magazines of 30 give "180/6". A negative round count is taken
        // as 0, which gives "0/6".
        text = std::to_string(magazines * (rounds < 0 ? 0 : rounds)) + "/" + std::to_string(magazines);
    } else {
        text = std::to_string(kit.GetCount(slot));
    }
    return KvWString(text.c_str());
}

KvString UIKitPictureName(const UIKitItem& item) {
    return item.mFile ? item.mFile->GetBaseName() + ".kvb" : KvString("");
}

KvWString UIKeyText(const KvString& key) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        // A key without characters is looked up as "", so no null pointer reaches the tables.
        strings->FindKey(text, key.Chars() ? key.Chars() : "");
    }
    return text;
}

KvWString UIActorDisplayName(const ActorFile* actor) {
    if (!actor) {
        return KvWString();
    }
    const char* name = actor->mActorName.Chars() ? actor->mActorName.Chars() : "";
    // A name without the '@' is shown as it stands, with no lookup.
    return name[0] == '@' ? UIKeyText(actor->mActorName) : KvWString(name);
}
