/*
 * Synthesises a mono sine tone for each name in a table and lists the names in sound-volume files.
 * The table groups names into kinds that share a format, a length and a shape. For each name the
 * tone is computed as raw PCM bytes, wrapped in a WAVE header and collected in memory, while the
 * name is noted under its kind's volume file; the volume files are made last, once their lists are
 * complete. Pitches come from a hash of the name, so nothing is random and a rerun makes the same
 * sounds.
 */
#include "tools/sample_sounds/sample_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

// What a kind of sound sounds like: its format, its length and how the tone is shaped.
struct SampleSoundKind {
    // Several kinds may name the same volume file; SampleSoundFiles merges their names into one
    // list.
    const char* volumeFile;
    // SampleTone writes 8-bit samples for 8 and 16-bit ones for anything else, so only 8 and 16
    // agree with the header.
    uint16_t bits;
    uint32_t rate;
    double seconds;
    // A loop keeps its level to the end, so that it comes round without a click; a one-shot fades.
    bool loop;
    // Each name is used as it stands for the file name, the pitch and the volume entry.
    std::vector<const char*> names;
};

// Built on the first call and shared afterwards. The order of the kinds and their names is the
// order of the files in SampleSoundFiles.
const std::vector<SampleSoundKind>& SampleSoundKinds() {
    static const std::vector<SampleSoundKind> kinds = {
        {"effects.xml",
         16,
         11025,
         0.1,
         false,
         {"a_crumblecement.wav", "a_exfrag1.wav",      "a_exfrag2.wav",      "a_exfrag_air.wav",
          "a_exfragwater2.wav",  "a_exm1.wav",         "a_exm2.wav",         "a_exmetal.wav",
          "a_foghorn.wav",       "a_lgglass1.wav",     "a_lgglass2.wav",     "a_lgglass3.wav",
          "a_luckycluck.wav",    "a_medglass1.wav",    "a_medglass2.wav",    "a_medglass3.wav",
          "a_msplash.wav",       "a_smglass1.wav",     "a_smglass2.wav",     "a_smglass3.wav",
          "ar7_auto_end.wav",    "ar7_auto_start.wav", "ar7_burst.wav",      "ar7_single.wav",
          "at4_shot.wav",        "breath_run_f.wav",   "breath_run_m.wav",   "c_claymore.wav",
          "c_trigger.wav",       "dm2_shot.wav",       "e_avatar_whump.wav", "e_body_fall.wav",
          "e_bullet_con.wav",    "e_bullet_dirt.wav",  "e_bullet_dric.wav",  "e_bullet_dric1.wav",
          "e_bullet_dric2.wav",  "e_bullet_hmet.wav",  "e_bullet_lmet.wav",  "e_bullet_mric1.wav",
          "e_bullet_mric2.wav",  "e_bullet_mric3.wav", "e_bullet_ric1.wav",  "e_bullet_ric2.wav",
          "e_bullet_rich.wav",   "e_bullet_rich1.wav", "e_bullet_snd.wav",   "e_bullet_sric1.wav",
          "e_bullet_sric2.wav",  "e_bullet_tree.wav",  "e_bullet_water.wav", "e_bullet_wiz1.wav",
          "e_bullet_wiz2.wav",   "e_bullet_wiz3.wav",  "e_bullet_wiz4.wav",  "e_bullet_wood.wav",
          "e_bullet_wric.wav",   "e_bullet_wric2.wav", "e_bullet_wric3.wav", "e_leaves.wav",
          "e_thunder1.wav",      "e_tire.wav",         "e_wound_whump.wav",  "f_inwater.wav",
          "f_lasphalt.wav",      "f_lcarpet.wav",      "f_lconcrete.wav",    "f_ldirt.wav",
          "f_lglass.wav",        "f_lgrass.wav",       "f_lgravel.wav",      "f_lhbrush.wav",
          "f_lhmetal.wav",       "f_lhsnow.wav",       "f_lhwood.wav",       "f_llmetal.wav",
          "f_llsnow.wav",        "f_lpuddle.wav",      "f_lwading.wav",      "f_masphalt.wav",
          "f_mcarpet.wav",       "f_mconcrete.wav",    "f_mdirt.wav",        "f_mgrass.wav",
          "f_mgravel.wav",       "f_mhbrush.wav",      "f_mhmetal.wav",      "f_mhsnow.wav",
          "f_mhwood.wav",        "f_mlmetal.wav",      "f_mlsnow.wav",       "f_mpuddle.wav",
          "f_outwater.wav",      "f_rasphalt.wav",     "f_rcarpet.wav",      "f_rconcrete.wav",
          "f_rdirt.wav",         "f_rglass.wav",       "f_rgrass.wav",       "f_rgravel.wav",
          "f_rhbrush.wav",       "f_rhmetal.wav",      "f_rhsnow.wav",       "f_rhwood.wav",
          "f_rlmetal.wav",       "f_rlsnow.wav",       "f_rpuddle.wav",      "f_rwading.wav",
          "f_side_rustle.wav",   "gl1_shot.wav",       "i_launch5.wav",      "i_ui6.wav",
          "qz_bark.wav",         "qz_equipchg.wav",    "qz_knock.wav",       "qz_scream.wav",
          "v_apc_g.wav",         "v_bmp3.wav",         "v_bmp3_g.wav",       "v_bmp_g.wav",
          "v_brad_id.wav",       "v_car_idle.wav",     "v_dieseltruck1.wav", "v_dieseltruck2.wav",
          "v_humvee_c.wav",      "v_humvee_g.wav",     "v_humvee_id.wav",    "v_m1_c.wav",
          "v_m1_id.wav",         "v_t72_id.wav",       "v_t72_pav.wav",      "w_abramfire.wav",
          "w_ak47_ss.wav",       "w_howitzer_sf.wav",  "w_m16_rl.wav",       "w_m1911_rl.wav",
          "w_m24_rl.wav",        "w_midairtank.wav",   "w_shtgn_rl.wav",     "w_t72fire.wav",
          "w_t80fire.wav"}},
        // Fire, rain, wind and the low ambience loop for as long as they sound.
        {"effects.xml",
         16,
         11025,
         0.5,
         true,
         {"Low_Amb1.wav",      "a_smoldertank2.wav", "e_bigfire.wav",      "e_medfire.wav",
          "e_rain_glass.wav",  "e_rain_glass1.wav",  "e_rain_grass.wav",   "e_rain_grass1.wav",
          "e_rain_street.wav", "e_rain_street1.wav", "e_rain_tin.wav",     "e_rain_tin2.wav",
          "e_rain_water1.wav", "e_rain_wood.wav",    "e_rain_wood1.wav",   "e_smfire.wav",
          "ew_breezy_f.wav",   "ew_breezy_over.wav", "ew_gusty_base1.wav", "ew_gusty_base2.wav",
          "ew_gusty_f.wav",    "ew_gusty_over2.wav", "ew_windy_base1.wav", "ew_windy_base2.wav",
          "ew_windy_over.wav", "wind_loop.wav"}},
        // Music streams, and lasts past its two-second fade.
        {"music.xml",
         8,
         11025,
         3.0,
         true,
         {"HX_main_theme.wav", "Load1.wav", "Load3.wav", "action1.wav", "action3.wav", "afteract_loss.wav",
          "afteract_vic.wav", "death1.wav", "death2.wav", "death3.wav", "death4.wav", "kitmusic.wav",
          "Credits.wav"}},
        // The training yard's spoken briefing, named by the first three characters of its map.
        {"briefings.xml", 8, 11025, 2.0, false, {"Tra_briefing.wav"}},
        {"m_voice_1.xml",
         8,
         11025,
         0.25,
         false,
         {"em1_conversation1.wav", "em1_cough1.wav", "em2_killed1.wav", "em3_mutter8.wav", "tf1_grenade1.wav",
          "tf1_objective_all2.wav", "tf1_orders_generic1.wav", "tf1_orders_generic5.wav", "tg1_path_end1.wav",
          "tm1_killed_self5.wav", "tm1_orders_generic1.wav", "tm1_orders_generic5.wav",
          "tm1_wounded_self1.wav", "tm2_killed_self5.wav"}},
    };
    return kinds;
}

// Low byte first whatever the host's own byte order: 0x1234 in 2 bytes gives 34 12. `bytes` may be
// at most 4, as a shift by 32 or more is undefined for a 32-bit value.
void SampleAppendLE(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// Each name has a pitch of its own, from 220 Hz up in steps of a semitone, so two sounds heard
// together are told apart.
double SamplePitch(const std::string& name) {
    // The 32-bit FNV-1a hash, which relies on unsigned multiplication wrapping round.
    uint32_t hash = 2166136261u;
    for (char c : name) {
        // The cast to an unsigned byte gives the same hash whether char is signed or not.
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    // The remainder picks one of 24 semitones over two octaves: 0 is 220 Hz, 12 is 440 Hz and 23
    // about 831 Hz.
    return 220.0 * std::pow(2.0, static_cast<double>(hash % 24u) / 12.0);
}

// Returns the bare sample data, without a header. For a loop the pitch is moved to the nearest one
// with whole periods in the kind's length: 277.18 Hz over 0.5 s is 138.59 periods, rounded to 139,
// which makes 278 Hz.
std::vector<uint8_t> SampleTone(const SampleSoundKind& kind, const std::string& name) {
    // The fraction is dropped: 0.25 s at 11025 Hz is 2756 samples.
    const size_t count = static_cast<size_t>(kind.seconds * kind.rate);
    // A loop is a whole number of periods long, so that its end meets its start.
    const double pitch =
        kind.loop ? std::round(SamplePitch(name) * kind.seconds) / kind.seconds : SamplePitch(name);
    // Ten milliseconds counted in samples, 110.25 at 11025 Hz.
    const double fade = 0.01 * kind.rate;
    std::vector<uint8_t> data;
    data.reserve(count * (kind.bits / 8u));
    for (size_t i = 0; i < count; ++i) {
        double level = 0.5;
        if (!kind.loop) {
            // The smallest of full level, the rise from the start and the fall to the end wins.
            // Sample 0 is silent, the middle stays at 0.5, and the last sample is at 1/110.25 of
            // that, so neither end clicks.
            level *= std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(count - i) / fade});
        }
        const double v = level * std::sin(2.0 * M_PI * pitch * static_cast<double>(i) / kind.rate);
        if (kind.bits == 8) {
            // 8-bit WAVE samples are unsigned with silence at 128. At the level of 0.5 they stay
            // between about 64 and 192.
            data.push_back(static_cast<uint8_t>(std::lround(128.0 + 127.0 * v)));
        } else {
            // 16-bit samples are signed. Going through uint16_t keeps the two's complement bits
            // for splitting: the lowest value here, -16384, is 0xC000 and is stored as 00 C0.
            const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(32767.0 * v)));
            data.push_back(static_cast<uint8_t>(s & 0xFF));
            data.push_back(static_cast<uint8_t>(s >> 8));
        }
    }
    return data;
}

// The count and the entries come from the same list, so they agree. Names go into the attribute
// unescaped and therefore must not contain quotes, ampersands or angle brackets.
std::string SampleVolumeFile(const std::vector<std::string>& names) {
    std::string text = "<SoundVolFile>\n\t<VersionNumber>1.000000</VersionNumber>\n\t<Count>" +
                       std::to_string(names.size()) + "</Count>\n";
    for (const std::string& name : names) {
        text += "\t<Entry Filename = \"" + name +
                "\" Intensity = \"100\" Volume = \"1\" Min = \"1\" Max = \"2000\" Rolloff = \"2000\" Ambient "
                "= \"0\"/>\n";
    }
    return text + "</SoundVolFile>\n";
}

} // namespace

std::string SampleWaveBytes(uint16_t channels, uint16_t bits, uint32_t rate,
                            const std::vector<uint8_t>& data) {
    // Bytes for one sample across all channels: 2 for 16-bit mono, 1 for 8-bit mono.
    const uint32_t block = channels * (bits / 8u);
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the fmt chunk and
    // 8 for the data chunk's header make 36. With 2204 bytes of samples the field holds 2240.
    SampleAppendLE(out, static_cast<uint32_t>(36 + data.size()), 4);
    out += "WAVEfmt ";
    // The next six fields fill exactly these 16 bytes and must keep their order: format 1 for PCM,
    // channels, sample rate, bytes per second, block size and bits per sample.
    SampleAppendLE(out, 16, 4);
    SampleAppendLE(out, 1, 2);
    SampleAppendLE(out, channels, 2);
    SampleAppendLE(out, rate, 4);
    SampleAppendLE(out, rate * block, 4);
    SampleAppendLE(out, block, 2);
    SampleAppendLE(out, bits, 2);
    out += "data";
    SampleAppendLE(out, static_cast<uint32_t>(data.size()), 4);
    out.append(data.begin(), data.end());
    return out;
}

std::vector<SampleSoundFile> SampleSoundFiles() {
    std::vector<SampleSoundFile> files;
    // A vector of pairs rather than a map, so the volume files come out in the order the table
    // first names them.
    std::vector<std::pair<std::string, std::vector<std::string>>> volumes;
    for (const SampleSoundKind& kind : SampleSoundKinds()) {
        // The one-shot and the looping effects both belong to effects.xml; the second finds the
        // first's list here and adds to it.
        auto list = std::find_if(volumes.begin(), volumes.end(),
                                 [&](const auto& v) { return v.first == kind.volumeFile; });
        if (list == volumes.end()) {
            volumes.push_back({kind.volumeFile, {}});
            // push_back may move the storage and leave the old iterator invalid, so it is taken
            // again.
            list = volumes.end() - 1;
        }
        for (const char* name : kind.names) {
            files.push_back({name, SampleWaveBytes(1, kind.bits, kind.rate, SampleTone(kind, name))});
            list->second.push_back(name);
        }
    }
    // Runs after all the kinds, since a later one can still add names to an earlier list.
    for (const auto& [volumeFile, names] : volumes) {
        files.push_back({volumeFile, SampleVolumeFile(names)});
    }
    return files;
}

// The folder must already exist, because opening a stream does not create it. Writing stops at the
// first failure and leaves the files written before it.
bool WriteSampleSounds(const std::string& folder) {
    for (const SampleSoundFile& file : SampleSoundFiles()) {
        // Binary mode keeps sample bytes that look like newlines from being translated on Windows.
        std::ofstream out(folder + "/" + file.fileName, std::ios::binary);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        // One test covers both steps: a stream that failed to open is still in the failed state
        // after the write.
        if (!out) {
            return false;
        }
    }
    return true;
}
