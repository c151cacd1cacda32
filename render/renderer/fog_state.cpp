/*
 * Stores the fog values in one call and turns mode 4 into 3 on a device without range fog.
 */
#include "render/renderer/fog_state.h"

void KvFogState::Set(uint32_t mode, float red, float green, float blue, float start, float end,
                     float density) {
    // Virtual, so a derived device's override handles the mode here too.
    SetMode(mode);
    mRed = red;
    mGreen = green;
    mBlue = blue;
    mStart = start;
    mEnd = end;
    mDensity = density;
}

void KvFogState::SetMode(uint32_t mode) {
    mMode = mode == 4 && !SupportsRangeFog() ? 3 : mode;
}
