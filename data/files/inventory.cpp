/*
 * Keeps a kit as a row of slots, each empty or owning one reference to a kit item, together with a
 * texture name. Callers fill slots through SetItem or the add methods built on it, and the getters
 * look items up through GetItem, which only lends a pointer. Loading XML clears the old items
 * first and fills the slots in place. Reading the binary form builds the new slots aside and puts
 * them in at the end, so a damaged stream changes nothing.
 */
#include "data/files/inventory.h"

#include <istream>

#include "data/files/kit_firearm.h"
#include "data/files/xml_data_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_document.h"
#include "foundation/xml/xml_tag.h"
#include "framework/objects/object_factory.h"

namespace {

// Used for log text. With no file data object, or a path without characters, it gives an empty
// text instead of null.
const char* InventoryPath(int32_t fileId) {
    KvFileData* files = GetFileData();
    const char* path = files ? files->GetPath(fileId).Chars() : nullptr;
    return path ? path : "";
}

// Limits what a stream can have the factory create: ReadEntry asks this before it creates
// anything.
bool InventoryIsKitEntryClass(uint16_t classId) {
    return classId == kClassId_KitItem || classId == kClassId_KitFirearm ||
           classId == kClassId_KitThrownItem || classId == kClassId_KitHandHeldItem;
}

// Must return the names that ReadKit looks for, or a saved kit would lose items on loading. An
// entry that is neither a firearm nor a thrown item is saved as HandHeldItem.
const char* InventoryElementName(const KitItem& item) {
    if (item.IsFirearm()) {
        return "Firearm";
    }
    return item.IsThrownItem() ? "ThrownItem" : "HandHeldItem";
}

} // namespace

// Items are counted by reference, so a slot gives up its share with RemoveRef and does not delete
// the item, which others may still hold.
void Inventory::KitItemRelease::operator()(KitItem* item) const {
    if (item) {
        item->RemoveRef();
    }
}

Inventory::Inventory() {
    mSlots.resize(kKitSlotCount);
}

Inventory::~Inventory() = default;

void Inventory::ClearItems() {
    for (KitItemPtr& slot : mSlots) {
        slot.reset();
    }
}

float Inventory::GetTotalWeight() const {
    float weight = 0.0f;
    for (const KitItemPtr& slot : mSlots) {
        if (slot) {
            weight += slot->GetWeight();
        }
    }
    return weight;
}

// The slot keeps its reference. The pointer is good only while the item stays in the slot, unless
// the caller holds a reference of its own.
KitItem* Inventory::GetItem(int8_t slot) const {
    return HasSlot(slot) ? mSlots[static_cast<size_t>(slot)].get() : nullptr;
}

// Takes over the caller's reference in every case. Putting an item in a filled slot releases the
// one that was there, and a null item empties the slot.
void Inventory::SetItem(int8_t slot, KitItem* item) {
    // Owned before the slot is checked, so an item meant for a slot that does not exist is
    // released on return and not leaked.
    KitItemPtr owned(item);
    if (HasSlot(slot)) {
        mSlots[static_cast<size_t>(slot)] = std::move(owned);
    }
}

// Hands the slot's reference to the caller, who must drop it in the end; the slot is left empty.
KitItem* Inventory::TakeItem(int8_t slot) {
    return HasSlot(slot) ? mSlots[static_cast<size_t>(slot)].release() : nullptr;
}

void Inventory::DeleteItem(int8_t slot) {
    if (HasSlot(slot)) {
        mSlots[static_cast<size_t>(slot)].reset();
    }
}

void Inventory::AddFirearmById(int8_t slot, uint16_t gunId, uint16_t magazineCount) {
    auto* firearm = new KitFirearm();
    firearm->SetItemId(gunId);
    SetItem(slot, firearm);
    // SetItem has already released the firearm if the slot does not exist, so the old pointer must
    // not be used. Fetching it from the slot gives null in that case and the magazine count is
    // skipped.
    firearm = dynamic_cast<KitFirearm*>(GetItem(slot));
    if (firearm) {
        firearm->SetMagazineCount(magazineCount);
    }
}

void Inventory::AddFirearmByName(int8_t slot, const KvFileName& gunFile, uint16_t magazineCount) {
    auto* firearm = new KitFirearm();
    firearm->SetItemByName(gunFile);
    SetItem(slot, firearm);
    // Fetched again for the same reason as in AddFirearmById.
    firearm = dynamic_cast<KitFirearm*>(GetItem(slot));
    if (firearm) {
        firearm->SetMagazineCount(magazineCount);
    }
}

void Inventory::AddThrownItemById(int8_t slot, uint16_t projectileId, int32_t count) {
    auto* item = new KitThrownItem();
    item->SetItemId(projectileId);
    // Set before SetItem, because the item may be gone after that call if the slot does not exist.
    item->mCount = count;
    SetItem(slot, item);
}

void Inventory::AddThrownItemByName(int8_t slot, const KvFileName& projectileFile, int32_t count) {
    auto* item = new KitThrownItem();
    item->SetItemByName(projectileFile);
    item->mCount = count;
    SetItem(slot, item);
}

void Inventory::AddHandHeldItemById(int8_t slot, uint16_t itemId, int32_t count) {
    auto* item = new KitHandHeldItem();
    item->SetItemId(itemId);
    item->mCount = count;
    SetItem(slot, item);
}

void Inventory::AddHandHeldItemByName(int8_t slot, const KvFileName& itemFile, int32_t count) {
    auto* item = new KitHandHeldItem();
    item->SetItemByName(itemFile);
    item->mCount = count;
    SetItem(slot, item);
}

// An empty or nonexistent slot gives an empty text, so callers need not check the slot first.
KvString Inventory::GetItemNameToken(int8_t slot) const {
    const KitItem* item = GetItem(slot);
    return item ? item->GetNameToken() : KvString("");
}

// 0xFFFF stands for no item, so 0 can be a real id.
uint16_t Inventory::GetItemId(int8_t slot) const {
    const KitItem* item = GetItem(slot);
    return item ? item->GetItemId() : 0xFFFF;
}

bool Inventory::IsFirearm(int8_t slot) const {
    const KitItem* item = GetItem(slot);
    return item && item->IsFirearm();
}

bool Inventory::IsThrownItem(int8_t slot) const {
    const KitItem* item = GetItem(slot);
    return item && item->IsThrownItem();
}

bool Inventory::IsHandHeldItem(int8_t slot) const {
    const KitItem* item = GetItem(slot);
    return item && item->IsHandHeldItem();
}

uint16_t Inventory::GetMagazineCount(int8_t slot) const {
    const auto* firearm = dynamic_cast<const KitFirearm*>(GetItem(slot));
    return firearm ? firearm->GetMagazineCount() : 0;
}

void Inventory::SetMagazineCount(int8_t slot, uint16_t count) {
    if (auto* firearm = dynamic_cast<KitFirearm*>(GetItem(slot))) {
        firearm->SetMagazineCount(count);
    }
}

// Returns -1 when the slot holds no firearm, unlike GetMagazineCount, which returns 0.
int32_t Inventory::GetMagazineCapacity(int8_t slot) const {
    const auto* firearm = dynamic_cast<const KitFirearm*>(GetItem(slot));
    return firearm ? firearm->GetMagazineCapacity() : -1;
}

// Returns 0 both for a stack whose count is 0 and for a slot that holds no stack.
int32_t Inventory::GetCount(int8_t slot) const {
    const auto* stack = dynamic_cast<const KitStackItem*>(GetItem(slot));
    return stack ? stack->mCount : 0;
}

void Inventory::SetCount(int8_t slot, int32_t count) {
    if (auto* stack = dynamic_cast<KitStackItem*>(GetItem(slot))) {
        stack->mCount = count;
    }
}

int32_t Inventory::CountLoadedMagazines(int8_t slot) const {
    const auto* firearm = dynamic_cast<const KitFirearm*>(GetItem(slot));
    return firearm ? firearm->CountLoadedMagazines() : -1;
}

// The meaning depends on the item: a firearm gives the rounds in its current magazine, a thrown
// item its count, and a hand-held item its count if its type is not 0. Anything else gives -1,
// including an empty slot, since a dynamic_cast of null is null.
int32_t Inventory::GetRounds(int8_t slot) const {
    const KitItem* item = GetItem(slot);
    if (const auto* firearm = dynamic_cast<const KitFirearm*>(item)) {
        return firearm->GetRounds(firearm->GetCurrentMagazine());
    }
    if (const auto* thrown = dynamic_cast<const KitThrownItem*>(item)) {
        return thrown->mCount;
    }
    if (const auto* held = dynamic_cast<const KitHandHeldItem*>(item)) {
        return held->GetItemType() != 0 ? held->mCount : -1;
    }
    return -1;
}

bool Inventory::Load(int32_t fileId) {
    KvFileData* files = GetFileData();
    std::istream* in = files ? files->OpenInputText(fileId) : nullptr;
    if (!in || in->fail()) {
        KvLog("Inventory: Could not open file ", InventoryPath(fileId));
        return false;
    }
    KvXMLDocument document;
    const bool parsed = document.Load(*in);
    // The document has been parsed, so the stream is no longer needed. Closing it before the
    // result is checked covers a failed parse as well.
    files->CloseKeptForLoad(fileId);
    if (!parsed) {
        KvLog("Inventory: ", document.GetErrorText());
        return false;
    }
    const KvXMLTag* root = document.GetRootIfNamed("KitFile");
    if (!root) {
        KvLog("Inventory: Invalid XML root node");
        return false;
    }
    return ReadKit(*root);
}

// Replaces the items with those under the root; the texture changes only if the kit names one. On
// a bad slot number it stops and returns false, with the old items gone and those read before it
// in place. Unknown elements, such as the VersionNumber that Save writes, are passed over.
bool Inventory::ReadKit(const KvXMLTag& root) {
    ClearItems();
    for (const KvXMLTag* child = root.mFirstChild; child; child = child->mNextSibling) {
        const KvString& name = child->mName;
        if (name.EqualsChars("KitTexture")) {
            mKitTexture = KvFileName(child->mValue.mText);
            continue;
        }
        const char* kind = nullptr;
        KitItem* item = nullptr;
        if (name.EqualsChars("Firearm")) {
            kind = "Firearm";
        } else if (name.EqualsChars("ThrownItem")) {
            kind = "Thrown Item";
        } else if (name.EqualsChars("HandHeldItem")) {
            kind = "Handheld Item";
        } else {
            continue;
        }
        const KvString* slotText = child->FindAttribute("SlotNumber");
        // A missing attribute becomes -1 and so fails the same range check as a bad number.
        const int32_t slot = slotText ? XMLDataInt(*slotText) : -1;
        // Checked while the number is still 32 bits wide. After the cast to int8_t below, 300
        // would turn into 44 and could pass for a real slot. No item has been created yet, so
        // returning here leaves nothing to release.
        if (slot < 0 || slot >= kKitSlotCount) {
            KvLog("Inventory: ", kind, " has slot number of ", slot, " which is out of range");
            return false;
        }
        if (name.EqualsChars("Firearm")) {
            item = new KitFirearm();
        } else if (name.EqualsChars("ThrownItem")) {
            item = new KitThrownItem();
        } else {
            item = new KitHandHeldItem();
        }
        item->ReadXML(*child);
        // If two elements name the same slot, the later one wins and the earlier item is released.
        SetItem(static_cast<int8_t>(slot), item);
    }
    return true;
}

bool Inventory::Save(int32_t fileId) const {
    KvXMLDocument document("KitFile");
    KvXMLTag& root = *document.GetRoot();
    XMLDataAddText(root, "VersionNumber", XMLDataFormatF(1.0f));
    XMLDataAddText(root, "KitTexture", mKitTexture);
    // Empty slots get no element. The SlotNumber attribute, not the order of the elements, puts
    // each item back in its place.
    for (size_t slot = 0; slot < mSlots.size(); ++slot) {
        if (const KitItem* item = mSlots[slot].get()) {
            KvXMLTag* element = XMLDataAddElement(root, InventoryElementName(*item));
            element->AddAttribute("SlotNumber", XMLDataFormatU(static_cast<uint32_t>(slot)).Chars());
            item->WriteXML(*element);
        }
    }
    return XMLDataWriteDocument(fileId, document, "Inventory: ");
}

void Inventory::Write(KvBinaryWriter& out) const {
    WriteKvString(out, mKitTexture);
    out.WriteU8(static_cast<uint8_t>(mSlots.size()));
    // Every slot is written, with class id 0 for an empty one, because the reader takes the slot
    // number from the position alone.
    for (const KitItemPtr& slot : mSlots) {
        if (slot) {
            out.WriteU16(slot->GetClassId());
            slot->Write(out);
        } else {
            out.WriteU16(0);
        }
    }
}

// Null means either an empty slot or a failure, and the caller tells them apart by the state of
// the stream. The logged flag is set when a line has already been written here, so that Read does
// not report the same damage twice.
Inventory::KitItemPtr Inventory::ReadEntry(KvBinaryReader& in, int32_t slot, bool& logged) {
    // Taken before the class id is read, so that the log line points at the id itself.
    const size_t offset = in.Position();
    const uint16_t classId = in.ReadU16();
    if (!in.Ok() || classId == 0) {
        return nullptr;
    }
    KvObject* object =
        InventoryIsKitEntryClass(classId) && gKvObjectFactory ? gKvObjectFactory->Create(classId) : nullptr;
    auto* item = dynamic_cast<KitItem*>(object);
    // Catches a class that was turned away, a missing factory, an object that is no kit item, and
    // one whose class differs from the id in the stream.
    if (!item || item->GetClassId() != classId) {
        KvLog("Inventory: ", in.Source(), " carries an object of class ", classId, " for slot ", slot,
              " at offset ", offset, "; only kit entries belong there");
        logged = true;
        // The failed cast may have left item null while an object was created, so the reference is
        // dropped through object.
        if (object) {
            object->RemoveRef();
        }
        in.SetFailed();
        return nullptr;
    }
    KitItemPtr entry(item);
    entry->Read(in);
    // The entry is one arm of a conditional here, so it is not moved on its own as a plain return
    // would move it. If its own read failed, it is released.
    return in.Ok() ? std::move(entry) : nullptr;
}

void Inventory::Read(KvBinaryReader& in) {
    KvFileName texture;
    ReadKvString(in, texture);
    const uint8_t count = in.ReadU8();
    // Each slot takes at least its class id.
    if (!in.CheckCount(count, 2, 0xFF)) {
        in.ReportDamage("inventory");
        return;
    }
    std::vector<KitItemPtr> slots(count);
    bool logged = false;
    for (int32_t slot = 0; slot < count && in.Ok(); ++slot) {
        slots[static_cast<size_t>(slot)] = ReadEntry(in, slot, logged);
    }
    if (!in.Ok()) {
        // ReadEntry may have failed with a line of its own; a stream that just ran out still needs
        // this report.
        if (!logged) {
            in.ReportDamage("inventory");
        }
        return;
    }
    // Reached only after every entry was read. The old items are released here, and the stream's
    // count becomes the number of slots, which need not be kKitSlotCount.
    mKitTexture = texture;
    mSlots = std::move(slots);
}
