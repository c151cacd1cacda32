/*
 * Defines the three link pointers, null from static initialization on.
 */
#include "state/state_links.h"

IOruStateSimulationLink* gOruStateSimulationLink = nullptr;
IOruStateNetworkLink* gOruStateNetworkLink = nullptr;
IOruStateUILink* gOruStateUILink = nullptr;
