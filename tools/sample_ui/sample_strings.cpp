#include "tools/sample_ui/sample_ui.h"

#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"

namespace {

// The screens' and radio's texts live in table 38; the tables before it are the other
// subsystems', empty in the sample.
constexpr uint32_t kSampleScreenTable = 38;

struct SampleText {
    uint32_t mEntry;
    const char* mText;
};

// A fire team's radio reports by code (entries 114 + code), the teams' call signs that lead them,
// and the quick save and quick load notices.
constexpr SampleText kSampleScreenTexts[] = {
    {114, "Holding position."},
    {115, "Advancing."},
    {116, "Moving fast."},
    {117, "Recon, moving quietly."},
    {118, "Assaulting."},
    {119, "Weapons free."},
    {120, "Heads up, we heard something."},
    {121, "Holding, on your order."},
    {122, "Enemy vehicle spotted!"},
    {123, "Roger."},
    {124, "Negative."},
    {125, "Contact!"},
    {126, "Taking fire!"},
    {127, "We have wounded!"},
    {128, "We're hit!"},
    {129, "Check your fire, friendlies here!"},
    {130, "Tango down."},
    {131, "Vehicle destroyed."},
    {132, "Hostage down!"},
    {133, "Under fire, taking cover!"},
    {134, "Charge placed."},
    {135, "In position."},
    {136, "Alpha: "},
    {137, "Bravo: "},
    {138, "Charlie: "},
    {139, "Delta: "},
    {426, "Game saved."},
    {427, "The game could not be saved."},
    {428, "Game loaded."},
    {430, "The game could not be loaded."},
};

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleStringFiles() {
    std::vector<KvStrMgr::TableSource> tables(kSampleScreenTable + 1);
    auto& entries = tables[kSampleScreenTable].mEntries;
    for (const SampleText& text : kSampleScreenTexts) {
        if (entries.size() <= text.mEntry) {
            entries.resize(text.mEntry + 1, {KvWString(""), 0});
        }
        entries[text.mEntry] = {KvWString(text.mText), 0};
    }
    KvBinaryWriter out;
    KvStrMgr::WriteBinary(out, tables, {});
    return {{"strings.res", out.Take()}};
}
