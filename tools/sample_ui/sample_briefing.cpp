#include <cstdint>
#include <memory>
#include <string>

#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/text_box.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/container.h"
#include "ui/framework/root_container.h"
#include "ui/screens/sp_briefing.h"

namespace {

// A colour no other screen takes, so a frame tells the briefing is up.
constexpr uint32_t kBriefingArgb = 0xFF8B6914u;
constexpr int32_t kBriefingWidth = 220;
constexpr int32_t kBriefingViewHeight = 150;

// A wrapped text that its PREV and NEXT scroll a line at a time.
std::unique_ptr<KvComponent> BriefingText(int32_t y, int32_t height) {
    std::unique_ptr<KvComponent> text =
        SampleUITextBox(kUIType_ParagraphBox, "TEXT", "", 0, y, kBriefingWidth, height);
    static_cast<UITextBox&>(*text).SetAlignment(UITextBox::kScrolling, true);
    return text;
}

// A view of the detail box: its text over PREV and NEXT, all but the team's.
std::unique_ptr<KvComponent> BriefingView(const char* name, bool withText, int32_t textTop) {
    std::unique_ptr<KvComponent> view = SampleUIBox(name, 0, 0, kBriefingWidth, kBriefingViewHeight);
    if (withText) {
        view->AddChild(BriefingText(textTop, 112 - textTop));
        view->AddChild(SampleUIPlacedButton("PREV", "Up", 0, 134, 105));
        view->AddChild(SampleUIPlacedButton("NEXT", "Down", 115, 134, 105));
    }
    return view;
}

// The sample briefings have no pictures yet, so the boxes take no room.
std::unique_ptr<KvComponent> BriefingImage(const char* name) {
    std::unique_ptr<KvComponent> image = UIComponentFactory(kUIType_ImageBox);
    image->SetStateWord(KvComponent::kDefaultState);
    image->SetName(KvWString(name));
    image->SetSize(0, 0);
    // As a picture box reads itself back.
    image->SetHasMesh(true);
    return image;
}

// The equipment view: the outfits over one line per member (his owner label, his first item and
// its count), the outfit's text under them. The other items' names, counts and pictures are
// there for the screen to fill but take no room.
std::unique_ptr<KvComponent> BriefingEquipmentView() {
    std::unique_ptr<KvComponent> view =
        SampleUIBox("EQUIPMENT_VIEW", 0, 0, kBriefingWidth, kBriefingViewHeight);
    view->AddChild(SampleUISelector("OUTFIT_LIST", "OUTFIT_", 2, 0, 0, kBriefingWidth));
    view->AddChild(SampleUITextBox(kUIType_TextBox, "OUTFIT_NAME", "", 0, 0, 0, 0));
    for (int32_t m = 0; m < 3; ++m) {
        const std::string member = std::to_string(m);
        const int32_t y = 70 + 12 * m;
        const std::string owner = "Man " + std::to_string(m + 1);
        view->AddChild(
            SampleUITextBox(kUIType_TextBox, ("OWNER_NAME" + member).c_str(), owner.c_str(), 0, y, 44, 12));
        view->AddChild(
            SampleUITextBox(kUIType_TextBox, ("PRIMARY_NAME" + member).c_str(), "", 46, y, 110, 12));
        view->AddChild(
            SampleUITextBox(kUIType_TextBox, ("PRIMARY_COUNT" + member).c_str(), "", 158, y, 62, 12));
        view->AddChild(BriefingImage(("PRIMARY_IMAGE" + member).c_str()));
        for (const char* slot : {"SECONDARY", "ITEM1", "ITEM2"}) {
            view->AddChild(SampleUITextBox(kUIType_TextBox, (slot + std::string("_NAME") + member).c_str(),
                                           "", 0, 0, 0, 0));
            view->AddChild(SampleUITextBox(kUIType_TextBox, (slot + std::string("_COUNT") + member).c_str(),
                                           "", 0, 0, 0, 0));
            view->AddChild(BriefingImage((slot + std::string("_IMAGE") + member).c_str()));
        }
    }
    view->AddChild(BriefingText(106, 26));
    view->AddChild(SampleUIPlacedButton("PREV", "Up", 0, 134, 105));
    view->AddChild(SampleUIPlacedButton("NEXT", "Down", 115, 134, 105));
    return view;
}

// The team view: a line per member with his name, status, missions, hits and kills, and his
// awards, which take no room. The lines stand low, over the squad's legs, so their faces and
// kit show above them.
std::unique_ptr<KvComponent> BriefingTeamView() {
    std::unique_ptr<KvComponent> view = SampleUIBox("TEAM_VIEW", 0, 0, kBriefingWidth, kBriefingViewHeight);
    for (int32_t m = 0; m < 3; ++m) {
        const std::string k = std::to_string(m);
        const int32_t y = 108 + 14 * m;
        const struct {
            const char* name;
            int32_t x, width;
        } columns[] = {{"ACTOR_NAME", 0, 70},
                       {"STATUS_VALUE", 72, 50},
                       {"MISSIONCOUNT_VALUE", 124, 14},
                       {"HITSTATS_VALUE", 140, 50},
                       {"KILLSTATS_VALUE", 192, 28}};
        for (const auto& column : columns) {
            view->AddChild(SampleUITextBox(kUIType_TextBox, (column.name + k).c_str(), "", column.x, y,
                                           column.width, 12));
        }
        std::unique_ptr<KvComponent> awards = SampleUIBox(("MEDAL_DISPLAY" + k).c_str(), 0, 0, 0, 0);
        for (const char* award : {"MEDALS0", "MEDALS1", "MEDALS2", "MEDALS3", "MEDALS4", "RIBBONS0",
                                  "RIBBONS1", "RIBBONS2", "RIBBONS3"}) {
            awards->AddChild(BriefingImage(award));
        }
        view->AddChild(std::move(awards));
    }
    return view;
}

} // namespace

std::unique_ptr<KvComponent> SampleUIBox(const char* name, int32_t x, int32_t y, int32_t width,
                                         int32_t height) {
    std::unique_ptr<KvComponent> box = UIComponentFactory(kUIType_Container);
    static_cast<KvContainer&>(*box).SetForwarding(true, false);
    box->SetStateWord(KvComponent::kDefaultState);
    box->SetName(KvWString(name));
    box->SetRelativePosition(x, y);
    box->SetSize(width, height);
    return box;
}

void SampleBriefingScreen(KvRootContainer& root, UIColorPalette& palette) {
    auto colours = std::make_unique<UIColorTable>();
    const uint32_t tint = (palette.GetTableCount() << 20) | colours->AddColor(kBriefingArgb);
    palette.AddTable(std::move(colours));

    std::unique_ptr<KvComponent> screen = SampleUIScreen(SPBriefing::kUIType, "SINGLE_BRIEFING", 40, tint);
    // Behind the team view the squad stands on the ground of the shell map "BRIEFING.map".
    static_cast<UIScreen&>(*screen).SetShellName(KvWString("BRIEFING"));
    screen->AddChild(SampleUITextBox(kUIType_TextBox, "SUBTITLE", "", 20, 64, kBriefingWidth, 16));
    // The tabs, each button's value its tab.
    const char* const tabs[][2] = {{"DETAILTAB_BRIEFING", "Brief"},
                                   {"DETAILTAB_OBJECTIVES", "Goals"},
                                   {"DETAILTAB_EQUIPMENT", "Kit"},
                                   {"DETAILTAB_INTEL", "Intel"}};
    for (uint32_t t = 0; t < 4; ++t) {
        std::unique_ptr<KvComponent> tab =
            SampleUIPlacedButton(tabs[t][0], tabs[t][1], 20 + 56 * static_cast<int32_t>(t), 84, 52);
        tab->SetStyle(t);
        screen->AddChild(std::move(tab));
    }
    std::unique_ptr<KvComponent> detail =
        SampleUIBox("DETAILBOX", 20, 104, kBriefingWidth, kBriefingViewHeight);
    std::unique_ptr<KvComponent> briefing = BriefingView("BRIEFING_VIEW", true, 0);
    briefing->AddChild(SampleUIPlacedButton("PLAY", "", 0, 114, kBriefingWidth));
    detail->AddChild(std::move(briefing));
    std::unique_ptr<KvComponent> objective = BriefingView("OBJECTIVE_VIEW", true, 18);
    objective->AddChild(SampleUITextBox(kUIType_TextBox, "HEADING", "", 0, 0, kBriefingWidth, 16));
    detail->AddChild(std::move(objective));
    detail->AddChild(BriefingEquipmentView());
    detail->AddChild(BriefingTeamView());
    // The intel released so far over the text of the one chosen.
    std::unique_ptr<KvComponent> intel = BriefingView("INTEL_VIEW", true, 70);
    intel->AddChild(SampleUISelector("INTEL_LIST", "INTEL_", 2, 0, 0, kBriefingWidth));
    detail->AddChild(std::move(intel));
    screen->AddChild(std::move(detail));
    std::unique_ptr<KvComponent> images = SampleUIBox("IMAGEBOX", 20, 104, 0, 0);
    for (const char* name : {"BRIEFING", "OBJECTIVE", "EQUIPMENT", "TEAM", "INTEL"}) {
        images->AddChild(BriefingImage(name));
    }
    screen->AddChild(std::move(images));
    // The objectives by number, each button's value its objective.
    for (uint32_t i = 0; i < 4; ++i) {
        const std::string name = "OBJ_" + std::to_string(i);
        const std::string label = std::to_string(i + 1);
        std::unique_ptr<KvComponent> button =
            SampleUIPlacedButton(name.c_str(), label.c_str(), 20 + 56 * static_cast<int32_t>(i), 258, 52);
        button->SetStyle(i);
        screen->AddChild(std::move(button));
    }
    screen->AddChild(SampleUIPlacedButton("PREV_OBJECTIVE", "Previous", 20, 278, 105));
    screen->AddChild(SampleUIPlacedButton("NEXT_OBJECTIVE", "Next", 135, 278, 105));
    // What tab 2 shows: the squad or its equipment.
    screen->AddChild(SampleUIPlacedButton("TEAM_SWITCH", "Team", 20, 296, 105));
    screen->AddChild(SampleUIPlacedButton("EQUIPMENT_SWITCH", "Equipment", 135, 296, 105));
    screen->AddChild(SampleUIPlacedButton("CONTINUE", "Start", 20, 316, 105));
    screen->AddChild(SampleUIPlacedButton("BACK", "Back", 135, 316, 105));
    root.AddChild(std::move(screen));
}
