/*
 * Turns a node's children towards the camera at draw time. A transform update stores the unturned
 * world rotation; Draw then calls FaceCamera, which multiplies a turn onto that stored rotation
 * and updates the children before they are drawn. The transform therefore has to be updated before
 * the first draw. The facing mode picks the turn and follows the node's own data in both the
 * stream and the placement form.
 */
#include "scene/objects/billboard_node.h"

#include <cmath>

#include "foundation/maths/maths.h"
#include "foundation/maths/quaternion.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"

bool KvBillboardNode::Read(KvBinaryReader& in) {
    if (!KvNode::Read(in)) {
        return false;
    }
    mFacingMode = in.ReadU32();
    return in.Ok();
}

bool KvBillboardNode::Write(KvBinaryWriter& out) const {
    KvNode::Write(out);
    out.WriteU32(mFacingMode);
    return true;
}

bool KvBillboardNode::WritePlacement(KvBinaryWriter& out) const {
    KvNode::WritePlacement(out);
    out.WriteU32(mFacingMode);
    return true;
}

bool KvBillboardNode::ReadPlacement(KvBinaryReader& in, uint32_t a, uint32_t b) {
    if (!KvNode::ReadPlacement(in, a, b)) {
        return false;
    }
    mFacingMode = in.ReadU32();
    return in.Ok();
}

void KvBillboardNode::ComputeWorldTransform() {
    KvNode::ComputeWorldTransform();
    // FaceCamera overwrites mWorldRotation, so this copy keeps the turns from piling up from draw
    // to draw.
    mSavedRotation = mWorldRotation;
}

void KvBillboardNode::FaceCamera(const KvVector3& eye, const KvVector3& forward, const KvVector3& up,
                                 const KvVector3& right) {
    const KvMatrix33& s = mSavedRotation;
    // Where no branch below fills m, its default is multiplied in, which has to be the identity
    // for the saved rotation to survive.
    KvMatrix33 m;
    // A row vector times the matrix multiplies by its transpose, the inverse of a rotation, so
    // world directions come out in the node's unturned axes.
    auto toNode = [&](const KvVector3& w) {
        KvVector3 out;
        Vector3TimesMatrix33(out, w, s);
        return out;
    };
    if (mFacingMode == 0 || mFacingMode == 1) {
        KvVector3 v = toNode(KvVector3::Subtract(eye, mWorldPosition));
        if (mWorldScale != 0.0f) {
            v = KvVector3::Scale(1.0f / mWorldScale, v);
        }
        if (mFacingMode == 0) {
            const float length = FastSqrt(KvVector3::Dot(v, v));
            // A camera at the node leaves the zero vector as it is.
            if (std::fabs(length) > 1e-6f) {
                v = KvVector3::Scale(1.0f / length, v);
            }
            const KvVector3 h =
                KvVector3::Scale(FastInvSqrt(v.x * v.x + v.y * v.y), KvVector3(v.x, v.y, 0.0f));
            // Two arcs instead of one: x swings level to the heading h, then h tilts to v. For v =
            // (0.6, 0, 0.8), h is (1, 0, 0) and just the tilt remains.
            KvQuaternion q1;
            q1.SetRotationArc(KvVector3(1.0f, 0.0f, 0.0f), h);
            KvQuaternion q2;
            q2.SetRotationArc(h, v);
            KvQuaternion q;
            QuaternionMultiply(q, q2, q1);
            m.SetFromQuaternion(q);
            m.Transpose();
        } else {
            // Height is dropped: an eye at (0, -2, 7) gives (0, -1). On the z axis the length is 0
            // and m stays as it was.
            const float length = std::sqrt(v.x * v.x + v.y * v.y);
            if (length > 0.0f) {
                const float x = v.x / length;
                const float y = v.y / length;
                // The turn about z that takes the node's x axis to (x, y).
                m = KvMatrix33(x, -y, 0.0f, y, x, 0.0f, 0.0f, 0.0f, 1.0f);
            }
        }
    } else if (mFacingMode == 2) {
        const KvVector3 a = toNode(KvVector3::Scale(-1.0f, forward));
        const KvVector3 b = toNode(up);
        const KvVector3 c = toNode(right);
        if (std::sqrt(b.y * b.y + c.y * c.y) > 1e-6f) {
            // With a = (-1, 0, 0) and b = (0, 1, 0) the columns are (0, 0, -1), (0, 1, 0) and (1,
            // 0, 0); negating a in the last keeps this a rotation and not a mirror.
            m.SetColumn(0, KvVector3::Cross(a, b));
            m.SetColumn(1, b);
            m.SetColumn(2, KvVector3::Scale(-1.0f, a));
        }
    }
    Matrix33Multiply(mWorldRotation, s, m);
    for (KvTransformObject* child : mChildren) {
        child->UpdateWorld();
    }
}

void KvBillboardNode::Draw(KvCamera* camera, uint32_t category) {
    if (!camera) {
        return;
    }
    FaceCamera(camera->mWorldPosition, camera->mDirection, camera->mUp, camera->mRightAxis);
    for (KvTransformObject* child : mChildren) {
        child->Draw(camera, category);
    }
}
