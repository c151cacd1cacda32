#pragma once

#include <cstdint>
#include <memory>

#include "foundation/maths/vector.h"

class KvGeometryObject;
class KvNode;
class KvBulletHoleHolder;

// One slot of the effects manager's ring of bullet holes: the square it moves to each new hole
// and the surface material that chose the hole's picture.
struct BulletHole {
    BulletHole();
    ~BulletHole();
    BulletHole(BulletHole&& other) noexcept;
    BulletHole& operator=(BulletHole&& other) noexcept;

    // A slot whose square is a copy of the source slot's.
    static BulletHole CopyOf(const BulletHole& source);

    uint32_t mMaterial = 0;
    // The corner of the picture on the square: 0 or 0.5 each.
    float mUOffset = 0.0f;
    float mVOffset = 0.0f;
    // Where and how the hole was placed, in its node's frame, kept as given: a saved game gives
    // them back exactly instead of deriving them again from the square (which would creep by a
    // rounding at every save).
    KvVector3 mPoint;
    KvVector3 mNormal{0.0f, 0.0f, 1.0f};
    std::unique_ptr<KvGeometryObject> mGeometry;
    // The node the square hangs under, or null; it lets go when the node goes first.
    std::unique_ptr<KvBulletHoleHolder> mHolder;

    KvNode* GetParentNode() const;
    // Off its node (if on one), then under `node` (if given); its own reference stays.
    void HangUnder(KvNode* node);
};

// The 8 cm square every hole is: four corners in the square's own plane z = 0, facing up, named
// "bullethole" and showing the first quarter of the hole pictures.
std::unique_ptr<KvGeometryObject> BuildBulletHoleMesh();
