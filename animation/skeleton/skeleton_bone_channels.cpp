// The motion channels and limb anchors of a skeleton's bones.
#include <cmath>

#include "animation/motion/motion_clip.h"
#include "animation/skeleton/skeleton_bone.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {
// A record can lack a clip when ReadState did not find its name; it then counts as zero frames
// long.
int32_t ClipLength(const MotionPlayInfo& record) {
    return record.clip ? record.clip->GetLength() : 0;
}

// Frames left to the last frame.
float Remaining(const MotionPlayInfo& record) {
    return static_cast<float>(ClipLength(record) - 1) - record.time;
}

// Empties a record for another start without unlinking it.
void ResetInPlace(MotionPlayInfo& record) {
    MotionPlayInfo* next = record.next;
    MotionPlayInfo* previous = record.previous;
    record.Reset();
    record.next = next;
    record.previous = previous;
}

// AdvanceList starts the record later. Both clocks begin at startFrame, and the blend's progress
// is elapsed minus startFrame. The clip must not be null, and the immediate and takeOver flags are
// left to the caller.
void FillRecord(MotionPlayInfo& record, MotionClip* clip, bool loop, float blendFrames, float startFrame,
                float fadeOutFrames) {
    record.clip = clip;
    record.loop = loop ? 1 : 0;
    record.blendFrames = blendFrames;
    record.startFrame = startFrame;
    record.time = startFrame;
    record.elapsed = startFrame;
    record.fadeOutFrames = fadeOutFrames;
    record.started = 0;
    // The blend never outlasts the clip.
    if (!loop) {
        // 20 frames from 4.5 leave 20 - 5 - 1 = 14, so a blend of 30 becomes 14. A looping clip
        // needs no cut, as its elapsed count runs on when its time wraps.
        const float left = static_cast<float>(clip->GetLength()) - std::ceil(startFrame) - 1.0f;
        if (left < record.blendFrames) {
            record.blendFrames = left;
        }
    }
}

void WrapTime(MotionPlayInfo& record) {
    const float last = static_cast<float>(ClipLength(record) - 1);
    if (!(record.time > last)) {
        return;
    }
    if (!record.loop) {
        record.time = last;
    } else if (last <= 0.0f) {
        // A clip of one frame or none has nothing to loop over: subtracting its length would
        // never bring the time down.
        record.time = 0.0f;
    } else {
        // The same as taking the length off until the time is within the clip, for any step.
        const float wrapped = std::fmod(record.time, last);
        // fmod turns an exact multiple into 0 where repeated subtraction would stop on the last
        // frame: with last = 30, a time of 60 becomes 30 and 65 becomes 5.
        record.time = wrapped == 0.0f ? last : wrapped;
    }
}

// The key frame of `frame`, or null outside the clip (and for times that are no frame).
MotionKeyRecord* KeyFrameAt(MotionClip* clip, float time, int32_t extra) {
    if (!(time > -2147483648.0f && time < 2147483648.0f)) {
        return nullptr;
    }
    const int64_t frame = static_cast<int64_t>(std::trunc(time)) + extra;
    if (frame < 0 || frame > INT32_MAX) {
        return nullptr;
    }
    return clip->GetKeyFrame(static_cast<int32_t>(frame));
}

bool NearlyEqual(const KvVector3& a, const KvVector3& b) {
    return IsNearZero(a.x - b.x) && IsNearZero(a.y - b.y) && IsNearZero(a.z - b.z);
}

const SkeletonBone* ChannelAtOrAbove(const SkeletonBone* bone) {
    while (bone && !bone->isChannel) {
        bone = bone->parent;
    }
    return bone;
}

// A NaN step would poison every clock it touches.
float SaneSeconds(float seconds) {
    if (std::isnan(seconds)) {
        return 0.0f;
    }
    return seconds > SkeletonBone::kMaxStepSeconds ? SkeletonBone::kMaxStepSeconds : seconds;
}
} // namespace

// A frame time of 0 gives a rate of 0 and so stops the channel, instead of dividing by zero.
void SkeletonBone::SetFrameTime(float seconds) {
    frameTime = seconds;
    framesPerSecond = seconds == 0.0f ? 0.0f : 1.0f / seconds;
}

// Overwrites a record that still waits at the tail, so a later request replaces an earlier one.
// AdvanceList does the actual start.
void SkeletonBone::StartMotion(MotionClip* clip, bool loop, float blendFrames, float startFrame,
                               float fadeOutFrames) {
    if (!clip) {
        return;
    }
    outerWeight = 0.0f;
    // A bone that becomes a channel begins with the outer motion at full weight 1, which
    // AdvanceList takes down to 0 over the first blend. An existing channel gets 0 and blends
    // between its own records.
    if (!isChannel) {
        isChannel = true;
        fadingOut = false;
        playList.Clear();
        outerWeight = 1.0f;
        fadeInFrames = blendFrames;
    }
    MotionPlayInfo* tail = playList.GetTail();
    if (tail && !tail->started && tail->clip == clip && tail->loop == (loop ? 1 : 0) &&
        tail->blendFrames == blendFrames && tail->startFrame == startFrame) {
        return;
    }
    MotionPlayInfo* record = tail && !tail->started ? tail : playList.AddTail();
    // The two are equal only when a waiting record is reused. It must be emptied, or flags from
    // its earlier use would survive, since FillRecord does not set immediate or takeOver.
    if (record == tail) {
        ResetInPlace(*record);
    }
    FillRecord(*record, clip, loop, blendFrames, startFrame, fadeOutFrames);
}

void SkeletonBone::StartMotionNow(MotionClip* clip, bool loop, bool takeOver, float blendFrames,
                                  float startFrame, bool keepIfPlaying, float fadeOutFrames) {
    if (!clip) {
        return;
    }
    outerWeight = 0.0f;
    if (keepIfPlaying) {
        const MotionPlayInfo* playing = playList.FindLastStarted();
        if (playing && playing->clip == clip) {
            return;
        }
    }
    if (!isChannel) {
        isChannel = true;
        fadingOut = false;
        playList.Clear();
        outerWeight = 1.0f;
        fadeInFrames = blendFrames;
    }
    MotionPlayInfo* tail = playList.GetTail();
    MotionPlayInfo* record = tail && !tail->started ? tail : playList.AddTail();
    if (record == tail) {
        ResetInPlace(*record);
    }
    FillRecord(*record, clip, loop, blendFrames, startFrame, fadeOutFrames);
    // The flags stay set through the advance that starts the record and are cleared in the one
    // after, so inner channels see a take-over during a single advance.
    record->immediate = 1;
    record->takeOver = takeOver ? 1 : 0;
}

const MotionPlayInfo* SkeletonBone::GetOldestStarted() const {
    const MotionPlayInfo* head = playList.GetHead();
    return head && head->started ? head : nullptr;
}

// A channel is advanced before its children because they read its list as their outer one: it must
// already hold this step's started records and take-over flag. Seconds become frames at each
// channel's own rate.
void SkeletonBone::AdvanceChannels(float seconds, const MotionPlayList* outerList) {
    seconds = SaneSeconds(seconds);
    for (SkeletonBone* bone = this; bone; bone = bone->nextSibling.get()) {
        if (bone->isChannel) {
            float step = seconds * bone->framesPerSecond;
            if (std::isnan(step)) {
                step = 0.0f;
            }
            // The channel is dissolved before the recursion below, so that its children get the
            // outer list in this same advance and not one just emptied.
            if (bone->AdvanceList(step, outerList)) {
                bone->isChannel = false;
                bone->playList.Clear();
                bone->outerWeight = 0.0f;
            }
        }
        if (bone->firstChild) {
            bone->firstChild->AdvanceChannels(seconds, bone->isChannel ? &bone->playList : outerList);
        }
    }
}

bool SkeletonBone::AdvanceList(float step, const MotionPlayList* outerList) {
    for (MotionPlayInfo* record = playList.GetHead(); record; record = record->next) {
        if (!record->started) {
            const MotionPlayInfo* previous = record->previous;
            // The previous record has already taken its step in this pass. With a blend of 10
            // behind a 30-frame clip, the next record waits at frame 18 (11 left) and starts at
            // frame 19 (10 left). A record with nothing before it starts at once.
            const bool waits = !record->immediate && previous && Remaining(*previous) > record->blendFrames;
            if (!waits) {
                record->started = 1;
                record->time = record->startFrame;
                record->elapsed = record->startFrame;
            }
        } else {
            record->immediate = 0;
            record->takeOver = 0;
        }
        if (!record->started) {
            continue;
        }
        record->time += step;
        record->elapsed += step;
        // Once its blend is complete a record hides the older ones, so they are removed and the
        // last one removed becomes previousMotion. Holding elapsed at the end of the blend keeps
        // the weight at 1 from then on.
        if (record->elapsed - record->startFrame >= record->blendFrames) {
            while (playList.GetHead() != record) {
                previousMotion = playList.GetHead()->clip;
                playList.RemoveHead();
            }
            record->elapsed = record->startFrame + record->blendFrames;
        }
        WrapTime(*record);
        record->weight =
            record->blendFrames == 0.0f ? 1.0f : (record->elapsed - record->startFrame) / record->blendFrames;
        if (record->clip) {
            // keyB lies one key step after keyA and is null past the clip's end, where the
            // samplers use keyA alone.
            record->keyA = KeyFrameAt(record->clip, record->time, 0);
            record->keyB = KeyFrameAt(record->clip, record->time, record->clip->GetKeyStep());
            record->fraction = record->clip->GetFraction(record->time);
        } else {
            record->keyA = nullptr;
            record->keyB = nullptr;
        }
    }

    const MotionPlayInfo* outer = outerList ? outerList->FindLastStarted() : nullptr;
    const MotionPlayInfo* tail = playList.GetTail();
    if (outer) {
        // A motion that does not loop gives way before it ends: with 40 frames and a fade-out of 6
        // this begins at frame 33. It needs an outer motion to return to. fadingOut stays set, so
        // the fade goes on although takeOver is cleared in the next advance.
        if (tail && tail->started && !tail->loop && Remaining(*tail) <= tail->fadeOutFrames) {
            fadingOut = true;
        } else if (outer->takeOver) {
            fadingOut = true;
        }
    }
    if (fadingOut) {
        // With the outer motion gone the fade runs on over this channel's own fade-out length;
        // a fade of no frames is over at once.
        const float fadeFrames = tail ? tail->fadeOutFrames : 0.0f;
        if ((outer && outer->blendFrames == 0.0f) || !(fadeFrames > 0.0f)) {
            outerWeight = 1.0f;
        } else {
            outerWeight += step / fadeFrames;
        }
        return outerWeight >= 1.0f;
    }
    if (fadeInFrames != 0.0f) {
        // Over a fade-in of 12 frames, 6 frames take the weight from 1 to 0.5; below 0 it is
        // clamped.
        outerWeight -= step / fadeInFrames;
    }
    if (fadeInFrames == 0.0f || outerWeight < 0.0f) {
        outerWeight = 0.0f;
    }
    return false;
}

bool SkeletonBone::SampleRotation(int32_t boneIndex, const MotionPlayList* list, KvQuaternion& out) {
    if (!list || !list->GetTail()) {
        return false;
    }
    KvQuaternion acc;
    float weight = 0.0f;
    // From newest to oldest, each older value is blended towards the result so far by the weight
    // of the newer record. The newest meets weight 0 and is taken whole; the oldest record's own
    // weight is not used.
    for (const MotionPlayInfo* record = list->GetTail(); record; record = record->previous) {
        if (!record->started) {
            continue;
        }
        KvQuaternion q;
        if (!record->keyA || !record->keyA->GetRotation(boneIndex, q)) {
            return false;
        }
        if (record->keyB) {
            KvQuaternion b;
            if (!record->keyB->GetRotation(boneIndex, b)) {
                return false;
            }
            QuaternionLerp(q, q, b, record->fraction);
        }
        QuaternionLerp(acc, q, acc, weight);
        weight = record->weight;
    }
    out = acc;
    return true;
}

bool SkeletonBone::SampleRootPosition(const MotionPlayList* list, KvVector3& out) {
    if (!list || !list->GetTail()) {
        return false;
    }
    KvVector3 acc;
    float weight = 0.0f;
    for (const MotionPlayInfo* record = list->GetTail(); record; record = record->previous) {
        if (!record->started) {
            continue;
        }
        if (!record->keyA) {
            return false;
        }
        KvVector3 p = record->keyA->rootPosition;
        if (record->keyB) {
            p = p + (record->keyB->rootPosition - p) * record->fraction;
        }
        acc = p + (acc - p) * weight;
        weight = record->weight;
    }
    out = acc;
    return true;
}

// Anchors.

void SkeletonBone::SetAnchor(const KvVector3& point, float duration) {
    LimbAnchor* newest = anchors.GetTail();
    // Setting the same point again changes only the duration, so the blend goes on from where it
    // is. With duration 0 a new anchor is added as well, which takes full weight in the next
    // update and drops the older ones.
    if (newest && newest->active && NearlyEqual(newest->point, point)) {
        newest->duration = duration;
        if (duration != 0.0f) {
            return;
        }
    }
    LimbAnchor* anchor = anchors.AddTail();
    anchor->active = 1;
    anchor->point = point;
    anchor->duration = duration;
}

// The list still owns the returned anchor, and UpdateBoneAnchors removes it once it is blended
// out, so the pointer must not be kept.
LimbAnchor* SkeletonBone::ReleaseAnchor(float duration) {
    LimbAnchor* newest = anchors.GetTail();
    if (newest && newest->active) {
        newest->active = 0;
        newest->duration = duration;
    }
    return newest;
}

void SkeletonBone::UpdateAnchors(float seconds) {
    if (std::isnan(seconds)) {
        seconds = 0.0f;
    }
    // The bone, its following siblings' trees, then its children.
    if (anchors.GetHead()) {
        UpdateBoneAnchors(seconds);
    }
    if (nextSibling) {
        nextSibling->UpdateAnchors(seconds);
    }
    if (firstChild) {
        firstChild->UpdateAnchors(seconds);
    }
}

// Starts at the posed position and moves towards each anchor in turn, oldest first, by its share
// t; durations count frames of this bone's own rate.
void SkeletonBone::UpdateBoneAnchors(float seconds) {
    KvVector3 target = worldPosition;
    float step = seconds * framesPerSecond;
    if (std::isnan(step)) {
        step = 0.0f;
    }
    for (LimbAnchor* anchor = anchors.GetHead(); anchor;) {
        LimbAnchor* next = anchor->next;
        float t;
        if (anchor->active) {
            anchor->elapsed += step;
            // A blend of no frames takes full weight at once.
            t = anchor->duration > 0.0f ? anchor->elapsed / anchor->duration : 1.0f;
            if (t >= 1.0f) {
                anchor->elapsed = anchor->duration;
                t = 1.0f;
                while (anchors.GetHead() != anchor) {
                    anchors.RemoveHead();
                }
            }
        } else {
            // A release counts down from the elapsed value reached, not from the duration: with 2
            // elapsed and a duration of 3, t is 1/3 after one frame. At 0 the anchor goes, along
            // with the older ones.
            anchor->elapsed -= step;
            if (anchor->elapsed <= 0.0f || !(anchor->duration > 0.0f)) {
                while (anchors.GetHead() != next) {
                    anchors.RemoveHead();
                }
                anchor = next;
                continue;
            }
            t = anchor->elapsed / anchor->duration;
        }
        target = target + (anchor->point - target) * t;
        anchor = next;
    }
    SolveLimb(target);
}

// Finds where the middle joint must lie for this bone to reach p. It turns nothing: both joints
// above get an aim point for ApplyAims, and without two ancestors nothing happens.
void SkeletonBone::SolveLimb(const KvVector3& p) {
    SkeletonBone* middle = parent;
    SkeletonBone* root = middle ? middle->parent : nullptr;
    if (!root) {
        return;
    }
    const float upper = middle->localPosition.Length();
    const float lower = localPosition.Length();
    const KvVector3 g = root->worldPosition;
    const float d = (p - g).Length();
    KvVector3 elbow = p;
    // A target out of reach leaves elbow at p, so both joints aim at it and the limb straightens.
    if (upper + lower > d && d != 0.0f) {
        const KvVector3 u = DivideVector3(g - p, d);
        // The joint lies on the circle where the two length spheres meet: with both lengths 1 and
        // d = 1, a is 0.5 and h is 0.866.
        const float a = (d * d + lower * lower - upper * upper) / (2.0f * d);
        const KvVector3 centre = p + u * a;
        const float h = FastSqrt(std::fabs(lower * lower - a * a));
        // Keep the plane the arm bends in now.
        const KvVector3 e0 = middle->worldPosition;
        // n is the normal of the plane through the three joints; a quarter turn about u brings it
        // into that plane, square to the line to the target.
        KvVector3 n = KvVector3::Cross(g - e0, worldPosition - e0);
        n = n - u * KvVector3::Dot(n, u);
        n.Normalize();
        KvVector3 across;
        KvQuaternion(u, kHalfPi).RotateVector(across, n);
        elbow = centre + across * h;
    }
    middle->aimPoint = p;
    middle->aimPending = true;
    root->aimPoint = elbow;
    root->aimPending = true;
}

// The parent must turn before its child, since turning poses what hangs below it again and the
// child's aim is measured from its new position.
void SkeletonBone::ApplyAims(bool scaleOn, const KvVector3& scale) {
    if (aimPending) {
        aimPending = false;
        ApplyAim(scaleOn, scale);
    }
    if (nextSibling) {
        nextSibling->ApplyAims(scaleOn, scale);
    }
    if (firstChild) {
        firstChild->ApplyAims(scaleOn, scale);
    }
}

void SkeletonBone::ApplyAim(bool scaleOn, const KvVector3& scale) {
    SkeletonBone* child = firstChild.get();
    const KvVector3 d = aimPoint - worldPosition;
    const bool moves = std::fabs(d.x) >= 1e-6f || std::fabs(d.y) >= 1e-6f || std::fabs(d.z) >= 1e-6f;
    if (!parent || !child || child->nextSibling || !moves) {
        return;
    }
    const KvQuaternion turn(child->worldPosition - worldPosition, aimPoint - worldPosition);
    KvQuaternion turned;
    QuaternionMultiply(turned, turn, worldRotation);
    SetWorldRotation(turned);

    // The child's world position still follows the old rotation, so its tree is posed again from
    // the list of its channel and that of the next channel above.
    const SkeletonBone* channel = ChannelAtOrAbove(child);
    if (!channel) {
        return;
    }
    const float weight = channel->outerWeight;
    const SkeletonBone* outerChannel =
        weight != 1.0f && channel->parent ? ChannelAtOrAbove(channel->parent) : nullptr;
    const MotionPlayList* outer = outerChannel ? &outerChannel->playList : nullptr;
    // A channel child puts its own list in place of the one it is given.
    child->PoseTree(channel == child ? outer : &channel->playList, outer, weight, scaleOn, scale);
}

// State.

void SkeletonBone::WriteState(KvBinaryWriter& out) const {
    // Covers this bone alone. ReadState takes the fields in this same order.
    WriteVector3(out, worldPosition);
    WriteFloat4(out, sampledRotation);
    WriteFloat4(out, worldRotation);
    out.WriteU8(isChannel ? 1 : 0);
    out.WriteF32(framesPerSecond);
    out.WriteF32(frameTime);
    out.WriteF32(defaultFrameTime);
    out.WriteU8(fadingOut ? 1 : 0);
    out.WriteF32(fadeInFrames);
    out.WriteF32(outerWeight);
    playList.Save(out);
    anchors.Save(out);
}

// The plain fields go into locals first, so damaged data leaves the pose and rates as they were;
// the play list and anchors are emptied in that case.
bool SkeletonBone::ReadState(KvBinaryReader& in, const IMotionTable& motions) {
    KvVector3 position;
    KvQuaternion sampled;
    KvQuaternion world;
    ReadVector3(in, position);
    ReadFloat4(in, sampled);
    ReadFloat4(in, world);
    const uint8_t channel = in.ReadU8();
    const float rate = in.ReadF32();
    const float time = in.ReadF32();
    const float defaultTime = in.ReadF32();
    const uint8_t fading = in.ReadU8();
    const float fadeIn = in.ReadF32();
    const float weight = in.ReadF32();
    playList.Clear();
    anchors.Clear();
    if (!in.Ok() || !playList.Load(in, motions) || !anchors.Load(in, motions)) {
        in.ReportDamage("animation state");
        playList.Clear();
        anchors.Clear();
        isChannel = false;
        return false;
    }
    worldPosition = position;
    sampledRotation = sampled;
    // SetWorldRotation also refreshes the cached inverse rotation, which a plain assignment would
    // leave stale.
    SetWorldRotation(world);
    isChannel = channel != 0;
    framesPerSecond = rate;
    frameTime = time;
    defaultFrameTime = defaultTime;
    fadingOut = fading != 0;
    fadeInFrames = fadeIn;
    outerWeight = weight;
    return true;
}
