#include "world/scene/sim_settings.h"

KvSimSettings* gKvSimSettings = nullptr;

void KvSimSettings::Create() {
    if (!gKvSimSettings) {
        gKvSimSettings = new KvSimSettings();
    }
}

void KvSimSettings::Destroy() {
    delete gKvSimSettings;
    gKvSimSettings = nullptr;
}

KvSimSettings& KvSimSettings::Get() {
    Create();
    return *gKvSimSettings;
}
