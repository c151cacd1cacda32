/*
 * Checks texture switching on models built from small texture files in a temporary game folder,
 * drawn through the off-screen renderer. The fixture writes the files, makes the folder current,
 * sets up the mod and only then opens the view; Model builds parts whose stage numbers follow from
 * their position. Shown turns a model back into a list of file names and marks a part whose stage
 * numbers differ from its position, so one comparison covers both texture and stage. The tests go
 * through night and day, layers swapped by name, and the evil twin switch.
 */
#include "display/model_textures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/display_switches.h"
#include "display/oru_display_mgr.h"
#include "foundation/streams/binary_writer.h"
#include "framework/mods/mods_system.h"
#include "platform/files/path.h"
#include "render/images/image.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/render/offscreen_view.h"

namespace {

// A 4 x 4 texture file of one colour; a night texture names the day texture it stands for.
std::string TextureFile(uint8_t red, const char* dayName = nullptr) {
    // Sixteen pixels of four bytes make 64 bytes. Only the first and last byte of each pixel are
    // written; the two between stay zero.
    std::vector<uint8_t> raw(4 * 4 * 4);
    for (size_t i = 0; i < raw.size(); i += 4) {
        raw[i] = 255;
        raw[i + 3] = red;
    }
    KvImage image;
    image.SetA4R4G4B4(raw.data(), 4, 4, 4);
    // This link is what ApplyDayTextures follows back. Without a dayName the image has none, and
    // the texture counts as one that cannot find its way back.
    if (dayName) {
        image.mProperties.mHasLinkedName = 1;
        image.mProperties.mLinkedName = KvString(dayName);
    }
    KvBinaryWriter out;
    image.Write(out);
    const std::vector<uint8_t> bytes = out.Take();
    return std::string(bytes.begin(), bytes.end());
}

// Models whose parts show the textures of a game folder of the test's own, on the off-screen
// renderer's texture manager.
class OruModelTexturesTest : public TsOffscreenViewTest {
protected:
    void SetUp() override {
        // The table covers the cases of the night test: camo has a night file that names its day
        // file, strap has one that names nothing, and buckle and head have none.
        const struct {
            const char* name;
            uint8_t red;
            const char* day;
        } files[] = {
            {"camo.kvb", 10, nullptr},          {"camo_night.kvb", 20, "camo.kvb"},
            {"strap.kvb", 30, nullptr},         {"strap_night.kvb", 40, nullptr},
            {"buckle.kvb", 50, nullptr},        {"head.kvb", 60, nullptr},
            {"face_marksman.kvb", 70, nullptr}, {"face_marksman_blink.kvb", 80, nullptr},
            {"eviltwin.kvb", 90, nullptr},
        };
        for (const auto& file : files) {
            mDir.Write(std::string("data/textures/") + file.name, TextureFile(file.red, file.day));
        }
        mDir.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\n");
        // The old folder is kept for TearDown. The change comes before the mods are scanned and
        // textures acquired, so that lookups starting from the current folder reach the files just
        // written.
        mOldFolder = PlatGetCurrentFolder();
        PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
        KvModsSystem* mods = KvModsSystem::Create();
        mods->AddMod(KvString("origmiss"), true);
        mods->EnableModByName(KvString("origmiss"));
        mods->SetCurrentMod(KvString("origmiss"));
        mods->ScanMods();
        std::string error;
        ASSERT_TRUE(OpenView(16, 0xFF000000u, &error)) << error;
        // The switches are global, so a test may change them freely as long as TearDown puts this
        // copy back.
        mSwitches = gKvDisplaySwitches;
    }
    void TearDown() override {
        gKvDisplaySwitches = mSwitches;
        // The models go before the view closes, since their parts use layers and surfaces that
        // came from its renderer.
        mModels.clear();
        CloseView();
        KvModsSystem::Destroy();
        // The test leaves the temporary folder here, before mDir is destroyed along with the
        // fixture's other members.
        PlatSetCurrentFolder(mOldFolder);
    }
    // A model of one part per texture, each part's layer with stage settings of its own.
    KvGeometryObject* Model(const std::vector<const char*>& textures) {
        auto model = std::make_unique<KvGeometryObject>();
        KvTextureMgr* manager = mRenderer->GetTextureMgr();
        uint32_t stage = 1;
        for (const char* name : textures) {
            auto mesh = std::make_unique<KvSubMesh>();
            KvSurface* surface = manager->AcquireSurface(KvFileName(name), 1, 1);
            EXPECT_NE(surface, nullptr) << name;
            // The first part gets the values 1, 2, 3, the second 4, 5, 6 and the third 7, 8, 9. No
            // two parts share a stage, so a layer made with the wrong part's settings shows up.
            KvTextureCLayer* layer = mRenderer->GetTextureCLayer(surface, stage, stage + 1, stage + 2);
            // The layer was asked for first, so the surface is not let go while nothing else uses
            // it.
            manager->ReleaseSurface(surface);
            mesh->GetMaterial()->AddLayer(layer);
            stage += 3;
            model->mSubMeshes.push_back(std::move(mesh));
        }
        mModels.push_back(std::move(model));
        return mModels.back().get();
    }
    // The base names of the textures the parts show, and whether each kept its stage settings.
    static std::vector<std::string> Shown(const KvGeometryObject& model) {
        std::vector<std::string> names;
        uint32_t stage = 1;
        for (const auto& mesh : model.mSubMeshes) {
            const KvSurface* surface = OruSubMeshTexture(*mesh);
            // GetFileName keeps the extension, so the expected lists are written as "camo.kvb". A
            // part with no texture reads "none".
            std::string name = surface ? KvFileName(surface->mFileName).GetFileName().Chars() : "none";
            const auto* layer =
                static_cast<const KvTextureCLayer*>(mesh->GetMaterial()->FindLayer(KvRenderLayer::kTextureC));
            // The expected values are counted up just as in Model. A layer with the values 4, 5, 6
            // found on the third part, where 7, 8, 9 belong, adds the mark to the name.
            if (layer && (layer->mValues.mValue0 != stage || layer->mValues.mValue1 != stage + 1 ||
                          layer->mValues.mValue2 != stage + 2)) {
                name += " (other stage)";
            }
            names.push_back(name);
            stage += 3;
        }
        return names;
    }
    // Only the first of the three stage values is needed to tell parts apart. A null layer gives
    // 0, which no part has because Model starts at 1.
    static uint32_t Stage(const KvRenderLayer* layer) {
        return layer ? static_cast<const KvTextureCLayer*>(layer)->mValues.mValue0 : 0;
    }

    TsTempDir mDir;
    std::string mOldFolder;
    TsLogCapture mLog;
    KvDisplaySwitches mSwitches;
    OruDisplayMgr mDisplay{0};
    std::vector<std::unique_ptr<KvGeometryObject>> mModels;
};

using Names = std::vector<std::string>;

TEST_F(OruModelTexturesTest, NightTexturesShowWhereTheyExistAndTheDayComesBackWhereTheyNameIt) {
    KvGeometryObject* kit = Model({"buckle.kvb", "camo.kvb", "head.kvb"});
    mDisplay.ApplyNightTextures(kit);
    EXPECT_EQ(Shown(*kit), (Names{"buckle.kvb", "camo_night.kvb", "head.kvb"}))
        << "only camo has a night file";
    // Only the camo part changes back. The other two never left their day textures, and these name
    // no linked file.
    mDisplay.ApplyDayTextures(kit);
    EXPECT_EQ(Shown(*kit), (Names{"buckle.kvb", "camo.kvb", "head.kvb"}));

    // A night texture that does not name its day texture stays for the night.
    KvGeometryObject* webbing = Model({"camo.kvb", "strap.kvb"});
    mDisplay.ApplyNightTextures(webbing);
    EXPECT_EQ(Shown(*webbing), (Names{"camo_night.kvb", "strap_night.kvb"}));
    mDisplay.ApplyDayTextures(webbing);
    EXPECT_EQ(Shown(*webbing), (Names{"camo.kvb", "strap_night.kvb"}));

    // A null model must be accepted by both calls without a crash.
    mDisplay.ApplyNightTextures(nullptr);
    mDisplay.ApplyDayTextures(nullptr);
    EXPECT_FALSE(mLog.Contains("OruDisplayMgr")) << "a missing night file is no fault: " << mLog.Text();
}

TEST_F(OruModelTexturesTest, ASwappedTextureTakesTheFirstPartShowingItsNameWithThatPartsStage) {
    KvGeometryObject* soldier = Model({"camo.kvb", "head.kvb", "head.kvb"});
    // The name to look for is the last argument and the file to load the one before it. With no
    // part of that name nothing is cloned.
    EXPECT_EQ(mDisplay.CloneTextureFrom(soldier, KvString("face_marksman.kvb"), KvString("visor.kvb")),
              nullptr)
        << "no part shows it";
    EXPECT_EQ(mDisplay.CloneHeadTexture(nullptr, KvString("face_marksman.kvb")), nullptr);
    KvRenderLayer* face = mDisplay.CloneHeadTexture(soldier, KvString("face_marksman.kvb"));
    KvRenderLayer* blink = mDisplay.CloneHeadTexture(soldier, KvString("face_marksman_blink.kvb"));
    ASSERT_NE(face, nullptr);
    ASSERT_NE(blink, nullptr);
    // The camo part holds the stages 1 to 3, so the first head part begins at 4. The second head
    // part would have given 7.
    EXPECT_EQ(Stage(face), 4u) << "the stage of the first head";
    // No part shows the clone yet, so the single reference is the one added for the caller.
    EXPECT_EQ(face->mRefCount, 1u) << "the caller's";

    // Neither call may change anything: the first names a texture that no part shows, the second
    // passes no layer.
    mDisplay.SetModelTexture(soldier, face, KvString("visor.kvb"));
    mDisplay.SetModelTexture(soldier, nullptr, KvString("head.kvb"));
    EXPECT_EQ(Shown(*soldier), (Names{"camo.kvb", "head.kvb", "head.kvb"})) << "nothing to change";
    // The face was cloned from this very part, so its stage of 4, 5, 6 fits and Shown adds no
    // mark. The second head part stays as it was.
    mDisplay.SetModelTexture(soldier, face, KvString("head.kvb"));
    EXPECT_EQ(Shown(*soldier), (Names{"camo.kvb", "face_marksman.kvb", "head.kvb"})) << "the first of two";
    // The eyes close where the face is, and open again.
    mDisplay.ReplaceModelTexture(soldier, blink, face);
    EXPECT_EQ(Shown(*soldier), (Names{"camo.kvb", "face_marksman_blink.kvb", "head.kvb"}));
    mDisplay.ReplaceModelTexture(soldier, face, blink);
    EXPECT_EQ(Shown(*soldier), (Names{"camo.kvb", "face_marksman.kvb", "head.kvb"}));
    // A missing new or old layer makes the replacement do nothing.
    mDisplay.ReplaceModelTexture(soldier, nullptr, face);
    mDisplay.ReplaceModelTexture(soldier, blink, nullptr);
    EXPECT_EQ(Shown(*soldier), (Names{"camo.kvb", "face_marksman.kvb", "head.kvb"}));

    // The caller's references go back; the part still holds the face it shows.
    KvSurface* faceSurface = OruSubMeshTexture(*soldier->mSubMeshes[1]);
    // The count is taken before the caller's layers are released. It must be the same afterwards,
    // because the part's material still holds the face layer and through it the surface.
    const uint32_t held = faceSurface->mReferenceCount;
    mDisplay.ReleaseTexture(face);
    mDisplay.ReleaseTexture(blink);
    mDisplay.ReleaseTexture(static_cast<KvRenderLayer*>(nullptr));
    EXPECT_EQ(OruSubMeshTexture(*soldier->mSubMeshes[1]), faceSurface);
    EXPECT_EQ(faceSurface->mReferenceCount, held);
}

TEST_F(OruModelTexturesTest, TheEvilTwinShowsOnEverySwapWithTheSwappedLayersStage) {
    gKvDisplaySwitches.mEvilTwin = 1;
    KvGeometryObject* soldier = Model({"camo.kvb", "head.kvb"});
    KvRenderLayer* face = mDisplay.CloneHeadTexture(soldier, KvString("face_marksman.kvb"));
    ASSERT_NE(face, nullptr);
    mDisplay.SetModelTexture(soldier, face, KvString("head.kvb"));
    EXPECT_EQ(Shown(*soldier), (Names{"camo.kvb", "eviltwin.kvb"}));
    // On another model the stand-in keeps the stage the face was cloned with, not the part's own.
    KvGeometryObject* other = Model({"head.kvb", "strap.kvb", "camo.kvb"});
    mDisplay.SetModelTexture(other, face, KvString("camo.kvb"));
    EXPECT_EQ(Shown(*other), (Names{"head.kvb", "strap.kvb", "eviltwin.kvb (other stage)"}));
    EXPECT_EQ(Stage(other->mSubMeshes[2]->GetMaterial()->FindLayer(KvRenderLayer::kTextureC)), 4u);
    mDisplay.ReleaseTexture(face);
}

} // namespace
