#pragma once

#include <cstdint>

class KvBinaryReader;
class KvBinaryWriter;
class KvCamera;

// The cracks in one pane of glass. Until the cracks are built none is ever made, so none is
// ever saved and none can be read back.
class GlassCrack {
public:
    void Update() {}
    void Draw(KvCamera* camera) { (void)camera; }
    void Write(KvBinaryWriter& out) const { (void)out; }
    // False: there is no crack stream to read yet.
    bool Read(KvBinaryReader& in) {
        (void)in;
        return false;
    }

    uint8_t mActive = 1;
};
