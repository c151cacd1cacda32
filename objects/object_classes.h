#pragma once

#include <cstdint>

#include "simulation/sim_object_classes.h"

// The creators of the game objects' classes that are built, for the simulation manager to
// register with the class factory.
class OruObjectClasses final : public IOruSimObjectClasses {
public:
    static OruObjectClasses& Instance();

    KvObjectFactory::Creator GetCreator(uint16_t classId) const override;
};
