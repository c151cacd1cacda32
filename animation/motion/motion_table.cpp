/*
 * Keeps shared motions in two places that must agree: a hash table of plain pointers for lookup by
 * name, and a vector that owns the clips.
 */
#include "animation/motion/motion_table.h"

#include <algorithm>

MotionClip* MotionTable::Register(const KvString& key, std::unique_ptr<MotionClip> clip) {
    // Ownership moves to the vector only after the table has accepted the key; otherwise the clip
    // dies with the argument.
    if (!clip || !mTable.Add(key, clip.get())) {
        return nullptr;
    }
    mClips.push_back(std::move(clip));
    return mClips.back().get();
}

void MotionTable::Remove(const KvString& key) {
    MotionClip* clip = mTable.Get(key);
    if (!clip) {
        return;
    }
    // The table entry goes first, so that lookup never holds a pointer to a destroyed clip.
    mTable.RemovePair(key, clip);
    mClips.erase(
        std::remove_if(mClips.begin(), mClips.end(),
                       [clip](const std::unique_ptr<MotionClip>& held) { return held.get() == clip; }),
        mClips.end());
}

void MotionTable::RememberMissing(const std::string& request, uint32_t load) {
    // A new load number empties the set, so a motion missing in one load is searched for again in
    // the next.
    if (load != mMissingLoad) {
        mMissing.clear();
        mMissingLoad = load;
    }
    mMissing.insert(request);
}

bool MotionTable::IsMissing(const std::string& request, uint32_t load) const {
    return load == mMissingLoad && mMissing.count(request) != 0;
}
