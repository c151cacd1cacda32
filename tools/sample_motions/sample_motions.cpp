#include "tools/sample_motions/sample_motions.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "animation/human/human_bone_names.h"
#include "animation/human/human_motion_set.h"
#include "foundation/maths/quaternion.h"
#include "foundation/streams/binary_writer.h"

namespace {

struct Motion {
    std::string name;
    int frames;
    // Centimetres a frame the root moves ahead, and how far it sinks by the last frame.
    float speed;
    float sink;
    // How far the limbs swing, in radians, and how many swings the motion holds.
    float swing;
    float cycles;
    // Which way "ahead" is: +x forward, -x backward, +y to the left.
    float aheadX = 1.0f;
    float aheadY = 0.0f;
    // The body's pitch forward about his feet at the first and the last frame, in radians: a
    // quarter turn lies him on his front.
    float pitchFrom = 0.0f;
    float pitchTo = 0.0f;
};

constexpr float kLying = 1.5707964f;
// How far the root rises while he lies, so his chest rests on the ground instead of in it.
constexpr float kLyingLift = 12.0f;

// The motions a sample soldier is seen in most, shaped by hand: idles, walks and runs every way
// standing and crouched, the deaths, a lean, a reload and the stance changes.
const Motion kTunedMotions[] = {
    {"002_tum_cyc_a", 60, 0.0f, 0.0f, 0.03f, 1.0f},
    {"087_tum_w2", 60, 2.5f, 0.0f, 0.35f, 1.0f},
    {"086_tum_w1", 40, 6.0f, 0.0f, 0.6f, 1.0f},
    {"088_tum_w3", 60, 4.0f, 0.0f, 0.45f, 1.0f},
    {"760_tud_exp_f", 50, -1.0f, 90.0f, 0.8f, 0.25f},
    {"085_tum_wb2", 60, 2.0f, 0.0f, 0.3f, 1.0f, -1.0f, 0.0f},
    {"083_tum_wb1", 40, 3.0f, 0.0f, 0.4f, 1.0f, -1.0f, 0.0f},
    {"011_tum_ssl_2", 60, 2.0f, 0.0f, 0.2f, 1.0f, 0.0f, 1.0f},
    {"009_tum_ssl_1", 40, 3.0f, 0.0f, 0.3f, 1.0f, 0.0f, 1.0f},
    {"014_tum_ssr_2", 60, 2.0f, 0.0f, 0.2f, 1.0f, 0.0f, -1.0f},
    {"012_tum_ssr_1", 40, 3.0f, 0.0f, 0.3f, 1.0f, 0.0f, -1.0f},
    {"301_tcm_cyc_a", 60, 0.0f, 0.0f, 0.03f, 1.0f},
    {"325_tcm_wk2", 60, 1.5f, 0.0f, 0.25f, 1.0f},
    {"2065_tcm_wlk3", 60, 2.5f, 0.0f, 0.3f, 1.0f},
    {"321_tcm_wk1", 40, 3.5f, 0.0f, 0.4f, 1.0f},
    {"326_tcm_wbk_2", 60, 1.5f, 0.0f, 0.25f, 1.0f, -1.0f, 0.0f},
    {"322_tcm_wbk_1", 40, 2.5f, 0.0f, 0.3f, 1.0f, -1.0f, 0.0f},
    {"311_tcm_ssl_2", 60, 1.5f, 0.0f, 0.2f, 1.0f, 0.0f, 1.0f},
    {"309_tcm_ssl_1", 40, 2.5f, 0.0f, 0.25f, 1.0f, 0.0f, 1.0f},
    {"312_tcm_ssr_2", 60, 1.5f, 0.0f, 0.2f, 1.0f, 0.0f, -1.0f},
    {"310_tcm_ssr_1", 40, 2.5f, 0.0f, 0.25f, 1.0f, 0.0f, -1.0f},
    {"745_tud_torso_f2", 50, -0.5f, 90.0f, 0.8f, 0.25f},
    {"2030_tum_pk_l", 100, 0.0f, 0.0f, 0.3f, 0.5f},
    {"183_tue_snp_mag3", 120, 0.0f, 0.0f, 0.2f, 1.0f},
    {"995_tts_u_c", 40, 0.0f, 0.0f, 0.15f, 0.5f},
    {"993_tts_c_u", 40, 0.0f, 0.0f, 0.15f, 0.5f},
    {"2003_tum_wlk4_b", 60, 4.0f, 0.0f, 0.45f, 1.0f},
    {"2002_tum_wlk4_a", 60, 4.0f, 0.0f, 0.45f, 1.0f},
};

bool NameHas(const std::string& name, const char* part) {
    return name.find(part) != std::string::npos;
}

// Every other motion takes its shape from its registration: a death falls, a hit flinches, a
// walk cycle steps the way its name says, and the rest (uses, throws, idles) move the limbs a
// little in place. Short, so the whole set stays small. This is the limbs' and the root's way;
// ShapedMotion lays him down where the motion is prone.
Motion ShapedPlace(const HumanMotionSetRow& row) {
    const std::string name = row.name;
    const bool crouched = (row.flags & kMotionFlagCrouched) != 0;
    const bool prone = (row.flags & kMotionFlagProne) != 0;
    if (row.flags & kMotionFlagDeath) {
        return {name, 40, -0.5f, prone ? 10.0f : (crouched ? 50.0f : 90.0f), 0.8f, 0.25f};
    }
    if (row.flags & kMotionFlagHit) {
        return {name, 20, 0.0f, 0.0f, 0.3f, 0.5f};
    }
    if (row.flags & kMotionFlagWalkCycle) {
        Motion walk{name, 40, prone ? 1.0f : (crouched ? 2.5f : 3.5f), 0.0f, 0.35f, 1.0f};
        if (NameHas(name, "_wb") || NameHas(name, "bk") || NameHas(name, "_mb")) {
            walk.aheadX = -1.0f;
        } else if (NameHas(name, "ssl") || NameHas(name, "_ml")) {
            walk.aheadX = 0.0f;
            walk.aheadY = 1.0f;
        } else if (NameHas(name, "ssr") || NameHas(name, "_mr")) {
            walk.aheadX = 0.0f;
            walk.aheadY = -1.0f;
        }
        return walk;
    }
    return {name, 30, 0.0f, 0.0f, 0.1f, 1.0f};
}

// Prone motions lie him on his front, and the changes into and out of prone turn him down or up.
Motion ShapedMotion(const HumanMotionSetRow& row) {
    const std::string name = row.name;
    for (const Motion& tuned : kTunedMotions) {
        if (tuned.name == name) {
            return tuned;
        }
    }
    Motion shaped = ShapedPlace(row);
    if (row.flags & kMotionFlagProne) {
        shaped.pitchFrom = shaped.pitchTo = kLying;
    } else if (row.flags & kMotionFlagProneTransition) {
        const bool down = NameHas(name, "_u_p") || NameHas(name, "_c_p");
        shaped.pitchFrom = down ? 0.0f : kLying;
        shaped.pitchTo = down ? kLying : 0.0f;
    }
    return shaped;
}

const HumanMotionSetRow* FindRow(const std::string& name) {
    for (const HumanMotionSetRow& row : kHumanMotionSet) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

// Key frames every `every` frames, and the last.
std::vector<int> KeyFrames(int frames, int every) {
    std::vector<int> keys;
    for (int f = 0; f < frames - 1; f += every) {
        keys.push_back(f);
    }
    keys.push_back(frames - 1);
    return keys;
}

const char* BoneName(int bone) {
    return bone == 0 ? "Body" : HumanBoneNames[bone].Chars();
}

float Pitch(const Motion& m, int frame) {
    const float t = static_cast<float>(frame) / static_cast<float>(m.frames - 1);
    return m.pitchFrom + (m.pitchTo - m.pitchFrom) * t;
}

// Legs and arms swing about the side axis, opposite on the two sides; the spine sways less.
KvQuaternion Pose(const Motion& m, int bone, int frame) {
    const float phase = 6.2831853f * m.cycles * static_cast<float>(frame) / static_cast<float>(m.frames - 1);
    float side = 1.0f;
    if ((bone >= 8 && bone <= 10) || (bone >= 18 && bone <= 21)) {
        side = -1.0f;
    }
    const bool lies = m.pitchFrom != 0.0f || m.pitchTo != 0.0f;
    if (bone == 0 && lies) {
        return KvQuaternion(KvVector3(0, 1, 0), Pitch(m, frame));
    }
    const float weight = bone == 0 ? 0.0f : (bone <= 7 ? 0.25f : 1.0f);
    return KvQuaternion(KvVector3(0, 1, 0), side * weight * m.swing * std::sin(phase));
}

KvVector3 Root(const Motion& m, int frame) {
    const float t = static_cast<float>(frame) / static_cast<float>(m.frames - 1);
    const float along = m.speed * static_cast<float>(frame);
    float z = m.sink > 0.0f ? -m.sink * t * t : 0.0f;
    if (m.pitchFrom != 0.0f || m.pitchTo != 0.0f) {
        z += kLyingLift * Pitch(m, frame) / kLying;
    }
    return {m.aheadX == 0.0f ? 0.0f : along * m.aheadX, m.aheadY == 0.0f ? 0.0f : along * m.aheadY, z};
}

std::string Number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(v));
    return text;
}

// The text form keys every rotation after a bone's first on the one before it. One key a line:
// the text reader takes a line in pieces of 1024 characters.
std::string TextMotion(const Motion& m, int every) {
    std::string out = std::string("// ") + m.name + ": the sample soldier, written by tools/sample_motions\n";
    out += "AnimationSequence {\n  " + std::to_string(m.frames) + "\n";
    const std::vector<int> keys = KeyFrames(m.frames, every);
    for (int bone = 0; bone < 22; ++bone) {
        out += std::string("  TransformController ") + BoneName(bone) + " {\n    PositionKeys { ";
        if (bone == 0) {
            out += std::to_string(keys.size());
            for (int f : keys) {
                // Text keys count from frame 1.
                const KvVector3 p = Root(m, f);
                out += "\n      " + std::to_string(f + 1) + " " + Number(p.x) + " " + Number(p.y) + " " +
                       Number(p.z);
            }
        } else {
            out += "0";
        }
        out += " }\n    RotationKeys { " + std::to_string(keys.size() + 1) + "\n      0 0 0 0 1";
        KvQuaternion previous;
        for (int f : keys) {
            const KvQuaternion q = Pose(m, bone, f);
            KvQuaternion step;
            QuaternionMultiply(step, q, previous.Conjugate());
            out += "\n      " + std::to_string(f + 1) + " " + Number(step.x) + " " + Number(step.y) + " " +
                   Number(step.z) + " " + Number(step.w);
            previous = q;
        }
        out += " }\n  }\n";
    }
    out += "}\n";
    return out;
}

std::string BinaryMotion(const Motion& m) {
    KvBinaryWriter out;
    out.WriteF32(2.0f);
    out.WriteU32(static_cast<uint32_t>(m.frames));
    out.WriteU32(22);
    const std::vector<int> keys = KeyFrames(m.frames, 10);
    for (int bone = 0; bone < 22; ++bone) {
        WriteKvString(out, KvString(BoneName(bone)));
        out.WriteU32(bone == 0 ? static_cast<uint32_t>(keys.size()) : 0);
        if (bone == 0) {
            for (int f : keys) {
                out.WriteU32(static_cast<uint32_t>(f));
                WriteVector3(out, Root(m, f));
            }
        }
        out.WriteU32(static_cast<uint32_t>(keys.size()));
        for (int f : keys) {
            out.WriteU32(static_cast<uint32_t>(f));
            WriteFloat4(out, Pose(m, bone, f));
        }
    }
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

} // namespace

// Motions only the menu soldier plays: the base he stands in while the pre-game screen shows him.
const HumanMotionSetRow kMenuOnlyMotions[] = {{"2512_tks_dmo", 0x401, 2, 'C'}};

std::vector<SampleMotionFile> SampleMotionFiles() {
    std::vector<SampleMotionFile> files;
    std::vector<HumanMotionSetRow> rows(std::begin(kHumanMotionSet), std::end(kHumanMotionSet));
    rows.insert(rows.end(), std::begin(kMenuOnlyMotions), std::end(kMenuOnlyMotions));
    for (const HumanMotionSetRow& row : rows) {
        const std::string name = row.name;
        // A name registered twice (two flag words) is one file.
        bool written = false;
        for (const SampleMotionFile& file : files) {
            written = written || file.fileName == name + ".bmf";
        }
        if (!written) {
            files.push_back({name + ".bmf", BinaryMotion(ShapedMotion(row))});
        }
    }
    return files;
}

std::string SampleMotionText(const std::string& name, int keyEvery) {
    const HumanMotionSetRow* row = FindRow(name);
    return row ? TextMotion(ShapedMotion(*row), keyEvery) : std::string();
}

std::string BakedWalkText() {
    return SampleMotionText("087_tum_w2", 1);
}

bool WriteSampleMotions(const std::string& folder) {
    for (const SampleMotionFile& file : SampleMotionFiles()) {
        std::ofstream out(folder + "/" + file.fileName, std::ios::binary | std::ios::trunc);
        out << file.bytes;
        if (!out) {
            return false;
        }
    }
    return true;
}
