/*
 * Moves a scene node along keyed position and rotation tracks and streams those tracks. When the
 * controller is applied, it turns the given time into a track time, both tracks are sampled there,
 * and the node's transform is updated from the results. Setting a track also widens the
 * controller's range, so the readers load the controller first and the tracks after it. The full
 * stream form carries a key index before each track; the compact form leaves the indices out.
 * Broadcast settings go to the base node and then to this node's own controller.
 */
#include "animation/nodes/animated_node.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

// Smallest key of each track on the stream: its kind, tag, time and value.
constexpr size_t kMinPositionKeyBytes = 4 + 8 + 12;
constexpr size_t kMinRotationKeyBytes = 4 + 8 + 28;

// The kinds that yield a position. ReadKeys asks this before it creates a key, so a rotation key
// cannot get into a position track from a stream.
bool PositionKind(uint32_t kind) {
    return kind == AnimationKey::kKindPositionStep || kind == AnimationKey::kKindPosition ||
           kind == AnimationKey::kKindTcbPosition;
}

bool RotationKind(uint32_t kind) {
    return kind == AnimationKey::kKindRotationStep || kind == AnimationKey::kKindRotation;
}

// Appends one track's keys to the list. After a failure the list may hold some keys, the last
// perhaps half read, so the caller must throw it away.
bool ReadKeys(KvBinaryReader& in, bool (*takes)(uint32_t), size_t minBytes, AnimatedNode::KeyList& keys) {
    const uint32_t count = in.ReadU32();
    // Checked before the reserve, so that a damaged count cannot ask for a huge allocation. A
    // position key takes at least 24 bytes, so 64 bytes left can hold two at most.
    if (!in.CheckCount(count, minBytes, AnimatedNode::kMaxKeys)) {
        in.ReportDamage("AnimatedNode key count");
        return false;
    }
    keys.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t kind = in.ReadU32();
        // Once the stream has run out the value is not a kind, and it must not be reported as a
        // wrong one.
        if (!in.Ok()) {
            return false;
        }
        if (!takes(kind)) {
            // No length follows a key, so nothing after it can be trusted.
            in.ReportDamage("AnimatedNode key kind");
            return false;
        }
        keys.push_back(CreateAnimationKey(kind));
        if (!keys.back()->Read(in)) {
            return false;
        }
    }
    return true;
}

void WriteKeys(KvBinaryWriter& out, const AnimatedNode::KeyList& keys) {
    out.WriteU32(static_cast<uint32_t>(keys.size()));
    for (const auto& key : keys) {
        // The kind goes ahead of the key because the reader needs it to create the right key type
        // before reading the rest.
        out.WriteU32(key->keyKind);
        key->Write(out);
    }
}

// Keys ascend in time; a time between two keys of one time cannot divide by their distance,
// and a time no pair encloses (a track out of order, or not a number) takes the last key.
template <typename Value>
void Sample(const AnimatedNode::KeyList& keys, float v, uint32_t& index, Value& out) {
    // The list must not be empty, since the first and last keys are read at once; both callers
    // check that.
    const size_t n = keys.size();
    if (v <= keys[0]->keyTime) {
        keys[0]->GetValue(out);
        return;
    }
    if (v >= keys[n - 1]->keyTime) {
        keys[n - 1]->GetValue(out);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const AnimationKey& key = *keys[i];
        // The first match wins, so of two keys at time 5 the earlier in the list gives the value
        // at exactly 5.
        if (key.keyTime == v) {
            key.GetValue(out);
            return;
        }
        if (i + 1 < n && key.keyTime < v && v < keys[i + 1]->keyTime) {
            // Updated only when the time falls between two keys; clamped times and exact hits
            // leave the index as it was.
            index = static_cast<uint32_t>(i);
            const float span = keys[i + 1]->keyTime - key.keyTime;
            if (!(span > 0.0f)) {
                keys[i + 1]->GetValue(out);
                return;
            }
            // The fraction runs from 0 at this key to 1 at the next: time 7.5 between keys at 5
            // and 10 gives 2.5 / 5 = 0.5.
            key.Interpolate(out, (v - key.keyTime) / span, *keys[i + 1]);
            return;
        }
    }
    keys[n - 1]->GetValue(out);
}

} // namespace

AnimatedNode::AnimatedNode() {
    mTypeCode = kTypeCode;
}

AnimatedNode::~AnimatedNode() = default;

// Only ever widens: a track over 2 to 8 followed by one over 0 to 5 leaves 0 to 8, and replacing a
// track with a shorter one does not narrow the range.
void AnimatedNode::WidenRange(KeyList& keys) {
    if (keys.empty()) {
        return;
    }
    std::vector<AnimationKey*> raw(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        raw[i] = keys[i].get();
    }
    float first = 0.0f;
    float last = 0.0f;
    // Step keys report no span: the range is left as it was.
    if (keys[0]->GetTimeRange(static_cast<uint32_t>(raw.size()), raw.data(), first, last)) {
        if (first < controller.minimum) {
            controller.minimum = first;
        }
        if (last > controller.maximum) {
            controller.maximum = last;
        }
    }
}

void AnimatedNode::SetPositionKeys(KeyList keys) {
    positionKeys = std::move(keys);
    // The old index referred to the keys just replaced.
    positionKeyIndex = 0;
    WidenRange(positionKeys);
}

void AnimatedNode::SetRotationKeys(KeyList keys) {
    rotationKeys = std::move(keys);
    rotationKeyIndex = 0;
    WidenRange(rotationKeys);
}

bool AnimatedNode::SamplePosition(float v, KvVector3& out) {
    if (positionKeys.empty()) {
        return false;
    }
    Sample(positionKeys, v, positionKeyIndex, out);
    return true;
}

bool AnimatedNode::SampleRotation(float v, KvQuaternion& out) {
    if (rotationKeys.empty()) {
        return false;
    }
    Sample(rotationKeys, v, rotationKeyIndex, out);
    return true;
}

void AnimatedNode::ApplyAt(float time) {
    // Returns before the controller is evaluated, so a node without keys leaves the controller's
    // state, such as a pending restart, as it is.
    if (positionKeys.empty() && rotationKeys.empty()) {
        return;
    }
    // Evaluated once and used for both tracks, so position and rotation belong to the same moment.
    const float v = controller.Evaluate(time);
    KvQuaternion rotation;
    if (SampleRotation(v, rotation)) {
        SetLocalRotationQuat(rotation);
    }
    KvVector3 position;
    if (SamplePosition(v, position)) {
        SetLocalPosition(position);
    }
    // Comes after both local values are set, so that the world transform takes in the two
    // together.
    UpdateTransform();
}

bool AnimatedNode::ReadTracks(KvBinaryReader& in, bool withIndices) {
    // Both tracks are read into local lists and handed over only when everything has succeeded, so
    // a good position track is not kept beside a failed rotation track.
    KeyList positions;
    KeyList rotations;
    const uint32_t positionIndex = withIndices ? in.ReadU32() : 0;
    const bool positionsRead = ReadKeys(in, PositionKind, kMinPositionKeyBytes, positions);
    const uint32_t rotationIndex = positionsRead && withIndices ? in.ReadU32() : 0;
    if (!positionsRead || !ReadKeys(in, RotationKind, kMinRotationKeyBytes, rotations) || !in.Ok()) {
        return false;
    }
    SetPositionKeys(std::move(positions));
    SetRotationKeys(std::move(rotations));
    // Has to follow the setters, which put both indices back to zero.
    positionKeyIndex = positionIndex;
    rotationKeyIndex = rotationIndex;
    return true;
}

bool AnimatedNode::Read(KvBinaryReader& in) {
    // Cleared before anything is read, so a failure in the node or controller part also leaves no
    // old keys behind.
    positionKeys.clear();
    rotationKeys.clear();
    if (!KvNode::Read(in) || !controller.Read(in)) {
        return false;
    }
    return ReadTracks(in, true);
}

bool AnimatedNode::Write(KvBinaryWriter& out) const {
    KvNode::Write(out);
    controller.Write(out);
    out.WriteU32(positionKeyIndex);
    WriteKeys(out, positionKeys);
    out.WriteU32(rotationKeyIndex);
    WriteKeys(out, rotationKeys);
    return true;
}

bool AnimatedNode::ReadPlacement(KvBinaryReader& in, uint32_t a, uint32_t b) {
    // ReadAnimation clears the tracks too, but it is not reached when the placement fails.
    positionKeys.clear();
    rotationKeys.clear();
    if (!KvNode::ReadPlacement(in, a, b)) {
        return false;
    }
    return ReadAnimation(in);
}

bool AnimatedNode::ReadAnimation(KvBinaryReader& in) {
    positionKeys.clear();
    rotationKeys.clear();
    if (!controller.ReadCompact(in)) {
        return false;
    }
    return ReadTracks(in, false);
}

bool AnimatedNode::WriteAnimation(KvBinaryWriter& out) const {
    controller.WriteCompact(out);
    WriteKeys(out, positionKeys);
    WriteKeys(out, rotationKeys);
    return true;
}

bool AnimatedNode::WritePlacement(KvBinaryWriter& out) const {
    KvNode::WritePlacement(out);
    return WriteAnimation(out);
}

void AnimatedNode::SetControllerFlag(uint8_t value) {
    // The base call passes the setting on to the children; the line after it covers this node's
    // own controller.
    KvNode::SetControllerFlag(value);
    controller.userFlagA = value;
}

void AnimatedNode::SetControllerFlagB(uint8_t value, uint8_t recursive) {
    KvNode::SetControllerFlagB(value, recursive);
    controller.userFlagC = value;
}

void AnimatedNode::RestartControllers(uint8_t recursive) {
    KvNode::RestartControllers(recursive);
    controller.Restart();
}

void AnimatedNode::SetControllerRestartMode(uint32_t mode, uint8_t recursive) {
    KvNode::SetControllerRestartMode(mode, recursive);
    controller.restartMode = mode;
}

void AnimatedNode::RequestControllerRestart(uint8_t value, uint8_t recursive) {
    KvNode::RequestControllerRestart(value, recursive);
    controller.restartPending = value;
}

// Drops the keys and indices but leaves the controller's range as the old tracks widened it. The
// base call then carries the clearing on to the children.
void AnimatedNode::ClearAnimation() {
    positionKeys.clear();
    rotationKeys.clear();
    positionKeyIndex = 0;
    rotationKeyIndex = 0;
    KvNode::ClearAnimation();
}
