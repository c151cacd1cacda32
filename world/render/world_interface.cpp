/*
 * Gives callers the installed world interface, or a shared default object while the global pointer
 * is null.
 */
#include "world/render/world_interface.h"

namespace {

class KvNoWorldInterface final : public IKvWorldInterface {};

KvNoWorldInterface gNoWorldInterface;

} // namespace

IKvWorldInterface* gKvWorldInterface = nullptr;

IKvWorldInterface& GetWorldInterface() {
    return gKvWorldInterface ? *gKvWorldInterface : gNoWorldInterface;
}
