#pragma once

#include <cstdint>

class KvBinaryReader;
class KvBinaryWriter;
class KvCamera;

// A piece of debris an explosion throws. Until the debris is built no piece is ever launched,
// so none is saved and none can be read back.
class DebrisProjectile {
public:
    virtual ~DebrisProjectile() = default;

    virtual void Update() {}
    virtual void Draw(KvCamera* camera) { (void)camera; }
    void Deactivate() { mActive = 0; }
    void Write(KvBinaryWriter& out) const { (void)out; }
    // False: there is no piece stream to read yet.
    bool Read(KvBinaryReader& in) {
        (void)in;
        return false;
    }

    uint8_t mActive = 0;
};

// A spent shell casing a weapon ejects.
class BrassProjectile : public DebrisProjectile {};
