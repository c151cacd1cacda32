#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

// The debugging and presentation aids of the frame that the player switches from the console.
// They live for the whole run and are never saved; the frame and its labels read them each frame.
struct KvDisplaySwitches {
    // "hidecorpse": soldiers who are down keep a label, "<name>'s corpse".
    uint8_t mCorpseLabels = 0;
    // "names": the soldiers within the label range carry their names.
    uint8_t mDebugNames = 0;
    // 500 m by default; "names <distance>" sets it.
    float mLabelRangeSquared = 250000.0f;
    // "eviltwin": every texture the item models swap in becomes "eviltwin.kvb", for the rest of
    // the run.
    uint8_t mEvilTwin = 0;
    // "range": the target label and its distance under the reticle, whatever the IFF setting.
    uint8_t mRangeReadout = 0;
    // "showtextureprops": the surface readout.
    uint8_t mTextureReadout = 0;
    // "togglereticule": the reticle and the progress indicator are drawn only while on.
    uint8_t mReticle = 1;
};

extern KvDisplaySwitches gKvDisplaySwitches;

// The actor name the labels never show a soldier's name for.
extern const KvString kKvRefugeeActorName;

// "hidecorpse", "names", "eviltwin", "range", "showtextureprops" and "togglereticule". Made on the
// first call, which the display manager makes when it is constructed; idempotent.
void KvRegisterDisplayCommands();
