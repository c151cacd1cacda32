/*
 * Moves a colour and a value in a straight line from start to end and leaves the result in the
 * current fields for others to read. The first Update starts the clock, and each later one asks
 * GetProgress for a fraction from 0 to 1 and applies it. Update only reports the end; the release
 * is left to its caller. A record carries the node's id but not its pointer.
 */
#include "effects/catalogue/color_fade_instance.h"

#include <algorithm>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

void WriteFadeColor(KvBinaryWriter& out, const KvColor& color) {
    out.WriteF32(color.r);
    out.WriteF32(color.g);
    out.WriteF32(color.b);
    out.WriteF32(color.a);
}

void ReadFadeColor(KvBinaryReader& in, KvColor& color) {
    color.r = in.ReadF32();
    color.g = in.ReadF32();
    color.b = in.ReadF32();
    color.a = in.ReadF32();
}

} // namespace

float ColorFadeInstance::GetProgress(float timeMs) const {
    if (mStartTime < 0.0f) {
        return 0.0f;
    }
    // Started at 100 with a delay of 300 and a duration of 1000, time 900 gives 500 elapsed and a
    // progress of 0.5. The inner max keeps the upper bound from falling below 0, as std::clamp is
    // undefined when its bounds are reversed.
    const float elapsed = std::clamp(timeMs - mStartTime - mDelay, 0.0f, std::max(mDuration, 0.0f));
    // A fade of no duration is done as soon as its delay is.
    const float p = mDuration > 0.0f ? elapsed / mDuration : (timeMs - mStartTime >= mDelay ? 1.0f : 0.0f);
    return std::clamp(p, 0.0f, 1.0f);
}

bool ColorFadeInstance::Update(float timeMs, KvCamera*) {
    if (mStartTime < 0.0f) {
        mStartTime = timeMs;
    }
    // The comparison is strict, so an update exactly at the end still writes the end colour. One
    // that first comes later returns before writing, and the current values stay where they were.
    if (mHold == 0 && timeMs - mStartTime > mDuration + mDelay) {
        return true;
    }
    const float p = GetProgress(timeMs);
    mCurrentColor.r = mStartColor.r + (mEndColor.r - mStartColor.r) * p;
    mCurrentColor.g = mStartColor.g + (mEndColor.g - mStartColor.g) * p;
    mCurrentColor.b = mStartColor.b + (mEndColor.b - mStartColor.b) * p;
    mCurrentValue = mStartValue + (mEndValue - mStartValue) * p;
    return false;
}

// Drops the pointer only if it is this node; mNodeId is kept.
void ColorFadeInstance::DetachObject(KvNode* node) {
    if (mNode == node) {
        mNode = nullptr;
    }
}

// ReadFields must read in this same order. Three colours of 16 bytes, seven 4-byte values and the
// hold byte make the 77 of kFieldBytes.
void ColorFadeInstance::WriteFields(KvBinaryWriter& out) const {
    WriteFadeColor(out, mStartColor);
    WriteFadeColor(out, mEndColor);
    WriteFadeColor(out, mCurrentColor);
    out.WriteF32(mStartValue);
    out.WriteF32(mEndValue);
    out.WriteF32(mCurrentValue);
    out.WriteU32(mNodeId);
    out.WriteF32(mDelay);
    out.WriteU8(mHold);
    out.WriteF32(mDuration);
    out.WriteF32(mStartTime);
}

void ColorFadeInstance::ReadFields(KvBinaryReader& in) {
    ReadFadeColor(in, mStartColor);
    ReadFadeColor(in, mEndColor);
    ReadFadeColor(in, mCurrentColor);
    mStartValue = in.ReadF32();
    mEndValue = in.ReadF32();
    mCurrentValue = in.ReadF32();
    mNode = nullptr;
    mNodeId = in.ReadU32();
    mDelay = in.ReadF32();
    mHold = in.ReadU8();
    mDuration = in.ReadF32();
    mStartTime = in.ReadF32();
}

void ColorFadeInstance::Clear() {
    const KvColor white{1.0f, 1.0f, 1.0f, 1.0f};
    mStartColor = white;
    mEndColor = white;
    mCurrentColor = white;
    mStartValue = 1.0f;
    mEndValue = 1.0f;
    mCurrentValue = 1.0f;
    mDelay = 0.0f;
    mNode = nullptr;
    mNodeId = kNoEffectOwner;
    // What the release leaves alone goes back too, so the next fade from the pool starts afresh.
    mHold = 0;
    mDuration = 1000.0f;
    mStartTime = -1.0f;
}
