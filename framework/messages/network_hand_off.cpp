/*
 * Defines the hand-off pointer, null until an implementation is put there.
 */
#include "framework/messages/network_hand_off.h"

IKvNetworkHandOff* gKvNetworkHandOff = nullptr;
