/*
 * Checks the sample motions against the tool that makes them and the reader that uses them. The
 * files on disk must equal the bytes SampleMotionFiles gives, and those bytes must load onto the
 * human skeleton with legs that move. Motions named in kHumanMotionSet must hold the same stored
 * frames at their own key step as at step 1, and the text form must agree with the binary one.
 * Tables are made inside the tests, so clips of different tests cannot meet under one key.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "animation/files/motion_reader.h"
#include "animation/human/human_motion_set.h"
#include "animation/motion/motion_table.h"
#include "foundation/streams/binary_reader.h"
#include "platform/files/path.h"
#include "testsupport/animation/skeleton_builder.h"
#include "testsupport/platform/temp_dir.h"
#include "tools/sample_motions/sample_motions.h"

namespace {

// Gives an empty string for a file that cannot be opened, which the key step test uses to pass
// over motions without a file. Binary mode keeps line end translation from changing the bytes on
// Windows.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(SampleMotions, TheShippedFilesAreTheToolsOwn) {
    for (const SampleMotionFile& file : SampleMotionFiles()) {
        // A missing file reads as empty and fails here too. Comparing inside EXPECT_TRUE keeps the
        // binary contents out of the failure message.
        EXPECT_TRUE(ReadFile(std::filesystem::path(TESS_SAMPLE_MOTIONS_DIR) / file.fileName) == file.bytes)
            << file.fileName << " differs: run tess_sample_motions sample/data/motion";
    }
}

TEST(SampleMotions, EveryOneLoadsOntoTheHumanSkeleton) {
    TsSkeleton human;
    TsSkeletonBuilder::Human().Build(human);
    for (const SampleMotionFile& file : SampleMotionFiles()) {
        // Drops the four characters of the extension, so "086_tum_w1.bmf" is keyed as
        // "086_tum_w1".
        const std::string name = file.fileName.substr(0, file.fileName.size() - 4);
        ASSERT_TRUE(file.fileName.ends_with(".bmf")) << file.fileName;
        // A new table for each file, so the lookup can only give back the clip just read.
        MotionTable motions;
        MotionReader reader(2, human.boneCount);
        reader.scale = {0.01f, 0.01f, 0.01f};
        KvBinaryReader in(file.bytes.data(), file.bytes.size(), file.fileName);
        MotionReader::Request request;
        request.motions = &motions;
        request.bones = &human.table;
        request.key = name.c_str();
        ASSERT_TRUE(reader.ReadBinary(in, request)) << file.fileName;
        const MotionClip* clip = motions.FindMotion(KvString(name.c_str()));
        ASSERT_NE(clip, nullptr) << file.fileName;
        EXPECT_GE(clip->length, 20) << file.fileName;
        // The legs swing: the left thigh turns on some frame.
        bool turns = false;
        for (int32_t f = 0; f < clip->length && !turns; ++f) {
            KvQuaternion q;
            ASSERT_TRUE(clip->GetKeyFrame(f)->GetRotation(human.Find("LThigh")->index, q)) << file.fileName;
            // For a rotation w is the cosine of half the angle, 1 when nothing turns. Below
            // 0.99999 the thigh has turned by at least about half a degree, which tells a swing
            // from rounding.
            turns = q.w < 0.99999f;
        }
        EXPECT_TRUE(turns) << file.fileName;
    }
}

// Each motion of the soldiers' set, at the key step the set reads it with and either way round,
// holds at its stored frames the very bits a clip keeping every frame holds.
TEST(SampleMotions, EachOneAtItsKeyStepHoldsWhatEveryFrameHolds) {
    TsSkeleton human;
    TsSkeletonBuilder::Human().Build(human);
    size_t compared = 0;
    for (const HumanMotionSetRow& row : kHumanMotionSet) {
        const std::string bytes =
            ReadFile(std::filesystem::path(TESS_SAMPLE_MOTIONS_DIR) / (std::string(row.name) + ".bmf"));
        // At step 1 both clips would be read in the same way and comparing them would prove
        // nothing.
        if (bytes.empty() || row.keyStep <= 1) {
            continue;
        }
        for (const uint32_t readerOption : {1u, 0u}) {
            // A new table for each direction, so that the keys "every" and "kept" are free again.
            MotionTable motions;
            // Both clips go through this one function, so they differ only in key and step. The
            // drift switches for x and y are on, which brings the root's drift correction into the
            // comparison.
            const auto read = [&](const char* key, int32_t keyStep) {
                MotionReader reader(2, human.boneCount);
                reader.scale = {0.01f, 0.01f, 0.01f};
                reader.switchesA[0] = 1;
                reader.switchesA[1] = 1;
                KvBinaryReader in(bytes.data(), bytes.size(), row.name);
                MotionReader::Request request;
                request.motions = &motions;
                request.bones = &human.table;
                request.key = key;
                request.keyStep = keyStep;
                request.readerOption = readerOption;
                EXPECT_TRUE(reader.ReadBinary(in, request)) << row.name;
                return motions.FindMotion(KvString(key));
            };
            const MotionClip* every = read("every", 1);
            const MotionClip* kept = read("kept", row.keyStep);
            ASSERT_TRUE(every && kept) << row.name;
            // The kept clip is asked for its stored frames by their full frame number, so one
            // index serves both clips.
            for (int32_t f = 0; f < kept->length; f += row.keyStep) {
                const MotionKeyRecord* a = kept->GetKeyFrame(f);
                const MotionKeyRecord* b = every->GetKeyFrame(f);
                ASSERT_TRUE(a && b) << row.name << " frame " << f;
                EXPECT_EQ(std::memcmp(&a->rootPosition, &b->rootPosition, sizeof a->rootPosition), 0)
                    << row.name << " frame " << f;
                // The sizes must agree before the bytes are compared, since the length given to
                // memcmp comes from the kept clip alone.
                ASSERT_EQ(a->rotations.size(), b->rotations.size()) << row.name;
                EXPECT_EQ(std::memcmp(a->rotations.data(), b->rotations.data(),
                                      a->rotations.size() * sizeof(KvQuaternion)),
                          0)
                    << row.name << " frame " << f << ", reader option " << readerOption;
            }
            ++compared;
        }
    }
    // Without this the test would pass by skipping every row, as it would if no motion file could
    // be read.
    EXPECT_GT(compared, 0u);
}

// The text form of a motion, read through the loader that writes its cache, gives the clip the
// binary file gives.
TEST(SampleMotions, TheTextFormReadsAsTheBinaryOne) {
    TsSkeleton human;
    TsSkeletonBuilder::Human().Build(human);
    TsTempDir copy;
    const KvString folder((PlatGamePath(copy.Path()) + "\\").c_str());
    for (const char* name : {"086_tum_w1", "760_tud_exp_f", "201_tuh_head_f", "2400_tua_obj_disarm"}) {
        const std::string text = SampleMotionText(name);
        ASSERT_FALSE(text.empty()) << name;
        copy.Write(std::string(name) + ".not", text);
        MotionTable fromText;
        MotionReader reader(2, human.boneCount);
        reader.scale = {0.01f, 0.01f, 0.01f};
        // Load finds the .not file just written, fills the table and, with cache writing on,
        // leaves a .dam file beside it that is read back next.
        ASSERT_TRUE(
            reader.Load(folder, KvString(name), &fromText, &human.table, 1, KvString(), 0, true, 1, 0, 0))
            << name;
        const std::string cache = copy.Read(std::string(name) + ".dam");
        ASSERT_GE(cache.size(), 4u) << name;
        EXPECT_EQ(cache.substr(0, 4), std::string("\x52\xB8\xAE\x3F", 4)) << name;

        std::string binary;
        for (const SampleMotionFile& file : SampleMotionFiles()) {
            if (file.fileName == std::string(name) + ".bmf") {
                // Copied out, so that the bytes do not depend on the list the loop runs over.
                binary = file.bytes;
            }
        }
        ASSERT_FALSE(binary.empty()) << name;
        MotionTable fromBinary;
        KvBinaryReader in(binary.data(), binary.size(), name);
        MotionReader::Request request;
        request.motions = &fromBinary;
        request.bones = &human.table;
        request.key = name;
        ASSERT_TRUE(reader.ReadBinary(in, request)) << name;
        const MotionClip* a = fromText.FindMotion(KvString(name));
        const MotionClip* b = fromBinary.FindMotion(KvString(name));
        ASSERT_TRUE(a && b) << name;
        ASSERT_EQ(a->length, b->length) << name;
        const int32_t thigh = human.Find("LThigh")->index;
        for (int32_t f = 0; f < a->length; f += 5) {
            KvQuaternion qa, qb;
            ASSERT_TRUE(a->GetKeyFrame(f)->GetRotation(thigh, qa) &&
                        b->GetKeyFrame(f)->GetRotation(thigh, qb));
            // For unit quaternions the dot product is the cosine of half the angle between the two
            // rotations, so a tolerance of 0.001 allows about five degrees. Equal bits are not
            // asked for, because decimal text and keys relative to one another round differently.
            // Quaternions of opposite sign would fail, although they mean the same rotation.
            EXPECT_NEAR(qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w, 1.0f, 1e-3f)
                << name << " frame " << f;
        }
    }
    // An unknown name must give empty text, which is what the check at the top of the loop relies
    // on to catch a wrong one.
    EXPECT_TRUE(SampleMotionText("no_such_motion").empty());
}

} // namespace

namespace {

// Reads the baked text with the reader's default scale and the request's default options, where
// the tests above scale by 0.01.
TEST(SampleMotions, TheBakedWalkReads) {
    TsSkeleton human;
    TsSkeletonBuilder::Human().Build(human);
    MotionTable motions;
    MotionReader reader(2, human.boneCount);
    MotionReader::Request request;
    request.motions = &motions;
    request.bones = &human.table;
    request.key = "walk";
    std::istringstream text(BakedWalkText());
    ASSERT_TRUE(reader.ReadText(text, request));
    EXPECT_EQ(motions.FindMotion(KvString("walk"))->length, 60);
}

} // namespace
