/*
 * Builds the debriefing's HTML table in memory and puts it on disk as one replacement.
 * WriteReportAt gathers a row for each soldier with actor data, Text turns the rows into a page
 * through the line and cell helpers, and Write stores that page in the game's root folder. Names,
 * status texts and the mission name go through Html before they reach the markup, while numbers
 * and the date go in as they are. Rows and page live in local variables, so one report leaves
 * nothing behind for the next.
 */
#include "ui/screens/sp_after_action_report.h"

#include <cstdio>
#include <string>

#include "data/mission/mission_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/options/directories.h"
#include "platform/files/atomic_file.h"
#include "simulation/oru_sim_controller.h"
#include "state/game_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "ui/screens/mission_stats.h"
#include "ui/screens/sp_after_action.h"

namespace {

constexpr const char* kSpReportEnd = "\r\n";

void SpReportLine(std::string& out, const std::string& line) {
    out += line;
    out += kSpReportEnd;
}

// Appends the value untouched, so a caller with free text has to escape it first.
void SpReportCell(std::string& out, const std::string& value) {
    out += "<TD>";
    out += value;
    out += "</TD>";
    out += kSpReportEnd;
}

KvWString SpReportTableText(uint32_t id) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    return text;
}

} // namespace

// One escaping for both reports: a text read back into a page never opens a tag of its own.
std::string SPAfterActionReport::Html(const KvWString& text) {
    return MPPCMissionStats::HtmlText(text);
}

// Copies whole multi-byte characters straight through and gathers the other bytes for the wide
// overload to escape. In the bytes C9 'm', C9 asks for one continuation byte and 'm' is not one,
// so C9 joins the run as U+00C9 and comes out as C3 89.
std::string SPAfterActionReport::Html(const KvString& text) {
    std::string out;
    // Bytes that are no part of a UTF-8 character gather as 16-bit units and are escaped a run
    // at a time: a name of plain letters is one run.
    std::u16string run;
    // Has to run before a whole character is appended and again after the loop; otherwise the
    // gathered run would land behind later text or be lost.
    const auto flush = [&out, &run] {
        if (!run.empty()) {
            out += Html(KvWString::KvWStringUnits(run.c_str()));
            run.clear();
        }
    };
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.Chars() ? text.Chars() : "");
    for (size_t i = 0; bytes[i] != 0;) {
        const uint8_t lead = bytes[i];
        // The length counts only when the lead lies between C2 and F4; for other bytes the flag
        // below starts false and they are taken singly.
        const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        bool whole = lead >= 0xC2 && lead <= 0xF4;
        for (size_t k = 1; whole && k < length; ++k) {
            // The terminating zero fails this test and ends the loop, so a character cut short at
            // the end of the text does not lead to reading past it.
            whole = (bytes[i + k] & 0xC0) == 0x80;
        }
        if (whole) {
            flush();
            out.append(reinterpret_cast<const char*>(bytes + i), length);
            i += length;
            continue;
        }
        run += static_cast<char16_t>(lead);
        ++i;
    }
    flush();
    return out;
}

std::string SPAfterActionReport::Date(std::time_t now) {
    return MPPCMissionStats::ReportDate(now);
}

// Nothing caps the value here: 7 hits of 2 shots give 350. Without shots the result is 0, whatever
// the hits.
std::string SPAfterActionReport::HitPercent(uint16_t hits, uint16_t shots) {
    const float percent =
        shots > 0 ? static_cast<float>(static_cast<int32_t>(hits) * 100) / static_cast<float>(shots) : 0.0f;
    // "%g" is the stream's default form: six significant digits, no trailing zeros.
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(percent));
    return text;
}

// The twelve headings and the twelve cells of a soldier's row match by position only, so a column
// has to be added or moved in both places. Soldiers keep the order they are given in, and an empty
// list leaves the headings alone.
std::string SPAfterActionReport::Text(const std::vector<SPReportSoldier>& soldiers,
                                      const KvWString& missionName, const std::string& date) {
    std::string out;
    // A size estimate, not a limit: two soldiers reserve 1024 + 640 = 1664 bytes, and the string
    // grows if the texts need more.
    out.reserve(1024 + 320 * soldiers.size());
    SpReportLine(out, "<HTML>");
    SpReportLine(out, "<BODY BGCOLOR=\"#BBBBBB\">");
    SpReportLine(out, "<TABLE COLSPEC=\"L20 L20 L20 L20 L20 L20 L20 L20 L20 L20 L20 L20 L20\" BORDER=4 "
                      "CELLSPACING=2>");
    // The date brings its own line break, so the caption closes on the next line.
    std::string dated = date;
    // A bare line feed at the end becomes carriage return and line feed like the page's other
    // lines; a date without one is used as it stands.
    if (!dated.empty() && dated.back() == '\n') {
        dated.pop_back();
        dated += kSpReportEnd;
    }
    SpReportLine(out,
                 "<CAPTION ALIGN=top>Mission Stats (" + dated + ") (" + Html(missionName) + ")</CAPTION>");
    SpReportLine(out, "<TR>");
    SpReportLine(out, "<TD>Name</TD><TD>Team</TD><TD>Status</TD><TD>Shot Kills</TD><TD>Exp Kills</TD>"
                      "<TD>Gunshots</TD><TD>Exp Shots</TD><TD>Shot Hits</TD><TD>Exp Hits</TD>"
                      "<TD>Shot Hit %</TD><TD>Exp Hit %</TD><TD>Friendly Kills</TD>");
    for (const SPReportSoldier& soldier : soldiers) {
        const OruShooterCounts& gun = soldier.mShooting.mGunfire;
        const OruShooterCounts& explosives = soldier.mShooting.mExplosives;
        SpReportLine(out, "<TR>");
        SpReportLine(out, "");
        // The name is the soldier's own byte text, from an actor file or a mod: escaped like
        // every other text, it can never open a tag of its own.
        SpReportCell(out, Html(soldier.mName));
        // The figure under the Team heading is the soldier's company index.
        SpReportCell(out, std::to_string(soldier.mCompany));
        SpReportCell(out, Html(soldier.mStatus));
        SpReportCell(out, std::to_string(gun.mKills));
        SpReportCell(out, std::to_string(explosives.mKills));
        SpReportCell(out, std::to_string(gun.mShots));
        SpReportCell(out, std::to_string(explosives.mShots));
        SpReportCell(out, std::to_string(gun.mHits));
        SpReportCell(out, std::to_string(explosives.mHits));
        SpReportCell(out, HitPercent(gun.mHits, gun.mShots));
        SpReportCell(out, HitPercent(explosives.mHits, explosives.mShots));
        SpReportCell(out, std::to_string(gun.mFriendlyKills + explosives.mFriendlyKills));
        SpReportLine(out, "");
        SpReportLine(out, "</TR>");
    }
    SpReportLine(out, "</TABLE>");
    SpReportLine(out, "</BODY>");
    SpReportLine(out, "</HTML>");
    return out;
}

bool SPAfterActionReport::Write(const std::string& folder, const std::string& text) {
    // The file-name class spells the report in lower case.
    const KvFileName fileName(kFileName);
    const std::string path =
        folder.empty() ? std::string(fileName.Chars()) : folder + "\\" + fileName.Chars();
    PlatAtomicFile file;
    if (!file.Open(path)) {
        KvLog("SPAfterAction::WriteReport: could not open ", path, ", no report written");
        return false;
    }
    // A failure of either step leads to Abandon, so half a page does not take the earlier report's
    // place.
    if (!file.Write(text.data(), text.size()) || !file.Commit()) {
        file.Abandon();
        KvLog("SPAfterAction::WriteReport: could not write ", path, ", the previous report is kept");
        return false;
    }
    return true;
}

void SPAfterAction::WriteReport() {
    WriteReportAt(std::time(nullptr));
}

void SPAfterAction::WriteReportAt(std::time_t now) {
    KvWString missionName;
    if (MissionFile* mission = gIOruDataMgr->GetCurrentMission()) {
        // A mission played with a game type is captioned by its map, any other by its own name.
        // Without a current mission the caption's parentheses stay empty.
        missionName =
            gOruRulesMgr && gOruRulesMgr->HasGameType() ? mission->GetMapName() : mission->GetName();
    }
    std::vector<ISimHuman*> humans;
    gIOruSimulationMgr->GetHumans(humans);
    std::vector<SPReportSoldier> soldiers;
    for (ISimHuman* human : humans) {
        if (!human->GetActorData()) {
            continue;
        }
        SPReportSoldier soldier;
        soldier.mName = human->GetControllerName();
        soldier.mCompany = human->GetCompanyIndex();
        soldier.mStatus = SpReportTableText(StatusTextOf(*human));
        // A soldier without statistics still gets his row, with zeros for the figures.
        if (!gIOruDataMgr->GetShooterStatistics(human->GetControllerId(), soldier.mShooting)) {
            soldier.mShooting = ShooterRecord();
        }
        soldiers.push_back(soldier);
    }
    // Without the game's folders there is no game folder to leave the report in.
    const KvDirectories* directories = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
    if (!directories || !directories->mRoot.Chars()) {
        return;
    }
    SPAfterActionReport::Write(
        directories->mRoot.Chars(),
        SPAfterActionReport::Text(soldiers, missionName, SPAfterActionReport::Date(now)));
}

// Death is tested before wounds, so a soldier who is both counts as out of action.
uint32_t SPAfterAction::StatusTextOf(const ISimHuman& human) {
    return human.IsDead() ? kStatusOutOfAction : human.IsWounded() ? kStatusWounded : kStatusFit;
}
