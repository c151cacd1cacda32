// A soldier's files as the game finds them in its folders: the character's text file (".POZ"),
// its skeleton and geometry caches (".SKL", ".CRP"), a binary character file (".chr") and motions of the
// human motion set as binary files (".bmf", found through the file registry), motion caches (".dam") and text
// files
// (".not") in the motion folder. The input is a flag byte (bit 0: the loads write their caches;
// bit 1: the character is loaded into a second slot too; bits 2 and 3: the axis convention;
// bit 4: the binary file's links are weighted), then records of a kind byte (0 to 6: ".POZ",
// ".SKL", ".CRP", ".bmf", ".dam", ".not", ".chr"), a 16-bit row of the motion set
// naming a motion file, a 32-bit length and the file's bytes. The character is loaded through
// the motion manager, a binary file given loads into the last slot (building the skeleton if
// the text file gave none), then the human's whole motion set is registered from the folder. A
// character that fails holds no skeleton or no model in its slot; every motion registered is one
// of the set and keeps a step between its keys.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "animation/character/motion_manager.h"
#include "animation/files/character_loader.h"
#include "animation/human/human_motion.h"
#include "animation/human/human_motion_set.h"
#include "animation/motion/motion_table.h"
#include "foundation/files/file_data.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/path.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/scene_object.h"
#include "testsupport/animation/chr_builder.h"
#include "testsupport/render/recording_renderer.h"

namespace {

const char* const kFzCharacterExtensions[] = {".POZ", ".SKL", ".CRP", ".bmf", ".dam", ".not", ".chr"};
constexpr uint8_t kFzBinaryCharacter = 6;

// Hands the human the character the target loaded, once.
class FzLoadedCharacter final : public OruDefaultDisplayMgr {
public:
    IMotionManager* CreateMotionManager() override { return mCharacter.release(); }
    std::unique_ptr<MotionManager> mCharacter;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    static TsRecordingRenderer* renderer = [] {
        auto* made = new TsRecordingRenderer();
        made->Create(nullptr, 0);
        return made;
    }();
    gKvRenderer = renderer;
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    renderer->GetModelCache()->DestroyAllModels();

    // A fresh folder each input: the motion folder lies under the working folder, as the game's.
    const std::string root = FzScratchFolder() + "/files";
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::filesystem::create_directories(root + "/data/models", ignored);
    std::filesystem::create_directories(root + "/data/motion", ignored);
    if (chdir(root.c_str()) != 0) {
        return 0;
    }
    KvFileData files;
    const uint8_t flags = data[0];
    bool binaryCharacter = false;
    size_t at = 1;
    for (int record = 0; record < 12 && at + 7 <= size; ++record) {
        const uint8_t kind = data[at] % std::size(kFzCharacterExtensions);
        const size_t row = (static_cast<size_t>(data[at + 1]) | static_cast<size_t>(data[at + 2]) << 8) %
                           kHumanMotionSetSize;
        const size_t length = std::min<size_t>(FzReadLE32(data + at + 3), size - at - 7);
        const uint8_t* bytes = data + at + 7;
        at += 7 + length;
        const std::string name = kind < 3 || kind == kFzBinaryCharacter
                                     ? std::string("data/models/fz")
                                     : std::string("data/motion/") + kHumanMotionSet[row].name;
        const std::string path = root + "/" + name + kFzCharacterExtensions[kind];
        FzWriteScratch("files/" + name + kFzCharacterExtensions[kind], bytes, length);
        if (kind == 3) {
            files.RegisterPath(KvFileName(PlatGamePath(path).c_str()));
        }
        binaryCharacter = binaryCharacter || kind == kFzBinaryCharacter;
    }

    auto character = std::make_unique<MotionManager>((flags >> 2) & 3, KvVector3(0.01f, 0.01f, 0.01f));
    character->SetGeometrySlotCount(2);
    character->SetCurrentGeometry(0);
    const KvString dir((PlatGamePath(root + "/data/models") + "\\").c_str());
    const bool writeCaches = (flags & 1) != 0;
    const bool loaded = character->LoadCharacter(dir, KvString("fz"), 0, writeCaches);
    if (!loaded) {
        FzCheck(character->GetBoneCount() == 0 || character->GetCurrentModel() == nullptr,
                "a character that fails holds no skeleton or no model in its slot");
    }
    if (loaded && (flags & 2) != 0) {
        character->LoadCharacter(dir, KvString("fz"), 1, writeCaches);
    }
    if (binaryCharacter) {
        SetCharacterModelReader(&TsReadTestModelRecord);
        const KvString file((PlatGamePath(root + "/data/models/fz.chr")).c_str());
        const bool read = character->LoadCharacterCHR(file, 1, (flags & 16) != 0);
        FzCheck(read || character->GetBoneCount() > 0 || !loaded,
                "a refused file keeps the skeleton it found");
        SetCharacterModelReader(nullptr);
    }

    if (character->GetBoneCount() > 0) {
        MotionTable motions;
        character->SetMotionTable(&motions);
        static FzLoadedCharacter display;
        display.mCharacter = std::move(character);
        IOruDisplayMgr* previous = gIOruDisplayMgr;
        gIOruDisplayMgr = &display;
        {
            HumanMotion human(nullptr);
            human.LoadMotions();
            size_t found = 0;
            for (const HumanMotionSetRow& row : kHumanMotionSet) {
                if (const MotionClip* clip = motions.FindMotion(KvString(row.name))) {
                    FzCheck(clip->keyStep >= 1, "every motion keeps a step between its keys");
                    ++found;
                }
            }
            FzCheck(found == motions.GetCount(), "every motion registered is one of the set");
        }
        gIOruDisplayMgr = previous;
        display.mCharacter.reset();
    }
    if (chdir(FzScratchFolder().c_str()) != 0) {
        return 0;
    }
    gKvMakeSceneMaterial = nullptr;
    gKvRenderer = nullptr;
    return 0;
}
