/*
 * Stores a zone as circles and boxes and moves it to and from a binary stream. Read and Write must
 * keep the same order: base data, circles, boxes, then the next time.
 */
#include "ai/team_zone_behavior.h"

#include <algorithm>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

template <uint16_t ClassId, int32_t Type>
void AITeamZoneBehavior<ClassId, Type>::AddBox(const KvVector3& a, const KvVector3& b) {
    AIZoneBox box;
    // Only x and y are sorted: (5, 0, 3) and (1, 4, 0) give a minimum of (1, 0, 3) and a maximum
    // of (5, 4, 0).
    box.mMin = KvVector3(std::min(a.x, b.x), std::min(a.y, b.y), a.z);
    box.mMax = KvVector3(std::max(a.x, b.x), std::max(a.y, b.y), b.z);
    mBoxes.push_back(box);
}

template <uint16_t ClassId, int32_t Type> void AITeamZoneBehavior<ClassId, Type>::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mCircles.clear();
    mBoxes.clear();
    const uint32_t circles = in.ReadU32();
    // A circle takes 16 bytes, three floats and a radius; the count is checked before the resize
    // relies on it.
    if (in.CheckCount(circles, 16, kMaxParts)) {
        mCircles.resize(circles);
        for (AIZoneCircle& circle : mCircles) {
            ReadVector3(in, circle.mCentre);
            circle.mRadius = in.ReadF32();
        }
    }
    const uint32_t boxes = in.Ok() ? in.ReadU32() : 0;
    if (in.CheckCount(boxes, 24, kMaxParts)) {
        mBoxes.resize(boxes);
        for (AIZoneBox& box : mBoxes) {
            ReadVector3(in, box.mMin);
            ReadVector3(in, box.mMax);
        }
    }
    mNextTime = in.ReadF32();
    // A failed read leaves an empty zone, not half of one.
    if (!in.Ok()) {
        mCircles.clear();
        mBoxes.clear();
    }
    this->EndRead(in);
}

template <uint16_t ClassId, int32_t Type>
void AITeamZoneBehavior<ClassId, Type>::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteU32(static_cast<uint32_t>(mCircles.size()));
    for (const AIZoneCircle& circle : mCircles) {
        WriteVector3(out, circle.mCentre);
        out.WriteF32(circle.mRadius);
    }
    out.WriteU32(static_cast<uint32_t>(mBoxes.size()));
    for (const AIZoneBox& box : mBoxes) {
        WriteVector3(out, box.mMin);
        WriteVector3(out, box.mMax);
    }
    out.WriteF32(mNextTime);
}

// The member bodies are in this source file, so a new pair of ids needs its own line here to link.
template class AITeamZoneBehavior<123, 33>;
template class AITeamZoneBehavior<175, 53>;
