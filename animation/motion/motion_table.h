#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "animation/motion/motion_clip.h"
#include "animation/motion/motion_records.h"
#include "foundation/containers/hash_table.h"

// The motions every character shares, by name or alias. The table owns its clips: a motion is
// loaded once and played by everyone.
class MotionTable : public IMotionTable {
public:
    static constexpr int32_t kSize = 1024;

    MotionTable() : mTable(KvString(""), nullptr, kSize) {}
    MotionTable(const MotionTable&) = delete;
    MotionTable& operator=(const MotionTable&) = delete;

    MotionClip* FindMotion(const KvString& key) const override { return mTable.Get(key); }
    // Null (and the clip destroyed) when the key is empty or no slot is free.
    MotionClip* Register(const KvString& key, std::unique_ptr<MotionClip> clip);
    // Takes the clip out of the table and destroys it.
    void Remove(const KvString& key);
    size_t GetCount() const { return mClips.size(); }

    // Motions no file answered for during one load (by its number): every character of a load
    // asks for the same set, and each would search every folder again for the missing ones.
    void RememberMissing(const std::string& request, uint32_t load);
    bool IsMissing(const std::string& request, uint32_t load) const;

private:
    std::unordered_set<std::string> mMissing;
    uint32_t mMissingLoad = 0;
    KvHashTable<KvString, MotionClip*> mTable;
    std::vector<std::unique_ptr<MotionClip>> mClips;
};
