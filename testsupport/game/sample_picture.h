#pragma once

// The colours of the sample training yard as the player's soldier sees it, for the tests that
// count them in regions of a frame or a window grab.
struct TsRgb {
    int r, g, b;
};

// The sky's blue.
inline bool TsIsSkyColour(TsRgb c) {
    return c.b > c.r + 30 && c.b > c.g + 10;
}
// Earth, road, grass or a wall: lit, and not the sky's blue.
inline bool TsIsGroundColour(TsRgb c) {
    return !TsIsSkyColour(c) && c.r + c.g + c.b > 120;
}
// The woodland green of the sample soldiers' camouflage, lit: nothing else of the court is
// green, and an unlit or untextured soldier is not.
inline bool TsIsSoldierColour(TsRgb c) {
    return c.g > c.r + 15 && c.g > c.b + 15;
}
// The olive of the sample kit (rifles, helmets, packs): green over red over blue, darker and
// less green than the camouflage.
inline bool TsIsKitColour(TsRgb c) {
    return c.g > c.b + 10 && c.r > c.b && c.g >= c.r;
}
// A soldier as he stands with his kit.
inline bool TsIsSoldierOrKitColour(TsRgb c) {
    return TsIsSoldierColour(c) || TsIsKitColour(c);
}
