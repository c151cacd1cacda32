/*
 * Builds the sample's two string files: the binary tables of "strings.res" and the keyed lines of
 * "strings.txt". The tables are filled first from the fixed list here, then from the lists of the
 * screens and other parts, and last from the caller's replacements, all through one local helper.
 * A later text takes the place of an earlier one at the same entry, so the order of the steps
 * counts. A full id holds its table from bit 20 up and its entry in the low 20 bits, while the
 * lists for table 38 give the entry alone.
 */
#include "tools/sample_ui/sample_ui.h"

#include <string>
#include <utility>

#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "net/game/oru_network_mgr.h"

namespace {

// The screens' and radio's texts live in table 38, the options' in 44 too; the other tables are
// the other subsystems', empty in the sample.
constexpr uint32_t kSampleScreenTable = 38;
// This also sets how many tables are made, so a text in a higher table needs it raised first.
constexpr uint32_t kSampleLastTable = 44;

struct SampleText {
    uint32_t mEntry;
    const char* mText;
};

// A fire team's radio reports by code (entries 114 + code), the teams' call signs that lead them,
// and the quick save and quick load notices.
constexpr SampleText kSampleScreenTexts[] = {
    {20, "Play briefing"},
    {21, "Stop briefing"},
    {91, "Delete this saved game?"},
    {96, "Ready"},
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
    {424, "Single player"},
    {426, "Game saved."},
    {427, "The game could not be saved."},
    {428, "Game loaded."},
    {430, "The game could not be loaded."},
};

// The shown names the sample's records give as string keys: the actors' "@" names and the
// items' name and description tokens. The interface reads them from "strings.txt", which
// replaces whatever keyed texts "strings.res" held.
constexpr std::pair<const char*, const char*> kSampleKeyTexts[] = {
    {"@ACTOR_RIFLEMAN_WOODLAND", "Rifleman"},
    {"GUN_AR7_NAME", "AR7 Rifle"},
    {"GUN_AR7_DESC", "A 5.56 mm assault rifle with a 30-round magazine."},
    {"GUN_AT4_NAME", "AT4 Launcher"},
    {"GUN_AT4_DESC", "A one-shot anti-tank rocket launcher."},
    {"GUN_DM2_NAME", "DM2 Marksman Rifle"},
    {"GUN_DM2_DESC", "A semi-automatic rifle with a telescopic sight."},
    {"GUN_GL1_NAME", "GL1 Grenade Launcher"},
    {"GUN_GL1_DESC", "A single-shot 40 mm grenade launcher."},
    {"ITM_BREACH_NAME", "Breaching Charge"},
    {"ITM_BREACH_DESC", "A shaped charge that blows a locked door open."},
    {"ITM_MINE_NAME", "Directional Mine"},
    {"ITM_MINE_DESC", "A mine that throws its blast one way."},
    {"OUTFIT_WOODLAND_NAME", "Woodland"},
    {"OUTFIT_WOODLAND_DESC", "Camouflage for forest and field."},
    {"PRJ_556_NAME", "5.56 mm"},
    {"PRJ_556_DESC", "Rifle rounds."},
    {"PRJ_AT4_NAME", "AT4 Rocket"},
    {"PRJ_AT4_DESC", "An anti-tank rocket."},
    {"PRJ_FRAG_NAME", "Frag Grenade"},
    {"PRJ_FRAG_DESC", "A hand grenade on a three-second fuse."},
    {"PRJ_HE40_NAME", "40 mm HE"},
    {"PRJ_HE40_DESC", "High-explosive grenades."},
};

} // namespace

// Each replaced id is a full one, table and entry: (38 << 20) | 96 puts a new text over "Ready".
std::vector<uint8_t> SampleStringTables(const std::vector<std::pair<uint32_t, std::string>>& replaced) {
    std::vector<KvStrMgr::TableSource> tables(kSampleLastTable + 1);
    // The table must not pass kSampleLastTable, as it indexes the tables directly.
    const auto putIn = [&tables](uint32_t table, uint32_t entry, const char* text) {
        auto& entries = tables[table].mEntries;
        // The list grows to the highest entry used, with blanks between: a first text at 20 makes
        // 21 entries, 0 to 19 empty. A lower entry put in later leaves the size as it is.
        if (entries.size() <= entry) {
            entries.resize(entry + 1, {KvWString(""), 0});
        }
        entries[entry] = {KvWString(text), 0};
    };
    // For entries without table bits: a full id here, such as (38 << 20) | 96, would grow table 38
    // to almost forty million entries.
    const auto put = [&putIn](uint32_t entry, const char* text) { putIn(kSampleScreenTable, entry, text); };
    for (const SampleText& text : kSampleScreenTexts) {
        put(text.mEntry, text.mText);
    }
    for (const auto& [entry, text] : SampleConnectTexts()) {
        put(entry, text.c_str());
    }
    for (const auto& [entry, text] : SampleMpMenuTexts()) {
        put(entry, text.c_str());
    }
    // After a player's name in the lobby's chat.
    putIn(OruNetworkMgr::kPlayerJoinedText >> 20, OruNetworkMgr::kPlayerJoinedText & 0xFFFFFu,
          " joined the game.");
    putIn(OruNetworkMgr::kPlayerLeftText >> 20, OruNetworkMgr::kPlayerLeftText & 0xFFFFFu, " left the game.");
    // The options' ids name their table as well, since their texts live in 44 too: (44 << 20) | 7
    // would go to table 44, entry 7.
    for (const auto& [id, text] : SampleOptionsTexts()) {
        putIn(id >> 20, id & 0xFFFFFu, text.c_str());
    }
    for (const auto& [entry, text] : SampleEscapeMenuTexts()) {
        put(entry, text.c_str());
    }
    for (const auto& [entry, text] : SamplePregameTexts()) {
        put(entry, text.c_str());
    }
    for (const auto& [entry, text] : SampleServerSetupTexts()) {
        put(entry, text.c_str());
    }
    for (const auto& [entry, text] : SampleAfterActionTexts()) {
        put(entry, text.c_str());
    }
    for (const auto& [entry, text] : SampleMpStatsTexts()) {
        put(entry, text.c_str());
    }
    for (const auto& [entry, text] : SampleReplayTexts()) {
        put(entry, text.c_str());
    }
    for (const auto& [entry, text] : SampleCampaignTexts()) {
        put(entry, text.c_str());
    }
    for (const auto& [id, text] : SampleConsoleTexts()) {
        putIn(id >> 20, id & 0xFFFFFu, text.c_str());
    }
    // Put in last, so that these win over every text above.
    for (const auto& [id, text] : replaced) {
        putIn(id >> 20, id & 0xFFFFFu, text.c_str());
    }
    KvBinaryWriter out;
    KvStrMgr::WriteBinary(out, tables, {});
    return out.Take();
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleStringFiles() {
    // Each line is a key, a space and the quoted text, as in GUN_AT4_NAME "AT4 Launcher". Texts
    // are written as they are, with nothing escaped, so they must hold no quote marks or line
    // breaks.
    std::string keyed = "// Shown names by key: the key, then its text in quotes.\r\n";
    for (const auto& [key, text] : kSampleKeyTexts) {
        keyed += std::string(key) + " \"" + text + "\"\r\n";
    }
    for (const auto& [key, text] : SampleOptionsKeyTexts()) {
        keyed += key + " \"" + text + "\"\r\n";
    }
    // The tables are made with no replaced texts. The keyed file gets the string's characters
    // alone, without a closing zero.
    return {{"strings.res", SampleStringTables({})},
            {"strings.txt", std::vector<uint8_t>(keyed.begin(), keyed.end())}};
}
