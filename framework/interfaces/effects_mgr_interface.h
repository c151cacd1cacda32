#pragma once

// What lower layers ask of the effects manager.
class IOruEffectsMgr {
public:
    // A new map is loading: its special effects start afresh.
    virtual void InitMapEffects() = 0;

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
