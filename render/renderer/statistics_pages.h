#pragma once

#include <cstdint>
#include <functional>

#include "render/images/color.h"

class KvRenderer;

// Where the pages' lines go: pixel x and y of the frame, the colour and the text.
using KvStatisticsText = std::function<void(float x, float y, const KvColor& color, const char16_t* text)>;

// The statistics pages of one frame against their budgets: a line over budget is drawn red or
// yellow whatever the page mask says, one within budget green only while its page's bit is set.
// `height` is the frame's; `textureMemoryInUse` the bytes of texture memory taken. True when
// some figure is over its budget.
bool KvDrawStatisticsPages(const KvRenderer& renderer, uint32_t height, uint32_t textureMemoryInUse,
                           const KvStatisticsText& draw);

extern const KvColor kKvStatsRed;
extern const KvColor kKvStatsGreen;
extern const KvColor kKvStatsYellow;
