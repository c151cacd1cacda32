#pragma once

#include "foundation/maths/vector.h"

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
