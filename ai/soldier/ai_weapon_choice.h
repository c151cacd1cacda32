#pragma once

#include <cstddef>
#include <cstdint>

class AISoldier;
class KitFirearm;
class KvBinaryReader;
class KvBinaryWriter;

// The soldier's hands: once a frame it has his human hold what the behaviours want, on the right
// fire option and loaded, through the same slot, fire-option and reload keys a player presses.
// Behaviours set the mode and the rapid-fire wish and read whether he is ready.
class AIWeaponChoice {
public:
    // What the behaviours want in hand.
    enum Mode : int32_t {
        kNothing = 0,
        kFirearm = 1,
        kHeavyFirearm = 2,
        kGrenade = 3,
        kFlashbang = 4,
        kCharge = 5,
        kAntiArmour = 6,
    };
    static constexpr int32_t kSlots = 5;
    // The mode, then the four flags a byte each.
    static constexpr size_t kRecordSize = 8;

    explicit AIWeaponChoice(AISoldier* soldier) : mOwner(soldier) {}
    virtual ~AIWeaponChoice() = default;

    void Update();
    // The slot for the mode, or -1; a mode whose item is not carried falls back to kFirearm.
    int32_t ChooseSlot();
    // Each true when nothing had to be asked of the human this time.
    bool SelectWeapon();
    bool SelectFireOption();
    bool CheckReload();
    // Leading slots that hold an entry, to the first empty one.
    int32_t CountSlots() const;
    // Whether the weapon in hand fires fully automatic, for suppressive fire.
    bool IsSuppressor() const { return mHasFullAuto != 0; }

    virtual void Load(KvBinaryReader& in);
    virtual void Save(KvBinaryWriter& out) const;

    AISoldier* mOwner;
    int32_t mMode = kFirearm;
    uint8_t mReady = 0;
    uint8_t mPreferRapidFire = 1;
    uint8_t mHasFullAuto = 0;
    uint8_t mHasBurst = 0;

private:
    KitFirearm* HeldFirearm() const;
};
