/*
 * Supplies the data manager used until another is put in the global pointer: it has no data, so
 * each query gives its own "nothing found" answer, such as null, -1, false or an empty name.
 * Callers can therefore query it without first testing for a manager.
 */
#include "framework/interfaces/data_mgr_interface.h"

#include "foundation/streams/binary_reader.h"

namespace {
OruDefaultDataMgr sDefaultDataMgr;
} // namespace

IOruDataMgr* gIOruDataMgr = &sDefaultDataMgr;

OruDefaultDataMgr& OruDefaultDataMgr::Instance() {
    return sDefaultDataMgr;
}

const IOruRulesKitRestriction* OruDefaultDataMgr::FindKitRestriction(const KvString& fileName) const {
    (void)fileName;
    return nullptr;
}

int16_t OruDefaultDataMgr::GetMissionId(const KvString& fileName) const {
    (void)fileName;
    return -1;
}

int16_t OruDefaultDataMgr::GetGameTypeId(const KvString& fileName) const {
    (void)fileName;
    return -1;
}

// The outputs are left untouched, so a caller may use them only after a true result.
bool OruDefaultDataMgr::GetMissionNames(int16_t id, OruRulesShownName* name,
                                        OruRulesShownName* mapName) const {
    (void)id;
    (void)name;
    (void)mapName;
    return false;
}

bool OruDefaultDataMgr::GetGameTypeName(int16_t id, OruRulesShownName* name) const {
    (void)id;
    (void)name;
    return false;
}

const OruObjectiveDefinition* OruDefaultDataMgr::GetObjectiveDefinition(int32_t index) const {
    (void)index;
    return nullptr;
}

bool OruDefaultDataMgr::GetMissionSettings(OruRulesMissionSettings* out) const {
    (void)out;
    return false;
}

KvWString OruDefaultDataMgr::GetSoldierName(int32_t objectId) const {
    (void)objectId;
    return KvWString();
}

const SoundVolEntry& OruDefaultDataMgr::GetSoundVolume(const KvString& soundName) const {
    (void)soundName;
    // Static because the function returns a reference, which must stay valid after the call.
    static const SoundVolEntry kNone{KvFileName(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0};
    return kNone;
}

bool OruDefaultDataMgr::ReadCurrentCampaignState(KvBinaryReader& in, bool apply) {
    (void)apply;
    // Nothing is read, so the reader is marked failed as well as returning false.
    in.SetFailed();
    return false;
}
