/*
 * Saves and restores the records of playing motions and limb anchors, singly and as linked lists.
 * Pointers do not go into the stream: a clip is written as its name and a key as its frame number,
 * and loading looks both up again through the motion table and the clip. Each Load must read its
 * fields in exactly the order Save wrote them, as nothing in the stream marks one field from the
 * next.
 */
#include "animation/motion/motion_records.h"

#include "animation/motion/motion_clip.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {
void SaveKey(KvBinaryWriter& out, const MotionKeyRecord* key) {
    out.WriteU8(key ? 1 : 0);
    if (key) {
        out.WriteU32(key->frame);
    }
}

MotionKeyRecord* LoadKey(KvBinaryReader& in, MotionClip* clip) {
    if (in.ReadU8() != 1) {
        return nullptr;
    }
    // Read before the clip is checked, so that a key whose clip was not found still uses up its
    // bytes and the following fields stay aligned.
    const uint32_t frame = in.ReadU32();
    // A larger number would turn negative in the cast below.
    if (!clip || frame > static_cast<uint32_t>(INT32_MAX)) {
        return nullptr;
    }
    // The result points into the clip's own keyFrames, so reallocating or rereading that clip
    // leaves it dangling. A frame outside the clip gives null.
    return clip->GetKeyFrame(static_cast<int32_t>(frame));
}
} // namespace

// Made on first use, so that no other static's order matters.
KvMemoryPool<MotionPlayInfo>& MotionPlayInfo::Pool() {
    static KvMemoryPool<MotionPlayInfo> pool("Motion Play Info Data", 2, 150, 1);
    return pool;
}

KvMemoryPool<LimbAnchor>& LimbAnchor::Pool() {
    static KvMemoryPool<LimbAnchor> pool("Limb Anchor Data", 8, 16, 8);
    return pool;
}

void MotionPlayInfo::Reset() {
    // The whole-record assignment below would put this back to its default, so it is carried
    // across.
    const float keptFadeOut = fadeOutFrames;
    *this = MotionPlayInfo();
    fadeOutFrames = keptFadeOut;
}

void MotionPlayInfo::Save(KvBinaryWriter& out) const {
    WriteKvString(out, clip ? clip->name : KvString());
    out.WriteU8(loop);
    out.WriteU8(immediate);
    out.WriteU8(takeOver);
    out.WriteU8(started);
    out.WriteF32(startFrame);
    out.WriteF32(time);
    out.WriteU8(byte16);
    out.WriteF32(blendFrames);
    out.WriteF32(elapsed);
    out.WriteF32(fadeOutFrames);
    out.WriteF32(weight);
    // keyB goes before keyA, and Load takes them in that order; swapping one side alone would
    // exchange the two keys.
    SaveKey(out, keyB);
    SaveKey(out, keyA);
    out.WriteF32(fraction);
}

void MotionPlayInfo::Load(KvBinaryReader& in, const IMotionTable& motions) {
    KvString name;
    ReadKvString(in, name);
    // Has to come before the keys, which are looked up in this clip. If no motion is found, both
    // keys become null while the remaining fields are still read.
    clip = in.Ok() ? motions.FindMotion(name) : nullptr;
    loop = in.ReadU8();
    immediate = in.ReadU8();
    takeOver = in.ReadU8();
    started = in.ReadU8();
    startFrame = in.ReadF32();
    time = in.ReadF32();
    byte16 = in.ReadU8();
    blendFrames = in.ReadF32();
    elapsed = in.ReadF32();
    fadeOutFrames = in.ReadF32();
    weight = in.ReadF32();
    keyB = LoadKey(in, clip);
    keyA = LoadKey(in, clip);
    fraction = in.ReadF32();
}

// Leaves point as it was; clearing the links does not unhook the neighbours, which may still refer
// to this record.
void LimbAnchor::Reset() {
    active = 0;
    elapsed = 0.0f;
    duration = 0.0f;
    next = nullptr;
    previous = nullptr;
}

// The links are left out, since the order of the records in the stream is enough to rebuild the
// list.
void LimbAnchor::Save(KvBinaryWriter& out) const {
    out.WriteU8(active);
    WriteVector3(out, point);
    out.WriteF32(elapsed);
    out.WriteF32(duration);
}

void LimbAnchor::Load(KvBinaryReader& in, const IMotionTable& motions) {
    (void)motions;
    active = in.ReadU8();
    ReadVector3(in, point);
    elapsed = in.ReadF32();
    duration = in.ReadF32();
}

template <typename T> void MotionRecordList<T>::Save(KvBinaryWriter& out) const {
    // Has to match the number of records reached from mHead, because Load reads exactly this many.
    out.WriteU32(mCount);
    for (const T* record = mHead; record; record = record->next) {
        record->Save(out);
    }
}

template <typename T> bool MotionRecordList<T>::Load(KvBinaryReader& in, const IMotionTable& motions) {
    const uint32_t count = in.ReadU32();
    // Limits the count by the smallest size a record can have in the stream, before any record is
    // added.
    if (!in.CheckCount(count, T::kMinStreamBytes, kMaxRecords)) {
        in.ReportDamage("motion record list");
        return false;
    }
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        // The record is added first and then filled, so when the stream runs short the last one
        // stays in the list partly read. Nothing here empties the list beforehand or after a
        // failure.
        AddTail()->Load(in, motions);
    }
    return in.Ok();
}

// The template bodies are defined here and not in the header, so a further record type needs its
// own pair of lines to link.
template void MotionRecordList<MotionPlayInfo>::Save(KvBinaryWriter&) const;
template bool MotionRecordList<MotionPlayInfo>::Load(KvBinaryReader&, const IMotionTable&);
template void MotionRecordList<LimbAnchor>::Save(KvBinaryWriter&) const;
template bool MotionRecordList<LimbAnchor>::Load(KvBinaryReader&, const IMotionTable&);
