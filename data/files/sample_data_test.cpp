// Every file of the sample data set is a valid file of its kind: it loads with its class, writes
// back byte for byte, and survives the binary form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "data/files/combat_model_file.h"
#include "data/files/data_file_test_fixture.h"
#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/outfit_file.h"
#include "data/files/projectile_file.h"
#include "data/files/vehicle_file.h"

namespace {

const std::filesystem::path kSampleData = std::filesystem::path(TESS_TESTDATA_DIR) / ".." / "sample" / "data";

struct SampleKind {
    const char* mFolder;
    const char* mExtension;
    std::function<std::unique_ptr<XMLDataFile>()> mMake;
};

// Where the data manager looks for each kind.
const SampleKind kSampleKinds[] = {
    {"equip", ".gun", [] { return std::make_unique<GunFile>(); }},
    {"equip", ".prj", [] { return std::make_unique<ProjectileFile>(); }},
    {"equip", ".itm", [] { return std::make_unique<HandHeldItemFile>(); }},
    {"actor", ".vcl", [] { return std::make_unique<VehicleFile>(); }},
    {"actor", ".xml", [] { return std::make_unique<CombatModelFile>(); }},
    {"outfits", ".off", [] { return std::make_unique<OutfitFile>(); }},
};

const SampleKind* SampleKindOf(const std::filesystem::path& file) {
    const std::string folder = file.parent_path().filename().string();
    const std::string extension = PlatLowerAscii(file.extension().string());
    for (const SampleKind& kind : kSampleKinds) {
        if (folder == kind.mFolder && extension == kind.mExtension) {
            return &kind;
        }
    }
    return nullptr;
}

std::string SampleRead(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

class SampleDataTest : public DataFileTest {};

TEST_F(SampleDataTest, EveryFileLoadsWithItsClassAndRoundTrips) {
    ASSERT_TRUE(std::filesystem::is_directory(kSampleData)) << kSampleData;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSampleData)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 10u);

    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.string());
        const SampleKind* kind = SampleKindOf(file);
        ASSERT_NE(kind, nullptr) << "no record class reads this file";
        std::unique_ptr<XMLDataFile> record = kind->mMake();
        mLog.Clear();
        ASSERT_TRUE(LoadPath(*record, file.string())) << mLog.Text();
        EXPECT_TRUE(mLog.Messages().empty()) << mLog.Text();
        record->mFileName = KvFileName(file.filename().string().c_str());

        const std::string original = SampleRead(file);
        EXPECT_EQ(SaveText(*record), original);

        const std::vector<uint8_t> bytes = Bytes(*record);
        EXPECT_EQ(record->GetStreamSize(), bytes.size());
        // A record without a class id streams only the frame's fields.
        std::unique_ptr<XMLDataFile> copy = kind->mMake();
        ReadBack(bytes, *copy);
        EXPECT_EQ(Bytes(*copy), bytes);
        if (auto* gun = dynamic_cast<GunFile*>(copy.get())) {
            // The turn bands stay out of the binary form.
            const auto* source = dynamic_cast<const GunFile*>(record.get());
            std::copy(std::begin(source->mTurnBandVelocities), std::end(source->mTurnBandVelocities),
                      gun->mTurnBandVelocities);
            std::copy(std::begin(source->mTurnBandMultipliers), std::end(source->mTurnBandMultipliers),
                      gun->mTurnBandMultipliers);
        }
        if (copy->GetClassId() != 0) {
            EXPECT_EQ(SaveText(*copy), original);
        }
    }
}
