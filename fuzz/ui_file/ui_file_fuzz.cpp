// A UI file ("oru.res"): its palette block, focus trackers, root byte and the tree of components,
// containers, the root and the screens, read into a fresh root and palette. What was read, whole
// or up to the damage, is written, read again and written again: the second read must be whole
// and the two writes the same bytes. (Not against the input itself: a string's bytes after its
// first zero, a name the string tables give and a tree cut by damage are not written back.) The
// tree read is then laid out, hit and walked as a frame would.
#include "foundation/streams/binary_reader.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "fuzz/fuzz_support.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/root_container.h"
#include "ui/framework/ui_file_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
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
    // The root lets go of the program's palette as it goes.
    UIColorPalette::Destroy();
    return 0;
}
