#include "effects/particles/particle_affectors.h"

IOruSimulationMgr::RoomRayFunction ParticleWorldCollider::sCollide = nullptr;
IOruSimulationMgr::RoomReaderFunction ParticleWorldCollider::sReadContext = nullptr;
IOruSimulationMgr::RoomWriterFunction ParticleWorldCollider::sWriteContext = nullptr;

void ParticleWorldCollider::InstallHooks(IOruSimulationMgr::RoomRayFunction collide,
                                         IOruSimulationMgr::RoomReaderFunction readContext,
                                         IOruSimulationMgr::RoomWriterFunction writeContext) {
    sCollide = collide;
    sReadContext = readContext;
    sWriteContext = writeContext;
}
