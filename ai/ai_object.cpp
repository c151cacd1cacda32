/*
 * Loads and saves the name and then the behaviours, in that same order both ways; the trail point
 * here is one constant, whatever the index.
 */
#include "ai/ai_object.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {
const KvVector3 kAIObjectForward(1.0f, 0.0f, 0.0f);
} // namespace

void AIObject::Load(KvBinaryReader& in) {
    ReadKvString(in, mName);
    mBehaviors->Load(in);
}

void AIObject::Save(KvBinaryWriter& out) const {
    WriteKvString(out, mName);
    mBehaviors->Save(out);
}

const KvVector3& AIObject::GetTrailPoint(int32_t index) const {
    (void)index;
    return kAIObjectForward;
}
