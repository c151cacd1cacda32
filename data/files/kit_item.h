#pragma once

#include <cstdint>

#include "foundation/files/file_name.h"
#include "foundation/memory/object.h"
#include "foundation/strings/string.h"

class KvXMLTag;
class OruInventoryModel;

// Class ids of the kit entries, as saves and packets carry them.
inline constexpr uint16_t kClassId_KitItem = 64;
inline constexpr uint16_t kClassId_KitFirearm = 65;
inline constexpr uint16_t kClassId_KitThrownItem = 66;
inline constexpr uint16_t kClassId_KitHandHeldItem = 80;

// What one inventory slot holds. An entry keeps only the id of its data record and its own
// changing state; everything else is read from the record through the data manager on each call,
// and an id the data manager does not know reads as no record.
class KitItem : public KvObject {
public:
    KitItem() = default;
    KitItem(const KitItem&) = delete;
    KitItem& operator=(const KitItem&) = delete;
    // Gives the display model back.
    ~KitItem() override;
    static KvObject* Create() { return new KitItem(); }

    uint16_t GetClassId() const override { return kClassId_KitItem; }

    virtual bool IsFirearm() const { return false; }
    virtual bool IsThrownItem() const { return false; }
    virtual bool IsHandHeldItem() const { return false; }
    // The entry's own element of a kit file: its children.
    virtual void ReadXML(const KvXMLTag& element) { (void)element; }
    virtual void WriteXML(KvXMLTag& element) const { (void)element; }
    virtual void SetItemId(uint16_t id) { mItemId = id; }
    virtual void SetItemByName(const KvFileName& name) { (void)name; }
    virtual uint8_t GetZoomCount() const { return 1; }
    virtual float GetZoomLevel(uint8_t index) const {
        (void)index;
        return 1.0f;
    }
    virtual float GetMaxZoomLevel() const { return 1.0f; }
    virtual float GetWeight() const { return 0.0f; }
    virtual void Refill() {}
    // The record's name token; empty without a record.
    virtual KvString GetNameToken() const { return KvString(""); }

    uint16_t GetItemId() const { return mItemId; }
    OruInventoryModel* GetModel() const { return mModel; }
    // Swaps the display model for the one of the file; a model that does not load leaves none.
    bool LoadModel(const KvString& fileName, uint8_t flag);

protected:
    OruInventoryModel* mModel = nullptr;
    uint16_t mItemId = 0;
};

// A stack of items of one record: how many are left, and how many a refill brings back.
class KitStackItem : public KitItem {
public:
    void Refill() override { mCount = mInitialCount; }

    int32_t mCount;
    int32_t mInitialCount;

protected:
    explicit KitStackItem(int32_t count) : mCount(count), mInitialCount(count) {}
};

// A stack of thrown items (grenades and the like) of one projectile record.
class KitThrownItem : public KitStackItem {
public:
    KitThrownItem() : KitStackItem(6) {}
    static KvObject* Create() { return new KitThrownItem(); }

    uint16_t GetClassId() const override { return kClassId_KitThrownItem; }
    // The projectile's file name, then the count and the initial count.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    bool IsThrownItem() const override { return true; }
    void ReadXML(const KvXMLTag& element) override;
    void WriteXML(KvXMLTag& element) const override;
    void SetItemId(uint16_t id) override;
    void SetItemByName(const KvFileName& name) override;
    float GetWeight() const override;
    KvString GetNameToken() const override;
    bool IsStunOnly() const;
};

// A stack of hand-held items (charges, mines, lights) of one hand-held item record.
class KitHandHeldItem : public KitStackItem {
public:
    KitHandHeldItem() : KitStackItem(1) {}
    static KvObject* Create() { return new KitHandHeldItem(); }

    uint16_t GetClassId() const override { return kClassId_KitHandHeldItem; }
    // The item's file name, then the count and the initial count.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    bool IsHandHeldItem() const override { return true; }
    void ReadXML(const KvXMLTag& element) override;
    void WriteXML(KvXMLTag& element) const override;
    void SetItemId(uint16_t id) override;
    void SetItemByName(const KvFileName& name) override;
    float GetWeight() const override;
    KvString GetNameToken() const override;
    // -1 without a record.
    int32_t GetItemType() const;
};

// The file name a kit or a stream names a record by: the record's own, or empty without one.
KvString KitRecordName(const KvFileName* recordFileName);
