#pragma once

#include <cstdint>
#include <memory>

class KvGeometryObject;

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
    std::unique_ptr<KvGeometryObject> mGeometry;
};

// The 8 cm square every hole is: four corners in the square's own plane z = 0, facing up, named
// "bullethole" and showing the first quarter of the hole pictures.
std::unique_ptr<KvGeometryObject> BuildBulletHoleMesh();
