/*
 * Loads, saves, copies and plays geometry whose positions are blended from targets. Reading takes
 * the geometry, then the controller, then the keys, weights and targets. When played, the
 * controller turns time into a parameter, the two keys around it set the weights, and the weighted
 * targets overwrite the positions, from which planes and bounds are worked out again. Reading and
 * CopyFrom leave the target spheres at their defaults, so ComputeTargetBounds has to run before
 * the blended sphere means anything.
 */
#include "effects/particles/morph_geometry.h"

#include <algorithm>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

// Also marks the reader failed, since a fault such as a key naming a missing target is found in
// bytes that read without error. Returns false so a caller can log and leave in one statement.
bool MorphDamage(KvBinaryReader& in, const std::string& what, size_t offset) {
    KvLog("KvMorphGeometryObject::Read: ", what, " in ", in.Source(), " at offset ", offset, "\n");
    in.SetFailed();
    return false;
}

} // namespace

KvMorphGeometryObject::KvMorphGeometryObject() {
    mTypeCode = kTypeCode;
}

std::unique_ptr<KvTransformObject> KvMorphGeometryObject::ReadNodeChild(KvBinaryReader& in) {
    auto morph = std::make_unique<KvMorphGeometryObject>();
    morph->mRefCount = 1;
    if (!morph->Read(in)) {
        return nullptr;
    }
    morph->UpdateBounds();
    morph->ComputeTargetBounds();
    return morph;
}

bool KvMorphGeometryObject::Read(KvBinaryReader& in) {
    // Cleared before anything can fail: ReadMorph replaces the members only at its end, so an
    // object read a second time would otherwise keep its old keys after a failure.
    mKeys.clear();
    // A geometry part that fails has said why.
    if (!KvGeometryObject::Read(in)) {
        return false;
    }
    const size_t at = in.Position();
    if (!mController.Read(in)) {
        return MorphDamage(in, "cut controller", at);
    }
    return ReadMorph(in);
}

bool KvMorphGeometryObject::ReadMorph(KvBinaryReader& in) {
    const size_t modeAt = in.Position();
    const uint32_t mode = in.ReadU32();
    const uint32_t keyCount = in.ReadU32();
    // Sampled before CheckCount, so the message can tell a stream that ended inside the count from
    // a count that is too large.
    const bool cut = in.Failed();
    // Checked before the reserve below, so a damaged count cannot ask for a huge allocation. The
    // logged offset skips the four bytes of the blend mode.
    if (!in.CheckCount(keyCount, KvSplineWeightKey::kStreamBytes, kMaxKeys)) {
        return MorphDamage(in, KvCountFault("key", keyCount, cut), modeAt + 4);
    }
    std::vector<std::unique_ptr<KvSplineWeightKey>> keys;
    keys.reserve(keyCount);
    const size_t keysAt = in.Position();
    for (uint32_t k = 0; k < keyCount; ++k) {
        keys.push_back(std::make_unique<KvSplineWeightKey>());
        keys.back()->Read(in);
    }
    const size_t targetsAt = in.Position();
    const uint32_t targetCount = in.ReadU32();
    const bool cutTargets = in.Failed();
    const size_t vertices = mPositions.size();
    // A target costs a four-byte weight and twelve bytes for each position: with 3 positions and 2
    // targets, 2 * (4 + 36) = 80 bytes must be left.
    if (!in.CheckCount(targetCount, 4 + vertices * 12, kMaxTargets)) {
        return MorphDamage(in, KvCountFault("target", targetCount, cutTargets), targetsAt);
    }
    // The keys come before the target count in the stream, so they can be checked only now; keysAt
    // was kept to give the offset of the bad one. The index must be below the target count, while
    // the number of weights may equal it.
    for (uint32_t k = 0; k < keyCount; ++k) {
        const KvSplineWeightKey& key = *keys[k];
        if (key.mWeightIndex >= targetCount || key.mWeightCount > targetCount) {
            return MorphDamage(
                in,
                "key " + std::to_string(k) + " names target " + std::to_string(key.mWeightIndex) + " and " +
                    std::to_string(key.mWeightCount) + " weights of " + std::to_string(targetCount),
                keysAt + size_t{k} * KvSplineWeightKey::kStreamBytes);
        }
    }
    std::vector<float> weights(targetCount);
    for (float& weight : weights) {
        weight = in.ReadF32();
    }
    std::vector<std::vector<KvVector3>> targets(targetCount, std::vector<KvVector3>(vertices));
    for (std::vector<KvVector3>& target : targets) {
        for (KvVector3& p : target) {
            ReadVector3(in, p);
        }
    }
    if (in.Failed()) {
        return MorphDamage(in, "cut targets", targetsAt);
    }
    // The members change only once the whole tail has been read, so a failure cannot pair new keys
    // with old targets.
    mBlendMode = mode;
    mKeys = std::move(keys);
    mWeights = std::move(weights);
    mTargets = std::move(targets);
    mTargetSpheres.assign(targetCount, KvSphere());
    mLastKey = 0;
    return true;
}

bool KvMorphGeometryObject::Write(KvBinaryWriter& out) const {
    KvGeometryObject::Write(out);
    mController.Write(out);
    out.WriteU32(mBlendMode);
    out.WriteU32(static_cast<uint32_t>(mKeys.size()));
    for (const auto& key : mKeys) {
        key->Write(out);
    }
    out.WriteU32(static_cast<uint32_t>(mTargets.size()));
    for (size_t m = 0; m < mTargets.size(); ++m) {
        // Exactly as many weights as the target count just written: three targets with two weights
        // get a 0 for the third.
        out.WriteF32(m < mWeights.size() ? mWeights[m] : 0.0f);
    }
    // Every target as many positions as the geometry has, so the reader finds what it counts.
    for (const std::vector<KvVector3>& target : mTargets) {
        for (size_t v = 0; v < mPositions.size(); ++v) {
            WriteVector3(out, v < target.size() ? target[v] : KvVector3());
        }
    }
    return true;
}

void KvMorphGeometryObject::CopyFrom(const KvMorphGeometryObject& source) {
    // Without this, clearing mKeys below would empty the source before it is copied.
    if (&source == this) {
        return;
    }
    mController.CopyFrom(source.mController);
    KvGeometryObject::CopyFrom(source);
    mBlendMode = source.mBlendMode;
    mKeys.clear();
    for (const auto& key : source.mKeys) {
        mKeys.push_back(std::make_unique<KvSplineWeightKey>(*key));
    }
    mWeights = source.mWeights;
    mTargets = source.mTargets;
    for (std::vector<KvVector3>& target : mTargets) {
        target.resize(mPositions.size());
    }
    mTargetSpheres.assign(mTargets.size(), KvSphere());
}

void KvMorphGeometryObject::CopyAsChild(const KvGeometryObject& source) {
    // A source of another geometry kind gives only its geometry part: the keys and targets already
    // here stay.
    if (const auto* morph = dynamic_cast<const KvMorphGeometryObject*>(&source)) {
        CopyFrom(*morph);
    } else {
        KvGeometryObject::CopyFrom(source);
    }
    UpdateBounds();
    ComputeTargetBounds();
}

void KvMorphGeometryObject::ComputeTargetBounds() {
    // At least one sphere is kept, so the reset of the first below is valid even with no targets.
    mTargetSpheres.resize(std::max<size_t>(mTargets.size(), 1));
    if (mPositions.empty()) {
        mTargetSpheres[0] = KvSphere();
        return;
    }
    for (size_t m = 0; m < mTargets.size(); ++m) {
        mTargetSpheres[m].SetFromPoints(static_cast<int>(mTargets[m].size()), mTargets[m].data());
    }
}

void KvMorphGeometryObject::Apply(float t) {
    const size_t count = mKeys.size();
    if (count < 2) {
        return;
    }
    size_t i = 0;
    // Outside the keys the nearest interval is used and the fraction leaves 0 to 1: with keys at
    // 0, 10 and 20, t = 25 gives i = 1 and a fraction of 1.5. mLastKey is not updated at these
    // ends.
    if (t <= mKeys[0]->mTime) {
        i = 0;
    } else if (t >= mKeys[count - 1]->mTime) {
        i = count - 2;
    } else {
        // A t equal to a key's time starts that key's interval: at t = 10 the first interval fails
        // because 10 < 10 is false, then key 1 matches with a fraction of 0.
        while (i + 1 < count && !(mKeys[i]->mTime == t || (mKeys[i]->mTime < t && t < mKeys[i + 1]->mTime))) {
            ++i;
        }
        // A NaN t fails every comparison, runs the search off the end and leaves with nothing
        // changed.
        if (i + 1 >= count) {
            return;
        }
        mLastKey = static_cast<uint32_t>(i);
    }
    const KvSplineWeightKey& from = *mKeys[i];
    const KvSplineWeightKey& to = *mKeys[i + 1];
    const float interval = to.mTime - from.mTime;
    if (interval == 0.0f) {
        return;
    }
    from.Evaluate((t - from.mTime) / interval, to, mWeights);

    const size_t targets = std::min(mTargets.size(), mWeights.size());
    // With an unknown blend mode the weights are already refreshed, but the positions and the
    // sphere stay.
    if (targets == 0 || (mBlendMode != kBlendSum && mBlendMode != kBlendOverFirst)) {
        return;
    }
    // Over the first target, target 0 is taken whole and its own weight is ignored. Weights 0.25
    // and 0.75 give T0 + 0.75 T1 there, against 0.25 T0 + 0.75 T1 for the sum.
    const size_t first = mBlendMode == kBlendSum ? 0 : 1;
    const bool haveSpheres = mTargetSpheres.size() >= targets;
    KvSphere sphere;
    for (size_t v = 0; v < mPositions.size(); ++v) {
        KvVector3 p = first == 0 || v >= mTargets[0].size() ? KvVector3() : mTargets[0][v];
        for (size_t m = first; m < targets; ++m) {
            if (v < mTargets[m].size()) {
                p = p + mWeights[m] * mTargets[m][v];
            }
        }
        mPositions[v] = p;
    }
    // The sphere is blended with the same weights and start as the positions.
    if (haveSpheres) {
        if (first == 1) {
            sphere = mTargetSpheres[0];
        }
        for (size_t m = first; m < targets; ++m) {
            sphere.mCenter = sphere.mCenter + mWeights[m] * mTargetSpheres[m].mCenter;
            sphere.mRadius += mWeights[m] * mTargetSpheres[m].mRadius;
        }
        mLocalSphere = sphere;
    }
}

void KvMorphGeometryObject::Animate(float time) {
    if (mKeys.empty()) {
        return;
    }
    // Has to come before the planes. The blend overwrites mPositions in place without resizing it,
    // so the corners' pointers stay valid and see the new values.
    Apply(mController.Evaluate(time));
    for (const auto& mesh : mSubMeshes) {
        for (KvMeshTriangle& triangle : mesh->mTriangles) {
            const KvMeshCorner* c0 = triangle.mCorners[0];
            const KvMeshCorner* c1 = triangle.mCorners[1];
            const KvMeshCorner* c2 = triangle.mCorners[2];
            if (!c0 || !c1 || !c2 || !c0->mPosition || !c1->mPosition || !c2->mPosition) {
                continue;
            }
            // Corners (0,0,0), (1,0,0) and (0,1,0) give (1,0,0) x (-1,1,0) = (0,0,1): the corner
            // order decides which way the plane faces.
            const KvVector3 n =
                KvVector3::Cross(*c1->mPosition - *c0->mPosition, *c2->mPosition - *c1->mPosition);
            const float lengthSquared = n.LengthSquared();
            // Corners that coincide have no plane to give: the triangle keeps the one it had.
            if (!(lengthSquared > 0.0f)) {
                continue;
            }
            const KvVector3 unit = n * FastInvSqrt(lengthSquared);
            triangle.mPlane = KvPlane(unit.x, unit.y, unit.z, -KvVector3::Dot(unit, *c0->mPosition));
        }
    }
    UpdateBounds();
    // The positions moved: the next draw copies them into the device buffers.
    mGeometryDirty = 1;
}
