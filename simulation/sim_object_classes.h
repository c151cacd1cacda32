#pragma once

#include <cstdint>

#include "framework/objects/object_factory.h"

// The creators of the simulation's object, state and kit classes, which live with the game
// objects and the data files, above or beside the simulation. The simulation manager registers
// them with the class factory in its own order.
class IOruSimObjectClasses {
public:
    // Null when the class is not built.
    virtual KvObjectFactory::Creator GetCreator(uint16_t classId) const = 0;

protected:
    ~IOruSimObjectClasses() = default;
};

// Until the game objects are wired: no classes.
class OruDefaultSimObjectClasses : public IOruSimObjectClasses {
public:
    static OruDefaultSimObjectClasses& Instance();

    KvObjectFactory::Creator GetCreator(uint16_t) const override { return nullptr; }
};

// Never null: the default until the composition root wires the game objects' classes.
extern IOruSimObjectClasses* gIOruSimObjectClasses;
