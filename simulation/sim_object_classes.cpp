/*
 * Holds the one default provider and points the global at it from the start.
 */
#include "simulation/sim_object_classes.h"

namespace {
OruDefaultSimObjectClasses sDefaultSimObjectClasses;
} // namespace

IOruSimObjectClasses* gIOruSimObjectClasses = &sDefaultSimObjectClasses;

OruDefaultSimObjectClasses& OruDefaultSimObjectClasses::Instance() {
    return sDefaultSimObjectClasses;
}
