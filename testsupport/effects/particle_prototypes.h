#pragma once

#include <memory>

class EffectManager;
class KvNode;

// A small sprite emitter below a root node: its controller counts 9600 ticks (two seconds at
// 4800 a second) and wraps, and it emits 30 sprites over them.
std::unique_ptr<KvNode> TsParticlePrototype(float controllerMaximum = 9600.0f);

// The catalogue's classes registered, its loaders run (no files found), and every particle class
// given a copy of the prototype. Installs the particle system's node reader and copier.
void TsGiveParticlePrototypes(EffectManager& catalogue, const KvNode& prototype);
void TsGiveParticlePrototypes(EffectManager& catalogue);
