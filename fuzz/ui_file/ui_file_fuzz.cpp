// A UI file ("oru.res"): its palette block, focus trackers, root byte and the tree of components,
// containers, the root and the screens. First read into a fresh root and palette: what was read,
// whole or up to the damage, is written, read again and written again; the second read must be
// whole and the two writes the same bytes. (Not against the input itself: a string's bytes after
// its first zero, a name the string tables give and a tree cut by damage are not written back.)
// That tree is laid out, hit, walked by its neighbour bytes and slid in.
// Then loaded as the game loads it, from a file into the program's palette (laid out, graphics
// made), and used as a frame would: every colour reference resolved, every focus tracker handed
// round the screens, each screen opened by name, the mouse pressed, moved and released over a
// grid, the keys and characters of the window, the activation and cancel messages, a queued
// chain, the auto-repeat, every control (text laid out and drawn, fields typed into, pad fields
// turned, dialogs answered, paragraphs broken at their tags, pictures set and cleared, skins asked
// what their lists can draw), and closing everything.
#include <string>

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "fuzz/fuzz_support.h"
#include "platform/window/window.h"
#include "render/renderer/renderer.h"
#include "ui/controls/icon_rows.h"
#include "ui/controls/image.h"
#include "ui/controls/image_box.h"
#include "ui/controls/paragraph_box.h"
#include "ui/controls/picture_card.h"
#include "ui/controls/skinned_text.h"
#include "ui/controls/state_image_text.h"
#include "ui/controls/stats_chart.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/focus_tracker.h"
#include "ui/framework/font_mgr.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/root_container.h"
#include "ui/framework/ui_file_writer.h"

namespace {

void FzDeliver(KvComponent& root, KvGameMessage* message) {
    root.ProcessMessage(message);
    message->RemoveRef();
}

KvGameMessage* FzCursor(uint16_t id, int32_t x, int32_t y) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddLong(x);
    message->AddLong(y);
    return message;
}

// Every reference the tree holds resolves to a colour, none out of the palette's tables.
void FzResolveColours(KvComponent& component, const UIColorPalette& palette) {
    KvColor color;
    palette.GetColor(color, component.GetColorRef());
    for (uint32_t reference : component.GetColorList()) {
        palette.GetColor(color, reference);
    }
    if (KvContainer* container = component.AsContainer()) {
        for (int32_t i = 0; i < container->GetChildCount(); ++i) {
            FzResolveColours(*container->GetChild(i), palette);
        }
    }
}

// A font of the glyph widths the sample's has, so the layout of every text box is measured, with
// one glyph wider than any line.
void FzUseLayoutFont() {
    static bool made = false;
    if (made) {
        return;
    }
    made = true;
    auto set = std::make_unique<KvGlyphSet>();
    FontMgr::SetGlyphSetLayout(*set);
    for (int32_t i = 0; i < 95; ++i) {
        set->mGlyphs.push_back(
            {static_cast<uint16_t>(32 + i), 0, static_cast<uint8_t>(i == 'W' - 32 ? 250 : 3 + i % 4)});
    }
    FontMgr::Instance().Initialize(1024);
    FontMgr::Instance().AddGlyphSet(std::move(set));
    KvFont font;
    font.SetDefaults();
    FontMgr::Instance().AddFont(font);
}

KvGameMessage* FzNavigate(int32_t direction) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_ComponentState);
    message->AddInt(1);
    message->AddInt(direction);
    return message;
}

// The paragraph boxes, picture boxes and skins: the tags laid out, scrolled past either end, the
// picture set, set again, cleared and cycled, the skins asked what they can draw.
void FzUseSkins(KvComponent& component) {
    if (auto* paragraph = dynamic_cast<UIParagraphBox*>(&component)) {
        KvComponent up;
        KvComponent down;
        paragraph->SetText(KvWString("one{br}{p}two{x}}{three{"));
        FzCheck(!paragraph->GetLines().empty(), "a text with words has lines");
        for (int32_t i = 0; i < 3; ++i) {
            paragraph->ScrollUp(&up, &down);
        }
        paragraph->Draw();
        paragraph->ResetScroll();
        paragraph->Draw();
    }
    if (auto* picture = dynamic_cast<UIImageBox*>(&component)) {
        const KvWString name = picture->GetTextureName();
        picture->SetImageFile(name);
        picture->SetImageFile(name);
        picture->Draw();
        picture->SetVisible(true);
        picture->SetImageFile(KvWString(""));
        FzCheck(picture->IsEmpty(), "an empty name clears the picture");
        picture->Draw();
    }
    if (auto* skin = dynamic_cast<UISkinnedText*>(&component)) {
        for (uint32_t variant : {0u, 4u, 0xFFFFFFFFu}) {
            skin->SetVariant(variant);
            skin->HasSkin();
            skin->UpdateGraphics();
            skin->Draw();
        }
    }
    if (auto* state = dynamic_cast<UIStateImageText*>(&component)) {
        for (uint32_t variant : {0u, 4u, 5u, 0xFFFFFFFFu}) {
            state->SetVariant(variant);
            state->SetStyle(variant);
            state->UpdateGraphics();
        }
    }
    // Counts a screen could set, the largest cut where the row leaves the display.
    if (auto* rows = dynamic_cast<UIIconRowsBase*>(&component)) {
        for (int32_t count : {3, -7, 2147483647}) {
            for (int32_t row = -1; row < 5; ++row) {
                rows->SetRowCount(row, count);
                const int64_t width = gKvRenderer ? gKvRenderer->GetWidth() : 0;
                FzCheck(rows->GetDrawnCount(row) <= width, "no row draws past the display");
            }
            rows->Update();
        }
    }
    if (auto* chart = dynamic_cast<UIStatsChart*>(&component)) {
        chart->SetPanelOffset(-2147483647, 2147483647);
        chart->Update();
        chart->SetPanelOffset(20, 30);
        chart->ReleaseGraphics();
        chart->RestoreGraphics();
        chart->Update();
    }
    if (auto* card = dynamic_cast<UIPictureCard*>(&component)) {
        card->SetVisible(true);
        card->SetVisible(true);
        KvGameMessage* loading = KvGameMessage::Create(kMsgID_GameStateChanged);
        loading->AddULong(0x05000000u);
        card->OnGameStateChanged(loading);
        loading->RemoveRef();
        FzCheck(card->GetPictureMesh() == nullptr, "the loading phase takes the card's picture");
        card->Update();
        card->SetVisible(true);
    }
}

// Every control of the tree used as its players use it: the text laid out again and drawn, the
// entry fields typed into, the pad's field turned, the dialogs filled, answered and timed.
void FzUseControls(KvComponent& component) {
    if (auto* box = dynamic_cast<UITextBox*>(&component)) {
        box->WrapText(box->GetText());
        const std::vector<int32_t>& starts = box->GetLineStarts();
        FzCheck(starts.size() >= 2 && starts.front() == 0 && starts.back() == box->GetText().Length(),
                "the line starts run from 0 to the text's length");
        for (size_t i = 1; i < starts.size(); ++i) {
            FzCheck(starts[i - 1] <= starts[i], "the lines follow each other");
        }
        box->ScrollDown(nullptr, nullptr);
        box->Draw();
        box->ScrollUp(nullptr, nullptr);
        box->ScrollUp(nullptr, nullptr);
        box->Draw();
        box->ResetScroll();
    }
    if (auto* field = dynamic_cast<UITextField*>(&component)) {
        field->SetEditing(true);
        for (int32_t code : {int32_t{'a'}, int32_t{'?'}, int32_t{'*'}, 0xE9, 0xD83D, 0x1F600, 9, 8, 8,
                             int32_t{'b'}, 13, -1}) {
            field->HandleChar(code);
        }
        field->Draw();
        FzCheck(field->GetText().Length() <= UITextField::kMaxUnits, "a field never outgrows its cap");
        field->SetEditing(false);
    }
    if (auto* edit = dynamic_cast<UIEditBox*>(&component)) {
        edit->OnFocus(true);
        const int32_t before = edit->GetText().Length();
        for (int32_t direction : {2, 3, 3, 1, 0, 0, 0, 1}) {
            KvGameMessage* navigate = FzNavigate(direction);
            edit->ProcessMessage(navigate);
            navigate->RemoveRef();
        }
        FzCheck(before == 0 || edit->GetText().Length() >= 1, "left never takes the first character");
    }
    if (auto* image = dynamic_cast<UIImage*>(&component)) {
        image->ChosenFrame();
    }
    FzUseSkins(component);
    if (auto* dialog = dynamic_cast<UIDialogBox*>(&component)) {
        dialog->SetTexts(KvWString("one"), KvWString("two"), KvWString("three"));
        dialog->SetEditMaxLength(4);
        dialog->ClickEdit();
        dialog->ClearEdit();
        dialog->SetAutoClose(0);
        dialog->Update();
        FzDeliver(*dialog, KvGameMessage::Create(kMsgID_Back));
    }
    if (KvContainer* container = component.AsContainer()) {
        for (int32_t i = 0; i < container->GetChildCount(); ++i) {
            FzUseControls(*container->GetChild(i));
        }
    }
}

void FzUseAsTheGameDoes(KvRootContainer& root) {
    root.Initialize();
    FzResolveColours(root, UIColorPalette::Instance());
    // Each tracker to each screen in turn, then to nobody; an index past them is none.
    for (uint32_t t = 0; t < root.GetFocusTrackerCount() && t < 8; ++t) {
        UIFocusTracker* tracker = root.GetFocusTracker(t);
        FzCheck(tracker && tracker->GetIndex() == t, "a tracker knows its place");
        for (int32_t i = 0; i < root.GetChildCount(); ++i) {
            tracker->SetFocus(root.GetChild(i));
        }
        tracker->ClearFocus();
    }
    FzCheck(root.GetFocusTracker(root.GetFocusTrackerCount()) == nullptr, "past the trackers is none");

    for (int32_t i = 0; i < root.GetChildCount() && i < 16; ++i) {
        KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenScreen);
        open->AddParam(KvUIStr::CreateWith(KvWString("")));
        open->AddParam(KvUIStr::CreateWith(root.GetChild(i)->GetName()));
        open->AddBool(true);
        FzDeliver(root, open);
    }
    for (int32_t y = 0; y <= 480; y += 120) {
        for (int32_t x = 0; x <= 640; x += 160) {
            FzDeliver(root, FzCursor(kMsgID_ButtonDown, x, y));
            FzDeliver(root, FzCursor(kMsgID_CursorMoved, x + 40, y + 30));
            root.UpdateFrame();
            FzDeliver(root, FzCursor((x / 160) % 2 ? kMsgID_DoubleClickUp : kMsgID_ButtonUp, x + 40, y + 30));
        }
    }
    for (PlatEventKind kind : {PlatEventKind::KeyDown, PlatEventKind::Char, PlatEventKind::KeyUp}) {
        PlatEvent event;
        event.mKind = kind;
        event.mKey = 13;
        event.mCharacter = 13;
        root.HandleWindowMessage(event);
    }
    FzDeliver(root, KvGameMessage::Create(kMsgID_Accept));
    FzDeliver(root, KvGameMessage::Create(kMsgID_Back));
    if (root.GetChildCount() > 0) {
        if (KvContainer* first = root.GetChild(0)->AsContainer()) {
            first->QueueCloseSelf(1);
            first->QueueOpenScreen(first->GetName().Units(), 2, true);
            first->RunQueuedMessages();
            FzCheck(root.GetQueuedCount() == 0, "a queued chain runs to its end");
        }
    }
    FzUseControls(root);
    FzDeliver(root, KvGameMessage::Create(kMsgID_CloseAllScreens));
    FzCheck(root.GetOpenScreens().empty(), "closing all leaves none open");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    FzUseLayoutFont();
    {
        UIColorPalette palette;
        KvRootContainer root;
        KvBinaryReader in(data, size, "fuzz.res");
        root.ReadFile(in, false, palette);
        FzCheck(root.GetFocusTrackerCount() <= kUIMaxFocusTrackers,
                "the focus trackers stay within their cap");

        const std::vector<uint8_t> written = KvUIFileBytes(root, palette);
        UIColorPalette paletteAgain;
        KvRootContainer again;
        KvBinaryReader back(written.data(), written.size(), "written.res");
        FzCheck(again.ReadFile(back, false, paletteAgain) && back.AtEnd(), "a written file reads back whole");
        FzCheck(KvUIFileBytes(again, paletteAgain) == written, "a file writes back to the same bytes");

        root.UpdateLayout();
        for (int32_t y = 0; y <= 480; y += 60) {
            for (int32_t x = 0; x <= 640; x += 80) {
                root.HitTest(x, y);
            }
        }
        for (int32_t i = 0; i < root.GetChildCount(); ++i) {
            if (KvContainer* screen = root.GetChild(i)->AsContainer()) {
                screen->FirstFocusableIndex();
                screen->NextFocusableIndex(0);
                screen->PreviousFocusableIndex(0);
                screen->StepTransition(0.5f);
                // The walk along the file's neighbour bytes ends, wherever they point.
                if (screen->GetChildCount() > 0) {
                    for (int32_t direction = 0; direction < 4; ++direction) {
                        KvGameMessage* request = KvGameMessage::Create(kMsgID_ComponentState);
                        request->AddInt(0);
                        request->AddInt(screen->GetChild(0)->GetNeighbour(direction));
                        request->AddInt(0);
                        request->AddInt(direction);
                        screen->ProcessMessage(request);
                        request->RemoveRef();
                    }
                }
            }
        }
    }
    UIColorPalette::Destroy();
    {
        const std::string path = FzWriteScratch("oru.res", data, size);
        KvRootContainer root;
        gKvRootContainer = &root;
        root.LoadFromFile(path.c_str(), false);
        FzUseAsTheGameDoes(root);
        gKvRootContainer = nullptr;
    }
    // The root lets go of the program's palette as it goes.
    FzCheck(UIColorPalette::Instance().GetTableCount() == 0, "the root takes the palette with it");
    UIColorPalette::Destroy();
    return 0;
}
