#pragma once

#include <cfloat>
#include <cstdint>

class KvBinaryReader;
class KvBinaryWriter;

// Turns a time into a value inside [minimum, maximum]: a ramp, a ramp wrapped into the range or
// one folded back and forth in it. Its owners (animated nodes, particle systems, animated UI
// models) give it its range by a read or a copy, and override Apply to use the value.
class FloatController {
public:
    // Stream sizes of the two forms; the compact one predates the two leading flags.
    static constexpr uint32_t kFullSize = 33;
    static constexpr uint32_t kCompactSize = 31;

    enum : uint32_t { kKindLinear = 0, kKindWrap = 1, kKindPingPong = 3 };

    FloatController() = default;
    virtual ~FloatController() = default;
    FloatController(const FloatController&) = default;
    FloatController& operator=(const FloatController&) = default;

    // The owner's hook; the controller itself does nothing with the time.
    virtual void Apply(float time) { (void)time; }
    // The reads return false once the reader has failed; the fields then hold what was read.
    virtual bool Read(KvBinaryReader& in);
    virtual bool Write(KvBinaryWriter& out) const;
    virtual bool ReadCompact(KvBinaryReader& in);
    virtual bool WriteCompact(KvBinaryWriter& out) const;

    float Evaluate(float t);
    void Restart();
    // Everything but the two leading flags, which belong to the owner.
    void CopyFrom(const FloatController& other);

    uint8_t userFlagA = 0;
    uint8_t userFlagB = 0;
    uint32_t restartMode = 0;
    uint32_t kind = kKindLinear;
    float userValue = 0.0f;
    // An empty range until the owner gives one.
    float minimum = FLT_MAX;
    float maximum = FLT_MIN;
    float rate = 1.0f;
    float offset = 0.0f;
    uint8_t restartPending = 1;
    uint8_t userFlagC = 1;
    uint8_t userFlagD = 0;

private:
    void ReadTail(KvBinaryReader& in);
    void WriteTail(KvBinaryWriter& out) const;
};
