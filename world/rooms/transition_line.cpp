/*
 * Holds the plane geometry of a transition line and the links to the levels on its two sides.
 * SetEnds derives the line equation, normal and length together, so the ends should change only
 * through it. Crossing tests use the equation, while signed distance and nearness use the normal;
 * flipping the normal therefore changes the sign of the distance but not the crossings.
 */
#include "world/rooms/transition_line.h"

#include <cmath>

#include "foundation/maths/intersection_2d.h"
#include "foundation/maths/maths.h"
#include "world/rooms/sim_level.h"
#include "world/scene/sim_settings.h"

void KvTransitionLine::SetEnds(const KvVector2& a, const KvVector2& b) {
    mA = a;
    mB = b;
    // An upright line has no slope, so it is stored as x - a.x = 0; ends at x 2 give (1, 0, -2).
    if (b.x == a.x) {
        mLine[0] = 1.0f;
        mLine[1] = 0.0f;
        mLine[2] = -a.x;
    } else {
        const float m = (b.y - a.y) / (b.x - a.x);
        mLine[0] = m;
        mLine[1] = -1.0f;
        mLine[2] = a.y - m * a.x;
    }
    // This is b - a turned a quarter left, so swapping the ends reverses the normal. Coinciding
    // ends give a zero normal.
    const KvVector2 n(a.y - b.y, b.x - a.x);
    const float squared = KvVector2::Dot(n, n);
    mNormal = squared > 0.0f ? n * FastInvSqrt(squared) : KvVector2();
    mLength = FastSqrt(KvVector2::Dot(b - a, b - a));
}

void KvTransitionLine::SetFloorPoints(const KvVector3& second, const KvVector3& first) {
    mSecondFloorPoint = second;
    mFirstFloorPoint = first;
}

KvSimLevel* KvTransitionLine::GetOtherLevel(const KvSimLevel* level) const {
    // A level on neither side also gets the first level.
    return mFirstLevel != level ? mFirstLevel : mSecondLevel;
}

bool KvTransitionLine::SetPathPoint(const KvSimLevel* level, int32_t index) {
    if (level == mFirstLevel) {
        mFirstPathPoint = index;
        return true;
    }
    if (level == mSecondLevel) {
        mSecondPathPoint = index;
        return true;
    }
    return false;
}

bool KvTransitionLine::GetPathPoint(const KvSimLevel* level, int32_t& index) const {
    if (level == mFirstLevel) {
        index = mFirstPathPoint;
        return true;
    }
    if (level == mSecondLevel) {
        index = mSecondPathPoint;
        return true;
    }
    return false;
}

bool KvTransitionLine::IsCrossedBy(const KvVector2& p, const KvVector2& q) const {
    const float sp = mLine[0] * p.x + mLine[1] * p.y + mLine[2];
    const float sq = mLine[0] * q.x + mLine[1] * q.y + mLine[2];
    const bool opposite = (sp < 0.0f && sq > 0.0f) || (sp > 0.0f && sq < 0.0f);
    // Only a start on the line counts, so a walk that stops there and then continues crosses once.
    return (opposite || sp == 0.0f) && SegmentsIntersect2D(p, q, mA, mB) != 0;
}

float KvTransitionLine::SignedDistance(const KvVector2& p) const {
    return KvVector2::Dot(p - mA, mNormal);
}

bool KvTransitionLine::IsNear(const KvVector2& p, float radius) const {
    return SegmentTouchesCircle2D(mA, mB, mNormal, p, radius);
}

KvVector3 KvTransitionLine::GetMidpoint() const {
    return KvVector3((mA.x + mB.x) * 0.5f, (mA.y + mB.y) * 0.5f, mHeight);
}

float KvTransitionLine::MidpointDistance(const KvTransitionLine& other) const {
    const float distance = FastSqrt(DistanceSquaredVector3(GetMidpoint(), other.GetMidpoint()));
    // This also keeps a line from being its own nearest neighbour.
    return distance < 1.0f ? FLT_MAX : distance;
}

bool KvTransitionLine::IsSteep() const {
    if (!mFirstLevel || !mSecondLevel) {
        return false;
    }
    const KvPathPoint* first = mFirstLevel->GetPathPoint(mFirstPathPoint);
    const KvPathPoint* second = mSecondLevel->GetPathPoint(mSecondPathPoint);
    if (!first || !second) {
        return false;
    }
    return std::fabs(first->mPosition.z - second->mPosition.z) > KvSimSettings::Get().mClimbHeight;
}
