#include "data/files/gun_file.h"
#include "data/files/kit_firearm.h"
#include "objects/human/sim_human.h"
#include "objects/weapons/sim_gun.h"

bool SimHuman::GetMannedGunCamera(KvVector3& point, bool& firing) {
    if (!mMannedGun) {
        return false;
    }
    point = mMannedGun->GetCameraPoint();
    firing = mMannedGun->IsFiring();
    return true;
}

// 3 automatic, 1 a burst of several rounds a pull, 0 single shots; 2 without a gun in hand.
int32_t SimHuman::GetFireModeKind() const {
    const KitFirearm* firearm = GetCurrentFirearm();
    const SelectiveOption* option = firearm ? firearm->GetFireOption(firearm->mCurrentFireOption) : nullptr;
    if (!option) {
        return 2;
    }
    if (option->mFullAuto) {
        return 3;
    }
    return option->mRoundsPerPull > 1 ? 1 : 0;
}
