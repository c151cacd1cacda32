#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/framework/component.h"

class KvGameMessage;
class KvRootContainer;
class UIColorPalette;

// A component of the UI type from the factory, named and placed as a test gives it; containers
// keep their own state word unless one is given.
std::unique_ptr<KvComponent> TsUIComponent(uint8_t type, const char* name, int32_t x = 0, int32_t y = 0,
                                           int32_t width = 0, int32_t height = 0);
// The same with its state word.
std::unique_ptr<KvComponent> TsUIComponent(uint8_t type, const char* name, uint32_t state);
// Its textured quad: the texture, its size in pixels, a colour reference and the render mode.
void TsUIQuad(KvComponent& component, const char* texture, float textureSize, uint32_t color,
              uint8_t renderMode = 1);
// A palette of one table of packed ARGB colours.
std::unique_ptr<UIColorPalette> TsUIPalette(const std::vector<uint32_t>& argb);
// The bytes read into the root as a UI file, with the palette taking its block; the reader's
// verdict.
bool TsReadUIFile(const std::vector<uint8_t>& bytes, KvRootContainer& root, UIColorPalette& palette);
// The message handed straight to the component, as the UI delivers its own, then released.
void TsDeliver(KvComponent& component, KvGameMessage* message);
// An open (181) of the screen from no sender, without remembering an opener, posted to the local
// player as the game's own are.
void TsPostOpenScreen(const char* name);
