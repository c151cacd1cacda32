#include "simulation/oru_sim_controller.h"

OruSimController::OruSimController(const KvString& name) : KvSimController(name) {}

OruSimController::~OruSimController() = default;

KvObject* OruSimController::CreateObject() {
    return static_cast<KvGameObject*>(new OruSimController(KvString("")));
}
