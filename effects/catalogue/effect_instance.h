#pragma once

#include <cstddef>
#include <cstdint>

class KvBinaryReader;
class KvBinaryWriter;
class KvCamera;
class KvNode;
class KvRenderRoom;

// The id of a scene node that effects follow, saved in place of the node.
using EffectOwnerId = uint32_t;
inline constexpr EffectOwnerId kNoEffectOwner = 0xFFFFFFFFu;

// The serial number the next instance object built takes.
extern uint32_t EffectInstanceSerial;

// A live effect: an object of one of the instance types, taken from the type's pool, in its live
// list while it lives, and given back to the pool when it ends (EffectInstancePool). A pooled
// object is built once and carries effect after effect, so it keeps its serial number.
//
// Each instance type derives from it, adds its fields and ends with `mNextFree`, the pool's link
// (null while the instance is live, never saved). The live list links the instances themselves,
// so an effect that comes and goes allocates nothing. The pool calls the type's own versions of the
// hooks below; a type that has no use for one keeps the empty one here.
class EffectInstance {
public:
    // The header in front of every saved record: type, class index, keep, enabled, serial.
    static constexpr uint32_t kHeaderSize = 14;
    // Instance types 0 to 14; there is no type 9.
    static constexpr uint32_t kTypeCount = 15;
    // The type of an object that no instance type built.
    static constexpr uint32_t kNoType = 15;

    EffectInstance() : mSerial(EffectInstanceSerial++) {}
    virtual ~EffectInstance() = default;

    // The node is going: a type that follows it drops it and stays where it was.
    virtual void DetachObject(KvNode* node) { (void)node; }
    virtual void SetRelatedObject(KvRenderRoom* room) { (void)room; }
    virtual void SetEnabled(uint8_t enabled) { mEnabled = enabled; }

    void WriteHeader(KvBinaryWriter& out) const;
    // Takes every header field, the type too: the section that reads it checks the type.
    void ReadHeader(KvBinaryReader& in);

    // ---- the type's part, called by its pool ----
    // Its pool: blocks made at first, and blocks added whenever it runs empty.
    static constexpr int32_t kPoolBlocks = 8;
    static constexpr int32_t kPoolGrowth = 8;
    // The bytes of the type's fields in a saved record, the header not counted.
    static constexpr size_t kFieldBytes = 0;
    // Once a frame before the live instances' updates.
    static void BeginUpdate(float timeMs) { (void)timeMs; }
    // Once a frame for each live instance, with the game time in milliseconds. A type's Update may
    // return bool instead: true when the instance has ended, and the pool releases it.
    void Update(float timeMs, KvCamera* camera) { (void)timeMs, (void)camera; }
    void Draw(KvCamera* camera) { (void)camera; }
    // Around the live instances' draws, once a frame: a type drawing through shared batches
    // draws them after its instances marked what they show.
    static void BeginDraw(KvCamera* camera) { (void)camera; }
    static void EndDraw(KvCamera* camera) { (void)camera; }
    // The type's fields after the header, in their saved order.
    void WriteFields(KvBinaryWriter& out) const { (void)out; }
    void ReadFields(KvBinaryReader& in) { (void)in; }
    // The instance ends: the type's fields go back to their built values and what it holds is
    // freed.
    void Clear() {}

    uint32_t mType = kNoType;
    // The class within its family that made it; set by the family's create dispatch.
    uint32_t mClassIndex = 0;
    // A kept instance survives a partial release.
    uint8_t mKeep = 0;
    // Only enabled instances are saved.
    uint8_t mEnabled = 1;
    uint32_t mSerial;
    // Its type's live list (EffectLiveList): the next, newer instance and the previous, older
    // one; both null while the instance is free or unlisted.
    EffectInstance* mNextLive = nullptr;
    EffectInstance* mPreviousLive = nullptr;

protected:
    // Only the pool's blocks move instances, and only while they hold none that live.
    EffectInstance(const EffectInstance&) = default;
    EffectInstance& operator=(const EffectInstance&) = default;
};
