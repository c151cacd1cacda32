/*
 * Keeps the state of a carried gun: which gun it is, the rounds in each magazine, the selected
 * fire option and the extras. Fixed properties such as capacity, weight and zoom are not stored
 * but looked up in the data manager's gun record by item id on each call, with a neutral answer
 * when there is no record. The gun therefore has to be set before the magazines are filled, since
 * their rounds come from its capacity. XML keeps the number of magazines, while the binary form
 * also keeps each one's rounds.
 */
#include "data/files/kit_firearm.h"

#include <algorithm>

#include "data/files/gun_file.h"
#include "data/files/projectile_file.h"
#include "data/files/xml_data_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_tag.h"
#include "framework/interfaces/data_mgr_interface.h"

namespace {

// Tube-fed guns load round by round: their rounds count as magazines.
constexpr int32_t kMotionTypeTube = 6;

// Clamps before narrowing: -3 becomes 0 and 70000 becomes 65535, where a bare cast would wrap
// 70000 to 4464.
uint16_t KitClampU16(int32_t value) {
    return static_cast<uint16_t>(std::clamp(value, 0, 0xFFFF));
}

} // namespace

// A new firearm has three empty magazines until a count is set or read.
KitFirearm::KitFirearm() : mMagazineRounds(3, 0) {}

const GunFile* KitFirearm::GetGun() const {
    return gIOruDataMgr->GetGun(mItemId);
}

// A gun whose model file name ends in .pob gets no model loaded here.
void KitFirearm::LoadGunModel() {
    const GunFile* gun = GetGun();
    if (gun && !gun->mModelFileName.EndsWith(".pob")) {
        LoadModel(gun->mModelFileName, 1);
    }
}

// The id is stored first because GetGun looks the record up by it. For motion types 4 and 5 the
// projectile is also taken from the gun record. Magazines are left alone, so a caller that wants
// them full for this gun calls SetMagazineCount afterwards.
void KitFirearm::SetItemId(uint16_t id) {
    mItemId = id;
    const GunFile* gun = GetGun();
    if (gun && (gun->mWeaponMotionType == 4 || gun->mWeaponMotionType == 5)) {
        mProjectileId = gIOruDataMgr->FindProjectileIndex(gun->mProjectileFileName);
    }
    LoadGunModel();
}

void KitFirearm::SetItemByName(const KvFileName& name) {
    SetItemId(gIOruDataMgr->FindGunIndex(name));
}

uint16_t KitFirearm::GetMagazineCapacity() const {
    const GunFile* gun = GetGun();
    return gun ? gun->mMagazineCapacity : 0;
}

uint8_t KitFirearm::GetFireOptionCount() const {
    const GunFile* gun = GetGun();
    return gun ? static_cast<uint8_t>(gun->mSelectiveOptions.GetCount()) : 0;
}

// The pointer leads into the shared gun record, so the caller must not delete it. Null means an
// unknown gun or an index past its options.
const SelectiveOption* KitFirearm::GetFireOption(uint8_t index) const {
    const GunFile* gun = GetGun();
    return gun && index < gun->mSelectiveOptions.GetCount() ? &gun->mSelectiveOptions[index] : nullptr;
}

const SelectiveOption* KitFirearm::GetCurrentFireOption() const {
    return GetFireOption(mCurrentFireOption);
}

int32_t KitFirearm::GetWeaponMotionType() const {
    const GunFile* gun = GetGun();
    return gun ? gun->mWeaponMotionType : -1;
}

bool KitFirearm::IsSilenced() const {
    const GunFile* gun = GetGun();
    return gun && gun->mSilenced != 0;
}

bool KitFirearm::HasForwardGrip() const {
    const GunFile* gun = GetGun();
    return gun && gun->mForwardGrip != 0;
}

KvString KitFirearm::GetNameToken() const {
    const GunFile* gun = GetGun();
    return gun ? gun->mNameToken : KvString("");
}

uint8_t KitFirearm::GetZoomCount() const {
    return GetWeaponMotionType() == 2 ? 3 : 2;
}

float KitFirearm::GetZoomLevel(uint8_t index) const {
    const GunFile* gun = GetGun();
    return gun && index < GunFile::kZoomLevelCount ? gun->mZoomLevels[index] : 1.0f;
}

// The last usable level: index 2 for motion type 2, index 1 for any other gun.
float KitFirearm::GetMaxZoomLevel() const {
    return GetZoomLevel(static_cast<uint8_t>(GetZoomCount() - 1));
}

float KitFirearm::GetWeight() const {
    const GunFile* gun = GetGun();
    if (!gun) {
        return 0.0f;
    }
    // Empty magazines weigh nothing here. A gun of 3.0 with four loaded magazines of 0.5 weighs
    // 5.0. For a tube-fed gun the factor is the number of rounds, so the magazine weight applies
    // per round.
    return gun->mWeight + gun->mMagazineWeight * static_cast<float>(CountLoadedMagazines());
}

uint16_t KitFirearm::GetRounds(uint16_t magazine) const {
    return magazine < mMagazineRounds.size() ? mMagazineRounds[magazine] : 0;
}

// Discards the old rounds and fills every new magazine to capacity. Without a gun record the
// capacity is 0 and the magazines come out empty. The current index returns to 0 because the old
// one could lie past the new end.
void KitFirearm::SetMagazineCount(uint16_t count) {
    mMagazineRounds.assign(count, GetMagazineCapacity());
    mCurrentMagazine = 0;
}

void KitFirearm::Refill() {
    std::fill(mMagazineRounds.begin(), mMagazineRounds.end(), GetMagazineCapacity());
}

void KitFirearm::UseRound() {
    // The check for rounds left keeps an empty magazine at 0; the unsigned count would otherwise
    // wrap to 65535.
    if (mCurrentMagazine < mMagazineRounds.size() && mMagazineRounds[mCurrentMagazine] > 0) {
        --mMagazineRounds[mCurrentMagazine];
    }
}

uint32_t KitFirearm::CountRounds() const {
    // 32 bits are enough: 65535 magazines of 65535 rounds make 4294836225, just below the limit.
    uint32_t rounds = 0;
    for (uint16_t r : mMagazineRounds) {
        rounds += r;
    }
    return rounds;
}

uint16_t KitFirearm::CountLoadedMagazines() const {
    if (GetWeaponMotionType() == kMotionTypeTube) {
        return static_cast<uint16_t>(std::min<uint32_t>(CountRounds(), 0xFFFF));
    }
    return static_cast<uint16_t>(
        std::count_if(mMagazineRounds.begin(), mMagazineRounds.end(), [](uint16_t r) { return r > 0; }));
}

// Moves the current index to the best magazine to load next and stays put while the current one is
// full. With a capacity of 30 and rounds 5, 12, 30, 20, it goes from magazine 0 to magazine 2.
void KitFirearm::ChooseNextMagazine() {
    const size_t count = mMagazineRounds.size();
    // The walk goes round modulo the magazine count: with none there is nothing to choose.
    if (count == 0 || mCurrentMagazine >= count) {
        return;
    }
    const uint16_t capacity = GetMagazineCapacity();
    const bool currentFull = mMagazineRounds[mCurrentMagazine] >= capacity;
    if (GetWeaponMotionType() == kMotionTypeTube) {
        if (currentFull) {
            return;
        }
        // A tube-fed gun looks only forward, without wrapping, and takes the first magazine that
        // has a round.
        for (size_t i = mCurrentMagazine + 1u; i < count; ++i) {
            if (mMagazineRounds[i] > 0) {
                mCurrentMagazine = static_cast<uint16_t>(i);
                return;
            }
        }
        return;
    }
    if (currentFull) {
        return;
    }
    size_t best = mCurrentMagazine;
    // The first full magazine after the current one wins at once; failing that, the one with the
    // most rounds. The comparison is strict, so on a tie the current or earlier-visited magazine
    // is kept.
    for (size_t step = 1; step < count; ++step) {
        const size_t i = (mCurrentMagazine + step) % count;
        if (mMagazineRounds[i] >= capacity) {
            best = i;
            break;
        }
        if (mMagazineRounds[i] > mMagazineRounds[best]) {
            best = i;
        }
    }
    mCurrentMagazine = static_cast<uint16_t>(best);
}

void KitFirearm::SwitchMagazine(uint16_t index, bool refill) {
    if (index >= mMagazineRounds.size()) {
        return;
    }
    if (GetWeaponMotionType() == kMotionTypeTube) {
        // Magazine 0 is the tube and stays current. Each call moves one round into it from the
        // given magazine: 2 and 5 become 3 and 4.
        mCurrentMagazine = 0;
        if (index != 0 && mMagazineRounds[index] > 0) {
            --mMagazineRounds[index];
            ++mMagazineRounds[0];
        }
    } else {
        mCurrentMagazine = index;
    }
    if (refill) {
        Refill();
    }
}

void KitFirearm::NextFireOption() {
    const uint8_t count = GetFireOptionCount();
    // The addition is done as int, so 255 + 1 is 256 and does not wrap before the comparison.
    // Three options run 0, 1, 2, 0; with none the index stays 0.
    mCurrentFireOption = mCurrentFireOption + 1 < count ? static_cast<uint8_t>(mCurrentFireOption + 1) : 0;
}

void KitFirearm::ReadXML(const KvXMLTag& element) {
    int32_t magazines = 0;
    for (const KvXMLTag* child = element.mFirstChild; child; child = child->mNextSibling) {
        const KvString& name = child->mName;
        const KvString& text = child->mValue.mText;
        if (name.EqualsChars("ItemFileName")) {
            SetItemByName(KvFileName(text));
        } else if (name.EqualsChars("MagazineCount")) {
            magazines = XMLDataInt(text);
        } else if (name.EqualsChars("ExtraAmmo")) {
            mExtraAmmo = static_cast<uint16_t>(XMLDataInt(text));
        } else if (name.EqualsChars("GrenadeLauncher")) {
            mGrenadeLauncher = 1;
        }
    }
    // Applied after the loop because the fill needs the gun's capacity, and MagazineCount may
    // stand before ItemFileName. Without a MagazineCount the firearm ends up with no magazines,
    // not the default three.
    SetMagazineCount(KitClampU16(magazines));
}

void KitFirearm::WriteXML(KvXMLTag& element) const {
    const GunFile* gun = GetGun();
    XMLDataAddText(element, "VersionNumber", XMLDataFormatF(1.0f));
    XMLDataAddText(element, "ItemFileName", KitRecordName(gun ? &gun->mFileName : nullptr));
    // Only the number of magazines is kept, so partly used ones come back full on loading.
    XMLDataAddText(element, "MagazineCount", XMLDataFormatU(GetMagazineCount()));
    if (mExtraAmmo > 0) {
        XMLDataAddText(element, "ExtraAmmo", XMLDataFormatU(mExtraAmmo));
    }
    if (mGrenadeLauncher) {
        XMLDataAddText(element, "GrenadeLauncher", KvString("1"));
    }
}

// The field order must match Read exactly. Gun and projectile go out as file names, and Read looks
// their ids up again.
void KitFirearm::Write(KvBinaryWriter& out) const {
    const GunFile* gun = GetGun();
    WriteKvString(out, KitRecordName(gun ? &gun->mFileName : nullptr));
    out.WriteU16(GetMagazineCount());
    out.WriteU16(mCurrentMagazine);
    for (uint16_t rounds : mMagazineRounds) {
        out.WriteU16(rounds);
    }
    out.WriteU8(mCurrentFireOption);
    out.WriteU16(mExtraAmmo);
    out.WriteU8(mGrenadeLauncher);
    const ProjectileFile* projectile =
        mProjectileId == kNoProjectile ? nullptr : gIOruDataMgr->GetProjectile(mProjectileId);
    // The flag tells Read whether a name follows, so it depends on the id alone. A projectile id
    // without a record still writes a name.
    out.WriteU8(mProjectileId == kNoProjectile ? 0 : 1);
    if (mProjectileId != kNoProjectile) {
        WriteKvString(out, KitRecordName(projectile ? &projectile->mFileName : nullptr));
    }
}

void KitFirearm::Read(KvBinaryReader& in) {
    KvString gunName;
    ReadKvString(in, gunName);
    const uint16_t count = in.ReadU16();
    const uint16_t current = in.ReadU16();
    // Checked before the vector is allocated: each magazine takes two bytes, so a count the
    // remaining stream cannot hold is refused first.
    if (!in.CheckCount(count, 2, 0xFFFF)) {
        in.ReportDamage("kit firearm");
        return;
    }
    std::vector<uint16_t> rounds(count);
    for (uint16_t& r : rounds) {
        r = in.ReadU16();
    }
    const uint8_t option = in.ReadU8();
    const uint16_t extra = in.ReadU16();
    const uint8_t launcher = in.ReadU8();
    const uint8_t hasProjectile = in.ReadU8();
    KvString projectileName;
    if (hasProjectile) {
        ReadKvString(in, projectileName);
    }
    // Everything so far went into locals, so a short stream leaves the firearm unchanged.
    if (!in.Ok()) {
        return;
    }
    const uint16_t gunId = gIOruDataMgr->FindGunIndex(KvFileName(gunName));
    const GunFile* gun = gIOruDataMgr->GetGun(gunId);
    // Indices are used to index arrays later, so an entry that has no such magazine or option
    // (a gun it does not know has none to check against) is damaged.
    const bool magazineOk = current < count || (count == 0 && current == 0);
    // A gun without options accepts only option 0, the value NextFireOption leaves in that case.
    const bool optionOk = !gun || option < gun->mSelectiveOptions.GetCount() ||
                          (gun->mSelectiveOptions.GetCount() == 0 && option == 0);
    if (!magazineOk || !optionOk) {
        in.ReportDamage(magazineOk ? "kit firearm selective option" : "kit firearm magazine index");
        return;
    }
    // The id is set directly, not through SetItemId, because the projectile comes from the stream
    // and not from the gun record. The model is loaded last, once the id is in place.
    mItemId = gunId;
    mMagazineRounds = std::move(rounds);
    mCurrentMagazine = current;
    mCurrentFireOption = option;
    mExtraAmmo = extra;
    mGrenadeLauncher = launcher;
    mProjectileId =
        hasProjectile ? gIOruDataMgr->FindProjectileIndex(KvFileName(projectileName)) : kNoProjectile;
    LoadGunModel();
}
