#pragma once

#include <cstdint>
#include <vector>

#include "data/files/kit_item.h"

class GunFile;
struct SelectiveOption;

// A firearm of one gun record with its magazines, its selective-fire setting and, for a launcher,
// its projectile. There is always one rounds entry per magazine.
class KitFirearm : public KitItem {
public:
    static constexpr uint16_t kNoProjectile = 0xFFFF;

    KitFirearm();
    static KvObject* Create() { return new KitFirearm(); }

    uint16_t GetClassId() const override { return kClassId_KitFirearm; }
    // A current magazine or selective option the entry does not have fails the read.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    bool IsFirearm() const override { return true; }
    void ReadXML(const KvXMLTag& element) override;
    void WriteXML(KvXMLTag& element) const override;
    void SetItemId(uint16_t id) override;
    void SetItemByName(const KvFileName& name) override;
    uint8_t GetZoomCount() const override;
    float GetZoomLevel(uint8_t index) const override;
    float GetMaxZoomLevel() const override;
    float GetWeight() const override;
    void Refill() override;
    KvString GetNameToken() const override;

    // Null without a gun record.
    const GunFile* GetGun() const;
    // 0 without a gun record.
    uint16_t GetMagazineCapacity() const;
    uint8_t GetFireOptionCount() const;
    // Null past the gun's options.
    const SelectiveOption* GetFireOption(uint8_t index) const;
    const SelectiveOption* GetCurrentFireOption() const;
    // -1 without a gun record.
    int32_t GetWeaponMotionType() const;
    bool IsSilenced() const;
    bool HasForwardGrip() const;

    uint16_t GetMagazineCount() const { return static_cast<uint16_t>(mMagazineRounds.size()); }
    uint16_t GetCurrentMagazine() const { return mCurrentMagazine; }
    // Zero past the last magazine.
    uint16_t GetRounds(uint16_t magazine) const;
    // All n magazines full; the first is current.
    void SetMagazineCount(uint16_t count);
    // The current magazine loses one round, if it has one.
    void UseRound();
    uint32_t CountRounds() const;
    // For a tube-fed gun (motion type 6) the rounds, else the magazines holding any.
    uint16_t CountLoadedMagazines() const;
    // Makes the magazine to change to current. Without magazines nothing changes.
    void ChooseNextMagazine();
    // A magazine the entry does not have changes nothing.
    void SwitchMagazine(uint16_t index, bool refill);
    void SetFireOption(uint8_t index) { mCurrentFireOption = index; }
    void NextFireOption();

    uint8_t mCurrentFireOption = 0;
    uint16_t mExtraAmmo = 0;
    uint8_t mGrenadeLauncher = 0;
    uint16_t mProjectileId = kNoProjectile;

private:
    void LoadGunModel();

    uint16_t mCurrentMagazine = 0;
    std::vector<uint16_t> mMagazineRounds;
};
