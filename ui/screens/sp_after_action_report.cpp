#include "ui/screens/sp_after_action_report.h"

#include <sstream>

#include "data/files/mission_file.h"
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
#include "ui/screens/sp_after_action.h"

namespace {

constexpr const char* kReportEnd = "\r\n";
const char* const kFallbackDate = "Thu Jan  1 00:00:00 1970\n";

void ReportUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void ReportLine(std::string& out, const std::string& line) {
    out += line;
    out += kReportEnd;
}

void ReportCell(std::string& out, const std::string& value) {
    ReportLine(out, "<TD>" + value + "</TD>");
}

KvWString ReportTableText(uint32_t id) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    return text;
}

} // namespace

std::string SPAfterActionReport::Html(const KvWString& text) {
    std::string out;
    const char16_t* units = text.Units();
    for (size_t i = 0; units && units[i] != 0; ++i) {
        const char16_t unit = units[i];
        switch (unit) {
        case u'<':
            out += "&lt;";
            break;
        case u'>':
            out += "&gt;";
            break;
        case u'&':
            out += "&amp;";
            break;
        case u'"':
            out += "&quot;";
            break;
        case u'\'':
            out += "&#39;";
            break;
        default:
            if (unit >= 0xD800 && unit <= 0xDFFF) {
                const char16_t next = units[i + 1];
                if (unit < 0xDC00 && next >= 0xDC00 && next <= 0xDFFF) {
                    ReportUtf8(out,
                               0x10000u + ((uint32_t{unit} - 0xD800u) << 10) + (uint32_t{next} - 0xDC00u));
                    ++i;
                } else {
                    // Half a pair names no character.
                    out += '?';
                }
            } else {
                ReportUtf8(out, unit);
            }
            break;
        }
    }
    return out;
}

std::string SPAfterActionReport::Html(const KvString& text) {
    std::string out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.Chars() ? text.Chars() : "");
    for (size_t i = 0; bytes[i] != 0;) {
        const uint8_t lead = bytes[i];
        const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        bool whole = lead >= 0xC2 && lead <= 0xF4;
        for (size_t k = 1; whole && k < length; ++k) {
            whole = (bytes[i + k] & 0xC0) == 0x80;
        }
        if (whole) {
            out.append(reinterpret_cast<const char*>(bytes + i), length);
            i += length;
            continue;
        }
        const char16_t one[2] = {static_cast<char16_t>(lead), 0};
        out += Html(KvWString::KvWStringUnits(one));
        ++i;
    }
    return out;
}

std::string SPAfterActionReport::Date(std::time_t now) {
    std::tm local{};
    if (!localtime_r(&now, &local)) {
        return kFallbackDate;
    }
    char text[64];
    if (std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local) == 0) {
        return kFallbackDate;
    }
    return text;
}

std::string SPAfterActionReport::HitPercent(uint16_t hits, uint16_t shots) {
    const float percent =
        shots > 0 ? static_cast<float>(static_cast<int32_t>(hits) * 100) / static_cast<float>(shots) : 0.0f;
    std::ostringstream out;
    out << percent;
    return out.str();
}

std::string SPAfterActionReport::Text(const std::vector<SPReportSoldier>& soldiers,
                                      const KvWString& missionName, const std::string& date) {
    std::string out;
    ReportLine(out, "<HTML>");
    ReportLine(out, "<BODY BGCOLOR=\"#BBBBBB\">");
    ReportLine(out, "<TABLE COLSPEC=\"L20 L20 L20 L20 L20 L20 L20 L20 L20 L20 L20 L20 L20\" BORDER=4 "
                    "CELLSPACING=2>");
    // The date brings its own line break, so the caption closes on the next line.
    std::string dated = date;
    if (!dated.empty() && dated.back() == '\n') {
        dated.pop_back();
        dated += kReportEnd;
    }
    ReportLine(out, "<CAPTION ALIGN=top>Mission Stats (" + dated + ") (" + Html(missionName) + ")</CAPTION>");
    ReportLine(out, "<TR>");
    ReportLine(out, "<TD>Name</TD><TD>Team</TD><TD>Status</TD><TD>Shot Kills</TD><TD>Exp Kills</TD>"
                    "<TD>Gunshots</TD><TD>Exp Shots</TD><TD>Shot Hits</TD><TD>Exp Hits</TD>"
                    "<TD>Shot Hit %</TD><TD>Exp Hit %</TD><TD>Friendly Kills</TD>");
    for (const SPReportSoldier& soldier : soldiers) {
        const OruShooterCounts& gun = soldier.mShooting.mGunfire;
        const OruShooterCounts& explosives = soldier.mShooting.mExplosives;
        ReportLine(out, "<TR>");
        ReportLine(out, "");
        // The name is the soldier's own byte text, from an actor file or a mod: escaped like
        // every other text, it can never open a tag of its own.
        ReportCell(out, Html(soldier.mName));
        ReportCell(out, std::to_string(soldier.mCompany));
        ReportCell(out, Html(soldier.mStatus));
        ReportCell(out, std::to_string(gun.mKills));
        ReportCell(out, std::to_string(explosives.mKills));
        ReportCell(out, std::to_string(gun.mShots));
        ReportCell(out, std::to_string(explosives.mShots));
        ReportCell(out, std::to_string(gun.mHits));
        ReportCell(out, std::to_string(explosives.mHits));
        ReportCell(out, HitPercent(gun.mHits, gun.mShots));
        ReportCell(out, HitPercent(explosives.mHits, explosives.mShots));
        ReportCell(out, std::to_string(gun.mFriendlyKills + explosives.mFriendlyKills));
        ReportLine(out, "");
        ReportLine(out, "</TR>");
    }
    ReportLine(out, "</TABLE>");
    ReportLine(out, "</BODY>");
    ReportLine(out, "</HTML>");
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
        soldier.mStatus = ReportTableText(StatusTextOf(*human));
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

uint32_t SPAfterAction::StatusTextOf(const ISimHuman& human) {
    return human.IsDead() ? kStatusOutOfAction : human.IsWounded() ? kStatusWounded : kStatusFit;
}
