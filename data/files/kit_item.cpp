/*
 * Loads, saves and weighs the stacked kit entries, thrown and hand-held. In memory an entry knows
 * its record by index, but kit files and streams carry the record's file name, so each read looks
 * the index up again through the data manager. Setting or reading an id also fetches the record's
 * display model, which the entry holds until it is replaced or the entry is destroyed.
 */
#include "data/files/kit_item.h"

#include "data/files/hand_held_item_file.h"
#include "data/files/projectile_file.h"
#include "data/files/xml_data_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_tag.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"

namespace {

// The children a stack entry reads from its kit element.
template <typename Entry> void KitReadStack(Entry& entry, const KvXMLTag& element) {
    // The children may come in any order, and unknown ones such as VersionNumber are passed over.
    // If one is repeated, the last wins.
    for (const KvXMLTag* child = element.mFirstChild; child; child = child->mNextSibling) {
        const KvString& text = child->mValue.mText;
        if (child->mName.EqualsChars("ItemFileName")) {
            entry.SetItemByName(KvFileName(text));
        } else if (child->mName.EqualsChars("Count")) {
            entry.mCount = XMLDataInt(text);
            // A kit's count is also what a refill restores: a Count of 3 replaces both of the
            // constructor's numbers.
            entry.mInitialCount = entry.mCount;
        }
    }
}

// Only the current count goes into the element. Read back, it becomes the initial count as well.
void KitWriteStack(KvXMLTag& element, const KvString& recordName, int32_t count) {
    XMLDataAddText(element, "VersionNumber", XMLDataFormatF(1.0f));
    XMLDataAddText(element, "ItemFileName", recordName);
    XMLDataAddText(element, "Count", XMLDataFormatU(static_cast<uint32_t>(count)));
}

} // namespace

// Takes a pointer so that callers can pass null when the lookup found no record; a record whose
// name was never set gives the same empty text.
KvString KitRecordName(const KvFileName* recordFileName) {
    return recordFileName && recordFileName->IsAllocated() ? KvString(*recordFileName) : KvString("");
}

KitItem::~KitItem() {
    // The entry owns its model, which is why entries cannot be copied: two of them would release
    // the same one.
    gIOruDisplayMgr->ReleaseInventoryItemModel(mModel);
}

bool KitItem::LoadModel(const KvString& fileName, uint8_t flag) {
    // The old model goes back before the new one is requested, so an entry never holds two.
    gIOruDisplayMgr->ReleaseInventoryItemModel(mModel);
    mModel = gIOruDisplayMgr->LoadInventoryItemModel(fileName, flag, 0);
    return true;
}

void KitThrownItem::SetItemId(uint16_t id) {
    // The id is kept even when no record has it; the weight then reads as 0 and the name as empty.
    mItemId = id;
    if (const ProjectileFile* projectile = gIOruDataMgr->GetProjectile(id)) {
        LoadModel(projectile->mModelFileName, 0);
    }
}

void KitThrownItem::SetItemByName(const KvFileName& name) {
    SetItemId(gIOruDataMgr->FindProjectileIndex(name));
}

void KitThrownItem::ReadXML(const KvXMLTag& element) {
    KitReadStack(*this, element);
}

void KitThrownItem::WriteXML(KvXMLTag& element) const {
    const ProjectileFile* projectile = gIOruDataMgr->GetProjectile(mItemId);
    KitWriteStack(element, KitRecordName(projectile ? &projectile->mFileName : nullptr), mCount);
}

float KitThrownItem::GetWeight() const {
    const ProjectileFile* projectile = gIOruDataMgr->GetProjectile(mItemId);
    // The record's weight is for one item: six of 0.5 weigh 3.0.
    return projectile ? projectile->mWeight * static_cast<float>(mCount) : 0.0f;
}

KvString KitThrownItem::GetNameToken() const {
    const ProjectileFile* projectile = gIOruDataMgr->GetProjectile(mItemId);
    return projectile ? projectile->mNameToken : KvString("");
}

bool KitThrownItem::IsStunOnly() const {
    const ProjectileFile* projectile = gIOruDataMgr->GetProjectile(mItemId);
    return projectile && projectile->mExplosion.mStunOnly != 0;
}

void KitThrownItem::Write(KvBinaryWriter& out) const {
    const ProjectileFile* projectile = gIOruDataMgr->GetProjectile(mItemId);
    // The name lets the reader find the record in its own data, whatever index it has there.
    WriteKvString(out, KitRecordName(projectile ? &projectile->mFileName : nullptr));
    out.WriteI32(mCount);
    out.WriteI32(mInitialCount);
}

void KitThrownItem::Read(KvBinaryReader& in) {
    KvString name;
    ReadKvString(in, name);
    mItemId = gIOruDataMgr->FindProjectileIndex(KvFileName(name));
    // The two counts have the same type, so swapping them here or in Write would go unnoticed
    // until a refill restored the wrong number.
    mCount = in.ReadI32();
    mInitialCount = in.ReadI32();
    if (const ProjectileFile* projectile = gIOruDataMgr->GetProjectile(mItemId)) {
        LoadModel(projectile->mModelFileName, 0);
    }
}

// These ids index the hand-held records, not the projectiles, so the same number means another
// record in a thrown entry.
void KitHandHeldItem::SetItemId(uint16_t id) {
    mItemId = id;
    if (const HandHeldItemFile* item = gIOruDataMgr->GetHandHeldItem(id)) {
        LoadModel(item->mModelFileName, 0);
    }
}

void KitHandHeldItem::SetItemByName(const KvFileName& name) {
    SetItemId(gIOruDataMgr->FindHandHeldItemIndex(name));
}

void KitHandHeldItem::ReadXML(const KvXMLTag& element) {
    KitReadStack(*this, element);
}

void KitHandHeldItem::WriteXML(KvXMLTag& element) const {
    const HandHeldItemFile* item = gIOruDataMgr->GetHandHeldItem(mItemId);
    KitWriteStack(element, KitRecordName(item ? &item->mFileName : nullptr), mCount);
}

float KitHandHeldItem::GetWeight() const {
    const HandHeldItemFile* item = gIOruDataMgr->GetHandHeldItem(mItemId);
    return item ? item->mWeight * static_cast<float>(mCount) : 0.0f;
}

KvString KitHandHeldItem::GetNameToken() const {
    const HandHeldItemFile* item = gIOruDataMgr->GetHandHeldItem(mItemId);
    return item ? item->mNameToken : KvString("");
}

int32_t KitHandHeldItem::GetItemType() const {
    const HandHeldItemFile* item = gIOruDataMgr->GetHandHeldItem(mItemId);
    return item ? item->mType : -1;
}

void KitHandHeldItem::Write(KvBinaryWriter& out) const {
    const HandHeldItemFile* item = gIOruDataMgr->GetHandHeldItem(mItemId);
    WriteKvString(out, KitRecordName(item ? &item->mFileName : nullptr));
    out.WriteI32(mCount);
    // Unlike the kit element, the stream keeps both counts: a stack with 1 left of 3 still refills
    // to 3 after loading.
    out.WriteI32(mInitialCount);
}

void KitHandHeldItem::Read(KvBinaryReader& in) {
    KvString name;
    ReadKvString(in, name);
    // Assigned directly rather than through SetItemByName, so the model is fetched once, after the
    // counts have been read.
    mItemId = gIOruDataMgr->FindHandHeldItemIndex(KvFileName(name));
    mCount = in.ReadI32();
    mInitialCount = in.ReadI32();
    if (const HandHeldItemFile* item = gIOruDataMgr->GetHandHeldItem(mItemId)) {
        LoadModel(item->mModelFileName, 0);
    }
}
