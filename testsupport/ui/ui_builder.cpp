/*
 * Builds small interface pieces for tests and hands them files and messages. Components come from
 * the same factory that the UI types go through, and palettes are made in memory. Messages take
 * one of two ways: delivered at once to a component and released, or posted to the local player.
 */
#include "testsupport/ui/ui_builder.h"

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/root_container.h"

std::unique_ptr<KvComponent> TsUIComponent(uint8_t type, const char* name, int32_t x, int32_t y,
                                           int32_t width, int32_t height) {
    std::unique_ptr<KvComponent> component = UIComponentFactory(type);
    component->SetName(KvWString(name));
    component->SetRelativePosition(x, y);
    component->SetSize(width, height);
    return component;
}

// The type of the third argument picks the overload: 0x13u is a state word, while a plain 0x13 is
// an x position. The word set here replaces whatever the factory gave.
std::unique_ptr<KvComponent> TsUIComponent(uint8_t type, const char* name, uint32_t state) {
    std::unique_ptr<KvComponent> component = TsUIComponent(type, name);
    component->SetStateWord(state);
    return component;
}

void TsUIQuad(KvComponent& component, const char* texture, float textureSize, uint32_t color,
              uint8_t renderMode) {
    component.SetTextureName(KvWString(texture));
    component.SetTextureSize(textureSize, textureSize);
    component.SetColorRef(color);
    component.SetRenderMode(renderMode);
    component.SetHasMesh(true);
}

std::unique_ptr<UIColorPalette> TsUIPalette(const std::vector<uint32_t>& argb) {
    auto palette = std::make_unique<UIColorPalette>();
    auto table = std::make_unique<UIColorTable>();
    for (uint32_t color : argb) {
        // Colours keep their order, so the third one given has index 2 in the table.
        table->AddColor(color);
    }
    palette->AddTable(std::move(table));
    return palette;
}

bool TsReadUIFile(const std::vector<uint8_t>& bytes, KvRootContainer& root, UIColorPalette& palette) {
    KvBinaryReader in(bytes.data(), bytes.size(), "test.res");
    return root.ReadFile(in, false, palette);
}

void TsDeliver(KvComponent& component, KvGameMessage* message) {
    component.ProcessMessage(message);
    // Drops the creator's reference, so a caller passes a fresh message and forgets it.
    message->RemoveRef();
}

void TsPostOpenScreen(const char* name) {
    KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenScreen);
    open->AddParam(KvUIStr::CreateWith(KvWString("")));
    open->AddParam(KvUIStr::CreateWith(KvWString(name)));
    open->AddBool(false);
    // No reference is dropped here, unlike in TsDeliver, because the message is posted rather than
    // handled on the spot.
    KvPostToLocalPlayer(open);
}
