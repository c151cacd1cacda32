#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "animation/files/motion_reader.h"
#include "animation/motion/motion_table.h"
#include "foundation/streams/binary_reader.h"
#include "platform/files/path.h"
#include "testsupport/animation/skeleton_builder.h"
#include "testsupport/platform/temp_dir.h"
#include "tools/sample_motions/sample_motions.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(SampleMotions, TheShippedFilesAreTheToolsOwn) {
    for (const SampleMotionFile& file : SampleMotionFiles()) {
        EXPECT_TRUE(ReadFile(std::filesystem::path(TESS_SAMPLE_MOTIONS_DIR) / file.fileName) == file.bytes)
            << file.fileName << " differs: run tess_sample_motions sample/data/motion";
    }
}

TEST(SampleMotions, EveryOneLoadsOntoTheHumanSkeleton) {
    TsSkeleton human;
    TsSkeletonBuilder::Human().Build(human);
    TsTempDir copy;
    for (const SampleMotionFile& file : SampleMotionFiles()) {
        copy.Write(file.fileName, file.bytes);
    }
    const KvString folder((PlatGamePath(copy.Path()) + "\\").c_str());
    for (const SampleMotionFile& file : SampleMotionFiles()) {
        const std::string name = file.fileName.substr(0, file.fileName.size() - 4);
        MotionTable motions;
        MotionReader reader(2, human.boneCount);
        reader.scale = {0.01f, 0.01f, 0.01f};
        if (file.fileName.ends_with(".bmf")) {
            KvBinaryReader in(file.bytes.data(), file.bytes.size(), file.fileName);
            MotionReader::Request request;
            request.motions = &motions;
            request.bones = &human.table;
            request.key = name.c_str();
            ASSERT_TRUE(reader.ReadBinary(in, request)) << file.fileName;
        } else {
            ASSERT_TRUE(reader.Load(folder, KvString(name.c_str()), &motions, &human.table, 1, KvString(), 0,
                                    true, 1, 0, 0))
                << file.fileName;
            const std::string cache = copy.Read(name + ".dam");
            ASSERT_GE(cache.size(), 4u) << file.fileName;
            EXPECT_EQ(cache.substr(0, 4), std::string("\x52\xB8\xAE\x3F", 4)) << file.fileName;
        }
        const MotionClip* clip = motions.FindMotion(KvString(name.c_str()));
        ASSERT_NE(clip, nullptr) << file.fileName;
        EXPECT_GE(clip->length, 40) << file.fileName;
        // The legs swing: the left thigh turns on some frame.
        bool turns = false;
        for (int32_t f = 0; f < clip->length && !turns; ++f) {
            KvQuaternion q;
            ASSERT_TRUE(clip->GetKeyFrame(f)->GetRotation(human.Find("LThigh")->index, q)) << file.fileName;
            turns = q.w < 0.99999f;
        }
        EXPECT_TRUE(turns) << file.fileName;
    }
}

} // namespace

namespace {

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
