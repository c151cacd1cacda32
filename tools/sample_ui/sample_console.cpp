/*
 * Builds three hidden screens for the root: a console strip with its command help, a chat input
 * bar and the credits. SampleConsoleScreens adds a colour table for the first two and passes each
 * builder a packed reference to its tint; the credits take none. SampleConsoleTexts separately
 * supplies the prompts, the credit lines and the slide names, the last two keyed by table and
 * entry in one number.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/sample_ui/sample_ui.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/container.h"
#include "ui/framework/root_container.h"
#include "ui/screens/chat_prompt.h"
#include "ui/screens/console_screen.h"
#include "ui/screens/credits.h"

namespace {

// Hidden until the root opens it.
constexpr uint32_t kSampleConsoleHidden = 0x92;
// The console's strip: a dark slate, opaque, so the output reads over any screen.
constexpr uint32_t kSampleConsoleArgb = 0xFF1C2A38u;
constexpr uint32_t kSampleChatBarArgb = 0xFF4080FFu;

// The credits' slides, each a 1024 x 512 texture of the texture tool.
constexpr const char* kSampleSlides[] = {"credits_slide1.kvb", "credits_slide2.kvb", "credits_slide3.kvb"};

std::unique_ptr<KvComponent> SampleConsole(uint32_t tint) {
    std::unique_ptr<KvComponent> console = UIComponentFactory(UIConsole::kUIType);
    console->SetStateWord(kSampleConsoleHidden);
    console->SetName(KvWString("CONSOLE"));
    console->SetSize(640, UIConsole::kHeight);
    console->SetColorRef(tint);
    auto& strip = static_cast<KvContainer&>(*console);
    for (int32_t i = 0; i < UIConsole::kOutputLines; ++i) {
        // Lines sit at 4 + 16 * i, 14 high, above the edit field at y 96. Five fit, the last
        // ending at 82; a sixth would run to 98 and overlap the field.
        const std::string name = "LINE" + std::to_string(i);
        strip.AddChild(SampleUITextBox(kUIType_TextBox, name.c_str(), "", 6, 4 + 16 * i, 628, 14));
    }
    strip.AddChild(SampleUITextBox(kUIType_TextField, "EDIT", "", 6, 96, 628, 14));
    // The first commands in two columns under the strip, shown while "gXHelp" is on.
    std::unique_ptr<KvComponent> help = UIComponentFactory(kUIType_Container);
    help->SetStateWord(0x12);
    help->SetName(KvWString("COMMANDHELP"));
    // The help is a child of the strip, so this offset puts it directly beneath the strip and it
    // moves along with it.
    help->SetRelativePosition(0, UIConsole::kHeight);
    help->SetSize(640, UIConsole::kHelpExtraHeight);
    for (int32_t i = 0; i < UIConsole::kHelpLines; ++i) {
        const std::string name = "HELP" + std::to_string(i);
        static_cast<KvContainer&>(*help).AddChild(SampleUITextBox(
            kUIType_TextBox, name.c_str(), "", 6 + 316 * (i / 10), 4 + 19 * (i % 10), 310, 14));
    }
    strip.AddChild(std::move(help));
    return console;
}

std::unique_ptr<KvComponent> SampleChatBar(uint32_t tint) {
    std::unique_ptr<KvComponent> bar = UIComponentFactory(UIChatPrompt::kUIType);
    SampleUIPanelQuad(*bar, "CHATBAR", 120, 430, 400, 24, tint);
    // Written after the quad is set up, so this hidden state is the one that stands whatever the
    // helper left there.
    bar->SetStateWord(kSampleConsoleHidden);
    auto& line = static_cast<KvContainer&>(*bar);
    line.AddChild(SampleUITextBox(kUIType_TextBox, "PROMPT", "", 6, 5, 50, 14));
    line.AddChild(SampleUITextBox(kUIType_TextField, "EDIT", "", 58, 5, 336, 14));
    return bar;
}

std::unique_ptr<KvComponent> SampleCredits() {
    std::unique_ptr<KvComponent> credits = UIComponentFactory(UICredits::kUIType);
    credits->SetStateWord(kSampleConsoleHidden);
    credits->SetName(KvWString("CREDITS"));
    credits->SetSize(640, 480);
    // As the screen reads itself back: its own quad shows the slide.
    credits->SetHasMesh(true);
    return credits;
}

} // namespace

void SampleConsoleScreens(KvRootContainer& root, UIColorPalette& palette) {
    // Read before AddTable, when the count still equals the index the new table is about to take.
    const uint32_t table = palette.GetTableCount() << 20;
    auto colours = std::make_unique<UIColorTable>();
    const uint32_t console = table | colours->AddColor(kSampleConsoleArgb);
    const uint32_t chat = table | colours->AddColor(kSampleChatBarArgb);
    palette.AddTable(std::move(colours));
    root.AddChild(SampleConsole(console));
    root.AddChild(SampleChatBar(chat));
    root.AddChild(SampleCredits());
}

std::vector<std::pair<uint32_t, std::string>> SampleConsoleTexts() {
    std::vector<std::pair<uint32_t, std::string>> texts = {
        {UIChatPrompt::kPromptText, "Say:"},
        {UIChatPrompt::kTeamPromptText, "Team:"},
    };
    // The credits, a line an entry: titles, gaps and the sample strip's first frame as a picture.
    const char* const lines[] = {"<title>TESSARYNE",
                                 "<br>",
                                 "<title>Design and programming",
                                 "The Tessaryne developers",
                                 "<br>",
                                 "<image,pictures.kvb,128,64>",
                                 "<title>Sample data",
                                 "Made by the project's own tools",
                                 "<br>",
                                 "<title>Thanks",
                                 "Everyone who played the sample missions",
                                 "<br>",
                                 "<title>",
                                 "Thank you for playing"};
    // The low 20 bits number the lines from 0 in array order, so inserting a line renumbers the
    // ones after it and the table stays without gaps.
    uint32_t entry = 0;
    for (const char* line : lines) {
        texts.emplace_back((UICredits::kLinesTable << 20) | entry++, line);
    }
    // Slides live in a table of their own and must start again at 0; carrying on from the lines
    // would leave its first entries missing.
    entry = 0;
    for (const char* slide : kSampleSlides) {
        texts.emplace_back((UICredits::kSlidesTable << 20) | entry++, slide);
    }
    return texts;
}
