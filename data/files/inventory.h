#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/files/kit_item.h"
#include "foundation/files/file_name.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvXMLTag;

// What one soldier or vehicle carries: numbered slots, each empty or holding one kit entry, and
// a kit texture. Kit files (".kit", root "KitFile") fill it; the binary form carries it in saves.
// The inventory owns its entries. A slot outside the slot array reads as empty and takes nothing.
class Inventory {
public:
    static constexpr int32_t kKitSlotCount = 5;
    static constexpr int8_t kNoSlot = -1;

    Inventory();
    Inventory(const Inventory&) = delete;
    Inventory& operator=(const Inventory&) = delete;
    ~Inventory();

    // Kit texture, slot count (u8), then each slot as its entry's class id and body, or class id
    // 0 when empty. Only kit entry classes are taken; anything else fails the read with a log
    // line and leaves the inventory as it was.
    void Read(KvBinaryReader& in);
    void Write(KvBinaryWriter& out) const;
    // The kit file registered under the id. Unlike a data file it is not reset first: a file
    // that does not open or parse leaves the entries as they were.
    bool Load(int32_t fileId);
    bool Save(int32_t fileId) const;

    void ClearItems();
    float GetTotalWeight() const;
    int32_t GetSlotCount() const { return static_cast<int32_t>(mSlots.size()); }
    KitItem* GetItem(int8_t slot) const;

    void AddFirearmById(int8_t slot, uint16_t gunId, uint16_t magazineCount);
    void AddFirearmByName(int8_t slot, const KvFileName& gunFile, uint16_t magazineCount);
    void AddThrownItemById(int8_t slot, uint16_t projectileId, int32_t count);
    void AddThrownItemByName(int8_t slot, const KvFileName& projectileFile, int32_t count);
    void AddHandHeldItemById(int8_t slot, uint16_t itemId, int32_t count);
    void AddHandHeldItemByName(int8_t slot, const KvFileName& itemFile, int32_t count);
    // Takes the entry; the slot's old entry is deleted (and so is the given one when the slot
    // does not exist).
    void SetItem(int8_t slot, KitItem* item);
    // Hands the entry to the caller and empties the slot.
    KitItem* TakeItem(int8_t slot);
    void DeleteItem(int8_t slot);

    // Empty for an empty slot.
    KvString GetItemNameToken(int8_t slot) const;
    // 0xFFFF for an empty slot.
    uint16_t GetItemId(int8_t slot) const;
    bool IsFirearm(int8_t slot) const;
    bool IsThrownItem(int8_t slot) const;
    bool IsHandHeldItem(int8_t slot) const;
    // The firearm operations answer 0 (or -1 where stated) for any other entry.
    uint16_t GetMagazineCount(int8_t slot) const;
    void SetMagazineCount(int8_t slot, uint16_t count);
    // -1 for anything but a firearm.
    int32_t GetMagazineCapacity(int8_t slot) const;
    // The count of a thrown or hand-held stack; 0 otherwise.
    int32_t GetCount(int8_t slot) const;
    void SetCount(int8_t slot, int32_t count);
    void SetKitTexture(const KvFileName& texture) { mKitTexture = texture; }
    const KvFileName& GetKitTexture() const { return mKitTexture; }
    // -1 for anything but a firearm.
    int32_t CountLoadedMagazines(int8_t slot) const;
    // Rounds in a firearm's current magazine, a thrown stack's count, a hand-held stack's count
    // when its item type is not 0; -1 otherwise.
    int32_t GetRounds(int8_t slot) const;

private:
    struct KitItemRelease {
        void operator()(KitItem* item) const;
    };
    using KitItemPtr = std::unique_ptr<KitItem, KitItemRelease>;

    bool HasSlot(int8_t slot) const { return slot >= 0 && slot < GetSlotCount(); }
    bool ReadKit(const KvXMLTag& root);
    // Null for an empty slot, and when the stream's object is not a kit entry (the reader is
    // failed then, and `logged` set once its line is written).
    static KitItemPtr ReadEntry(KvBinaryReader& in, int32_t slot, bool& logged);

    std::vector<KitItemPtr> mSlots;
    KvFileName mKitTexture;
};
