// A loading-text file ("loading*.txt") as the loading screen reads it for its hint: whatever the
// file holds, the hint is at most the screen's cap of bytes long, a longer file is cut with one
// log line, and a file the screen can read always gives some hint when it starts with a
// character.
#include <memory>
#include <string>

#include "framework/interfaces/data_mgr_interface.h"
#include "fuzz/fuzz_support.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/container.h"
#include "ui/screens/loading_screen.h"
#include "ui/screens/ui_screen.h"

namespace {

// The one loading-text file the screen picks from.
class FzHintData final : public OruDefaultDataMgr {
public:
    explicit FzHintData(const std::string& path) : mFile(path.c_str()) {}
    int32_t GetLoadingTextFileCount() const override { return 1; }
    const KvFileName* GetLoadingTextFile(int32_t i) const override { return i == 0 ? &mFile : nullptr; }

private:
    KvFileName mFile;
};

std::unique_ptr<KvComponent> FzNamed(uint32_t type, const char* name) {
    std::unique_ptr<KvComponent> component = UIComponentFactory(type);
    component->SetStateWord(KvComponent::kDefaultState);
    component->SetName(KvWString(name));
    return component;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    const std::string path = FzWriteScratch("loading1.txt", data, size);
    FzHintData files(path);
    IOruDataMgr* previous = gIOruDataMgr;
    gIOruDataMgr = &files;

    std::unique_ptr<KvComponent> screen = FzNamed(UILoadingScreen::kUIType, "LOADING");
    std::unique_ptr<KvComponent> box = FzNamed(kUIType_Container, "RANDOMTEXTBOX");
    std::unique_ptr<KvComponent> text = FzNamed(kUIType_TextBox, "RANDOMTEXT");
    KvComponent* hint = text.get();
    static_cast<KvContainer&>(*box).AddChild(std::move(text));
    static_cast<KvContainer&>(*screen).AddChild(std::move(box));

    const size_t linesBefore = FzLogLineCount();
    static_cast<UILoadingScreen&>(*screen).ShowRandomText();
    const size_t lines = FzLogLineCount() - linesBefore;
    const auto shown = static_cast<size_t>(UIScreen::GetControlText(hint).Length());
    FzCheck(shown <= UILoadingScreen::kMaxHintBytes && shown <= size,
            "the hint keeps within the file and the cap");
    if (size > UILoadingScreen::kMaxHintBytes) {
        FzCheck(lines == 1, "a file past the cap is cut with one log line");
    } else {
        FzCheck(lines == 0, "a file within the cap is read without a word");
    }
    if (size > 0 && data[0] != 0) {
        FzCheck(shown > 0, "a file that starts with a character gives a hint");
    }
    gIOruDataMgr = previous;
    return 0;
}
