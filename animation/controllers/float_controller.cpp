/*
 * Computes a bounded value from a time and moves the controller's settings to and from a binary
 * stream. Evaluate first settles a pending restart, which may change the offset, then forms the
 * ramp t * rate + offset, shapes it by kind and clamps the result. The full and the compact stream
 * form share one tail; the full one puts two flags in front of it.
 */
#include "animation/controllers/float_controller.h"

#include <cmath>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

float FloatController::Evaluate(float t) {
    // A pending restart is used up by the first call. Mode 1 picks the offset that makes the ramp
    // equal the minimum at this very t; in other modes the offset stays as it is.
    if (restartPending) {
        restartPending = 0;
        if (restartMode == 1) {
            offset = minimum - t * rate;
        }
    }
    const float v = t * rate + offset;
    const float span = maximum - minimum;
    float r;
    switch (kind) {
    case kKindLinear:
        r = v;
        break;
    case kKindWrap:
        r = span == 0.0f ? minimum : std::fmod(v, span) + minimum;
        break;
    case kKindPingPong:
        if (span == 0.0f) {
            r = minimum;
        } else {
            // Folds on the span, not on maximum: with a non-zero minimum the clamp bounds it.
            r = std::fmod(v, 2.0f * span) + minimum;
            if (r > span) {
                r = maximum - (r - span);
            }
        }
        break;
    default:
        r = t;
        break;
    }
    // Needed after the wrap too, since fmod keeps the sign of v: with a range of 2 to 6, v = -1
    // gives 1, which is raised to 2.
    if (r > maximum) {
        r = maximum;
    } else if (r < minimum) {
        r = minimum;
    }
    return r;
}

// A linear ramp then gives the minimum at time zero. Clearing the flag stops Evaluate from
// replacing this offset.
void FloatController::Restart() {
    offset = minimum;
    restartPending = 0;
}

void FloatController::CopyFrom(const FloatController& other) {
    restartMode = other.restartMode;
    kind = other.kind;
    userValue = other.userValue;
    minimum = other.minimum;
    maximum = other.maximum;
    rate = other.rate;
    offset = other.offset;
    restartPending = other.restartPending;
    userFlagC = other.userFlagC;
    userFlagD = other.userFlagD;
}

// Order and widths must match WriteTail: seven 4-byte fields and three single bytes make 31 bytes.
void FloatController::ReadTail(KvBinaryReader& in) {
    restartMode = in.ReadU32();
    kind = in.ReadU32();
    userValue = in.ReadF32();
    minimum = in.ReadF32();
    maximum = in.ReadF32();
    rate = in.ReadF32();
    offset = in.ReadF32();
    restartPending = in.ReadU8();
    userFlagC = in.ReadU8();
    userFlagD = in.ReadU8();
}

void FloatController::WriteTail(KvBinaryWriter& out) const {
    out.WriteU32(restartMode);
    out.WriteU32(kind);
    out.WriteF32(userValue);
    out.WriteF32(minimum);
    out.WriteF32(maximum);
    out.WriteF32(rate);
    out.WriteF32(offset);
    out.WriteU8(restartPending);
    out.WriteU8(userFlagC);
    out.WriteU8(userFlagD);
}

bool FloatController::Read(KvBinaryReader& in) {
    userFlagA = in.ReadU8();
    userFlagB = in.ReadU8();
    ReadTail(in);
    return in.Ok();
}

bool FloatController::Write(KvBinaryWriter& out) const {
    out.WriteU8(userFlagA);
    out.WriteU8(userFlagB);
    WriteTail(out);
    return true;
}

bool FloatController::ReadCompact(KvBinaryReader& in) {
    ReadTail(in);
    return in.Ok();
}

bool FloatController::WriteCompact(KvBinaryWriter& out) const {
    WriteTail(out);
    return true;
}
