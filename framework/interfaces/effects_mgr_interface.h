#pragma once

#include "foundation/maths/vector.h"

class IKvNode;
// An effect instance; only the effects manager looks inside.
class OruEffect;

// What lower layers ask of the effects manager.
class IOruEffectsMgr {
public:
    // A new map is loading: its special effects start afresh.
    virtual void InitMapEffects() = 0;
    // A tracer line: colour as red, green, blue and alpha.
    virtual void CreateLineEffect(const KvVector3& begin, const KvVector3& end, const float colour[4],
                                  float width, float length) {
        (void)begin, (void)end, (void)colour, (void)width, (void)length;
    }
    // Detaches the effect from the node it follows and gives it back; null is ignored.
    virtual void ReleaseAttachedEffect(OruEffect* effect, IKvNode* node) { (void)effect, (void)node; }
    // Stops the muzzle flash kept for the node and removes every effect attached to it.
    virtual void RemoveNodeEffects(IKvNode* node) { (void)node; }

protected:
    ~IOruEffectsMgr() = default;
};

// Until an effects manager is wired: no effects to set up.
class OruDefaultEffectsMgr : public IOruEffectsMgr {
public:
    static OruDefaultEffectsMgr& Instance();

    void InitMapEffects() override {}
};

// Never null: the default until the composition root wires the effects manager.
extern IOruEffectsMgr* gIOruEffectsMgr;
