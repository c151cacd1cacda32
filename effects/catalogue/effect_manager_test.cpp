/*
 * Tests the effect catalogue against real registries and pools, with fakes for the renderer,
 * textures and log. The family table drives both the plain registration test and the one run with
 * too little memory. The two save tests share one set of instances and one hand-built byte stream:
 * the first compares the catalogue's output with that stream, the second damages copies of it. A
 * test that creates instances first registers every class and then hands out the particle
 * prototypes. State held in globals is set for one test and cleared at its end.
 */
#include "effects/catalogue/effect_manager.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/particles/particle_system.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "platform/debug/debug_output.h"
#include "render/materials/layered_material.h"
#include "render/renderer/renderer.h"
#include "render/surfaces/surface.h"
#include "scene/objects/node.h"
#include "testsupport/effects/particle_prototypes.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/failing_allocation.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/fake_texture_mgr.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// One row of the table. The accessor takes the catalogue as an argument, so one constant table
// serves whichever catalogue a test builds, and its lambdas capture nothing, which lets them
// convert to plain function pointers. The class counts add up to 10 + 59 + 10 + 1 + 5 + 7 + 1 + 3
// = 96, the total the tests expect.
struct FamilyCount {
    const char* mName;
    const EffectFamilyBase& (*mFamily)(EffectManager&);
    uint32_t mClasses;
};

// The eleven families in the order they are held, with the classes each registers.
const FamilyCount kFamilies[] = {
    {"decals", [](EffectManager& m) -> const EffectFamilyBase& { return m.GetDecals(); }, 10},
    {"particle effects", [](EffectManager& m) -> const EffectFamilyBase& { return m.GetParticleEffects(); },
     59},
    {"billboards", [](EffectManager& m) -> const EffectFamilyBase& { return m.GetBillboards(); }, 10},
    {"batched models", [](EffectManager& m) -> const EffectFamilyBase& { return m.GetBatchedModels(); }, 0},
    {"streaks", [](EffectManager& m) -> const EffectFamilyBase& { return m.GetStreaks(); }, 0},
    {"projectile effects",
     [](EffectManager& m) -> const EffectFamilyBase& { return m.GetProjectileEffects(); }, 1},
    {"projectile lights", [](EffectManager& m) -> const EffectFamilyBase& { return m.GetProjectileLights(); },
     5},
    {"lights", [](EffectManager& m) -> const EffectFamilyBase& { return m.GetLights(); }, 7},
    {"colour fades", [](EffectManager& m) -> const EffectFamilyBase& { return m.GetColorFades(); }, 0},
    {"model shatters", [](EffectManager& m) -> const EffectFamilyBase& { return m.GetModelShatters(); }, 1},
    {"light halos", [](EffectManager& m) -> const EffectFamilyBase& { return m.GetLightHalos(); }, 3},
};

// The second pass registers into the same catalogue and must again give 96, not 192: registering
// replaces the earlier classes rather than adding to them.
TEST(EffectCatalogueClasses, RegisterAllGivesNinetySixClassesInElevenFamiliesEachTimeItRuns) {
    EffectManager catalogue;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(catalogue.RegisterAll());
        EXPECT_EQ(catalogue.GetLoaderCount(), 96);
        for (const FamilyCount& family : kFamilies) {
            SCOPED_TRACE(family.mName);
            const EffectFamilyBase& classes = family.mFamily(catalogue);
            EXPECT_EQ(classes.GetClassCount(), family.mClasses);
            for (uint32_t i = 0; i < family.mClasses; ++i) {
                EXPECT_NE(classes.GetRestorer(i), nullptr) << i;
            }
            // The index one past the last class must give null instead of reading beyond the
            // array. For a family without classes that index is 0.
            EXPECT_EQ(classes.GetRestorer(family.mClasses), nullptr);
        }
    }
    // The projectile lights have five classes, so 4 is the last index with a creator and 5 the
    // first without one.
    EXPECT_EQ(catalogue.GetProjectileLights().GetCreator(4) != nullptr, true);
    EXPECT_EQ(catalogue.GetProjectileLights().GetCreator(5), nullptr);
}

// The surfaces the catalogue shares: decals 0-9, billboards 10-19, the projectile effect 20,
// projectile lights 21-25, lights 26-32, halos 33-35. The particle classes share 59 models.
TEST(EffectCatalogueClasses, EveryClassTextureTakesItsOwnIndexFoundOrNot) {
    TsRecordingRenderer renderer;
    renderer.Create(nullptr, 0);
    TsFakeTextureMgr* textures = renderer.UseFakeTextures();
    // The refused texture belongs to decal class 2. Its index must stay empty while class 3 still
    // finds its own texture at 3; were the failure skipped, every later index would be one too
    // low.
    textures->mRefuse = {"decal_effect3.kvb"};
    gKvRenderer = &renderer;
    {
        // The log and the catalogue live in this inner block so that both are gone before the
        // global renderer pointer is cleared and the renderer itself is destroyed.
        TsLogCapture log;
        EffectManager catalogue;
        ASSERT_TRUE(catalogue.RegisterAll());
        catalogue.LoadSharedResources();
        // The refused texture is counted too: 10 + 10 + 1 + 5 + 7 + 3 = 36 places, one of them
        // empty. In the same way the 59 models keep their places though none is found.
        EXPECT_EQ(catalogue.GetSharedSurfaceCount(), 36);
        EXPECT_EQ(catalogue.GetSharedModelCount(), 59);
        const struct {
            int32_t mIndex;
            const char* mName;
        } cases[] = {
            {0, "white.kvb"},
            {1, "white.kvb"},
            {2, nullptr},
            {3, "white.kvb"},
            {9, "decal_effect10.kvb"},
            {13, "tsrn_under.kvb"},
            {20, "projectile_effect1.kvb"},
            {21, "projectile_light_effect1.kvb"},
            {24, "vehicleshadow.kvb"},
            {29, "spotlight.kvb"},
            {35, "white.kvb"},
            {36, nullptr},
        };
        // A row without a name expects null, for either of two reasons: index 2 is in range but
        // its texture was refused, and index 36 is the first past the end.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.mIndex);
            KvSurface* surface = catalogue.GetSharedSurface(c.mIndex);
            if (!c.mName) {
                EXPECT_EQ(surface, nullptr);
                continue;
            }
            ASSERT_NE(surface, nullptr);
            // Only a part of the surface's name has to match, so a folder in front of the file
            // name makes no difference.
            EXPECT_NE(std::string(surface->mName.Chars()).find(c.mName), std::string::npos)
                << surface->mName.Chars();
            EXPECT_NE(catalogue.GetSharedTextureState(c.mIndex), nullptr);
        }
        // One texture named by two classes is one surface at two indices.
        EXPECT_EQ(catalogue.GetSharedSurface(0), catalogue.GetSharedSurface(1));
        EXPECT_EQ(catalogue.GetSharedModel(0), nullptr) << "no particle model in a bare folder";
        // Particle class i asks for its model numbered i + 1, in class order.
        const std::string text = log.Text();
        // Each name must be found further on in the log than the one before, which proves the
        // order of the requests and not just their presence. The two-digit number and the brackets
        // keep one name from matching inside another.
        size_t last = 0;
        for (int i = 1; i <= 59; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "[particle_effect%02d.pob]", i);
            const size_t at = text.find(name);
            ASSERT_NE(at, std::string::npos) << name;
            EXPECT_GT(at, last) << name;
            last = at;
        }
    }
    gKvRenderer = nullptr;
}

// Two nodes share id 7 so that the lookup has to choose. Removing the first turns the list first,
// second, third into third, second: the last entry moves into the gap, so the order of
// registration does not survive a removal, and the lookup of 7 now gives the second node.
TEST(EffectCatalogueOwners, TheFirstNodeOfAnIdIsFoundAndTheLastFillsARemovedPlace) {
    EffectManager catalogue;
    KvNode first;
    KvNode second;
    KvNode third;
    first.mEffectOwnerId = 7;
    second.mEffectOwnerId = 7;
    third.mEffectOwnerId = 9;
    catalogue.AddOwner(&first);
    catalogue.AddOwner(&second);
    catalogue.AddOwner(&third);
    EXPECT_EQ(catalogue.FindOwner(7), &first);
    EXPECT_EQ(catalogue.FindOwner(9), &third);
    // The value that stands for no owner must not match a node, although nodes are registered.
    EXPECT_EQ(catalogue.FindOwner(kNoEffectOwner), nullptr);
    catalogue.RemoveOwner(&first);
    ASSERT_EQ(catalogue.GetOwnerCount(), 2);
    EXPECT_EQ(catalogue.GetOwner(0), &third);
    EXPECT_EQ(catalogue.GetOwner(1), &second);
    EXPECT_EQ(catalogue.FindOwner(7), &second);
    catalogue.RemoveOwner(&first);
    EXPECT_EQ(catalogue.GetOwnerCount(), 2) << "a node not registered changes nothing";
    // A tree registered again, as an object read back over itself does, is still listed once:
    // its one removal takes it off.
    catalogue.AddOwner(&third);
    EXPECT_EQ(catalogue.GetOwnerCount(), 2);
    catalogue.RemoveOwner(&third);
    EXPECT_EQ(catalogue.FindOwner(9), nullptr);
}

// In a child process: the registries keep what they had when an array cannot grow, and the
// next registration with memory to spare gives every class again.
TEST(EffectCatalogueClassesDeathTest, ARegistryThatCannotGrowKeepsItsStorageAndCount) {
    // The allowance decides how far registration gets: with 0 the first counted allocation fails,
    // and the larger values let more classes in before the failure. Even 45 is too few for all 96.
    for (int successes : {0, 1, 2, 20, 45}) {
        SCOPED_TRACE(successes);
        // The verdict travels in the exit code, because a failed expectation inside the child
        // would not reach the parent's results. The pattern is matched against what the child
        // writes to its error output, so the message must be logged as well.
        EXPECT_EXIT(
            {
                CreateLogStream();
                PlatSetDebugSink(nullptr, nullptr);
                EffectManager catalogue;
                TsFailNothrowAllocationAfter(successes);
                const bool registered = catalogue.RegisterAll();
                TsFailNothrowAllocationAfter(-1);
                uint32_t classes = 0;
                bool paired = true;
                for (const FamilyCount& family : kFamilies) {
                    // The families are summed one by one to compare with the catalogue's own
                    // loader count. The two must agree after a failure, which shows that the class
                    // that found no room was counted in neither place.
                    classes += family.mFamily(catalogue).GetClassCount();
                }
                paired = paired &&
                         catalogue.GetDecals().GetCreator(catalogue.GetDecals().GetClassCount()) == nullptr;
                const bool kept = !registered &&
                                  static_cast<int32_t>(classes) == catalogue.GetLoaderCount() &&
                                  classes < 96 && paired;
                const bool again = catalogue.RegisterAll() && catalogue.GetLoaderCount() == 96;
                std::exit(kept && again ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "EffectManager::RegisterAll: no room for effect class");
    }
}

// Saved particle effects read their models back into materials of this kind.
struct SceneMaterials {
    // The factory is a global, so each save test creates this object first and thereby destroys it
    // last, after its catalogues. The destructor stores null rather than an earlier value, so two
    // of these must not be alive together; copying is deleted because a copy's end would clear the
    // factory too soon.
    SceneMaterials() { gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty; }
    ~SceneMaterials() { gKvMakeSceneMaterial = nullptr; }
    SceneMaterials(const SceneMaterials&) = delete;
    SceneMaterials& operator=(const SceneMaterials&) = delete;
};

// Three instances of two saved types: a decal of class 2, an enabled particle effect of class 7
// and a disabled one, which is left out.
struct SavedSet {
    // The pointers are borrowed from the catalogue's pools and are valid only while that catalogue
    // lives and the instances are not released. The disabled effect has no member here, since no
    // expected byte depends on it.
    EffectInstance* mDecal = nullptr;
    EffectInstance* mParticles = nullptr;
};

// The catalogue must already have its classes and particle prototypes, as the results are used
// without a null check. The particle effect is marked as kept and the decal is not, so the flag
// appears in the stream with both of its values.
SavedSet MakeSavedSet(EffectManager& catalogue) {
    SavedSet set;
    set.mDecal = catalogue.CreateDecal(2, DecalArgs());
    set.mParticles = catalogue.CreateParticleEffect(7, ParticleEffectArgs());
    EffectInstance* disabled = catalogue.CreateParticleEffect(3, ParticleEffectArgs());
    disabled->SetEnabled(0);
    set.mParticles->mKeep = 1;
    return set;
}

// Builds the expected stream by hand, so that a change of layout fails even if writer and reader
// change together. A section is a count followed by its records, and a record opens with type,
// class index, two flag bytes and serial number, 14 bytes in all. Serial numbers and the decal's
// timing are taken from the live instances because they are not fixed by the test.
TsBytes SavedSetBytes(const SavedSet& set) {
    TsBytes bytes;
    bytes.U32(1).U32(6).U32(2).U8(0).U8(1).U32(set.mDecal->mSerial);
    // Projected onto nothing, so without a mesh; permanent, with its class's timing.
    const auto* decal = static_cast<const DecalInstance*>(set.mDecal);
    // These decal fields, with the two on the next line, take 55 bytes. Together with the count
    // and the header that puts the particle section at 4 + 14 + 55 = 73.
    bytes.U8(1).Zeros(2 * 12).U32(0xFFFFFFFFu).U8(0).F32(0.0f).U8(1).F32(decal->mDuration).U32(0).U32(0);
    bytes.F32(-1.0f).U32(decal->mFrameCount);
    bytes.U32(1).U32(8).U32(7).U8(1).U8(1).U32(set.mParticles->mSerial);
    // Not started, value A 1, four zero vectors, no owner, no room, then its copy of the model.
    bytes.U8(0).F32(1.0f).Zeros(4 * 12).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu);
    // The node is written by its own writer, so this test pins where the node's bytes stand in the
    // record but not their inner layout.
    KvBinaryWriter node;
    static_cast<const ParticleEffectInstance*>(set.mParticles)->mNode->Write(node);
    for (uint8_t b : node.Bytes()) {
        bytes.U8(b);
    }
    // Nothing captured, the wind attached, the prototype's two seconds without fades, no delay.
    bytes.Zeros(6 * 4).U8(1).U8(0).F32(0.0f).F32(0.0f).F32(2000.0f).F32(0.0f).F32(1.0f).F32(0.0f);
    bytes.U8(0).F32(1000.0f).F32(0.0f).F32(0.0f).F32(-1.0f).U32(1).U8(0);
    // Nine more sections of the eleven follow, each just a zero count of four bytes.
    return bytes.Zeros(9 * 4);
}

TEST(EffectCatalogueSave, TheInstanceSetIsPinnedByteForByteAndReadsBackTheSame) {
    const SceneMaterials materials;
    EffectManager catalogue;
    ASSERT_TRUE(catalogue.RegisterAll());
    TsGiveParticlePrototypes(catalogue);
    KvBinaryWriter empty;
    catalogue.WriteInstances(empty);
    EXPECT_EQ(empty.Bytes(), TsBytes().Zeros(11 * 4).Bytes()) << "eleven empty sections";

    const SavedSet set = MakeSavedSet(catalogue);
    KvBinaryWriter out;
    catalogue.WriteInstances(out);
    // The pool holds two particle effects at this point but the expected section counts one, so a
    // match also proves that the disabled effect was left out.
    ASSERT_EQ(out.Bytes(), SavedSetBytes(set).Bytes());

    // Loading goes into a second catalogue, so nothing can pass by still being there from the
    // first. It needs its classes and prototypes before the read, as the records name their
    // classes by index.
    EffectManager loaded;
    ASSERT_TRUE(loaded.RegisterAll());
    TsGiveParticlePrototypes(loaded);
    KvBinaryReader in(out.Data(), out.Size(), "save");
    ASSERT_TRUE(loaded.ReadInstances(in));
    // No bytes may be left over: a reader that stopped early could still have produced the right
    // instances.
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(loaded.GetPool<DecalInstance>().GetLiveCount(), 1);
    ASSERT_EQ(loaded.GetPool<ParticleEffectInstance>().GetLiveCount(), 1);
    const EffectInstance* particles = loaded.GetPool<ParticleEffectInstance>().GetLive().Begin();
    EXPECT_EQ(particles->mClassIndex, 7u);
    EXPECT_EQ(particles->mKeep, 1);
    // The serial number must come from the stream and replace the one the new pool gave its
    // object.
    EXPECT_EQ(particles->mSerial, set.mParticles->mSerial);
    // The wind is attached again on loading and is not in the stream.
    ParticleSystem* system = static_cast<const ParticleEffectInstance*>(particles)->GetSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetForces().back(), &loaded.GetSharedWindForce());
    KvBinaryWriter again;
    loaded.WriteInstances(again);
    // Writing the loaded set once more compares every saved field at once, including those not
    // checked singly above.
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST(EffectCatalogueSave, ADamagedSetLogsOneLineAndLeavesNothingItRead) {
    const SceneMaterials materials;
    EffectManager catalogue;
    ASSERT_TRUE(catalogue.RegisterAll());
    TsGiveParticlePrototypes(catalogue);
    const SavedSet set = MakeSavedSet(catalogue);
    const TsBytes good = SavedSetBytes(set);
    // Overwrites four bytes in a copy, lowest byte first as in the stream, and leaves the good
    // bytes alone for the next case. A count of 40 becomes 40, 0, 0, 0. The offset must leave four
    // bytes before the end.
    const auto patched = [&good](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good.Bytes();
        for (int i = 0; i < 4; ++i) {
            bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        }
        return bytes;
    };
    // The particle section starts after the decal's (its count, its header and its fields without
    // a mesh), its record 4 bytes on; the colour fades' section is the third from the end.
    const size_t particlesAt = 4 + EffectInstance::kHeaderSize + DecalInstance::kFieldBytes;
    const std::string particles = std::to_string(particlesAt);
    const std::string particleRecord = std::to_string(particlesAt + 4);
    // The last twelve bytes are three zero counts, so cutting here removes the colour fades' count
    // and the two after it.
    const size_t fadeAt = good.Bytes().size() - 12;
    std::vector<uint8_t> colorFade(good.Bytes().begin(),
                                   good.Bytes().begin() + static_cast<std::ptrdiff_t>(fadeAt));
    // A fade of class 1: the family has none, and its saved fades are all of index 0.
    const TsBytes fadeRecord = TsBytes().U32(1).U32(5).U32(1).U8(0).U8(1).U32(0).Zeros(77).Zeros(8);
    // The added bytes end with eight zeros, the counts of the last two sections. The stream is
    // therefore complete again and the class index is the only thing wrong with it.
    colorFade.insert(colorFade.end(), fadeRecord.Bytes().begin(), fadeRecord.Bytes().end());
    // The cases cover both checks. A bad count is reported at the section's offset before a record
    // is read; a wrong type or class is reported four bytes later, at the record. Class 59 is the
    // first past the particle family's 0 to 58. The cut stream keeps its count of 1 but only 8
    // bytes after it, fewer than the 14 of a record header.
    const struct {
        const char* mName;
        std::vector<uint8_t> mBytes;
        std::string mLine;
    } cases[] = {
        {"a count past the bytes", patched(particlesAt, 40),
         "EffectManager::ReadInstances: the section of instance type 8 in [save] at offset " + particles +
             " counts 40 records that cannot be there; the load fails"},
        {"a huge count", patched(0, 0xFFFFFFFFu),
         "EffectManager::ReadInstances: the section of instance type 6 in [save] at offset 0 counts "
         "4294967295 "
         "records that cannot be there; the load fails"},
        {"another type", patched(particlesAt + 4, 4),
         "EffectManager::ReadInstances: record 0 of instance type 8 in [save] at offset " + particleRecord +
             " names another instance type; the load fails"},
        {"a class past the family", patched(particlesAt + 8, 59),
         "EffectManager::ReadInstances: record 0 of instance type 8 in [save] at offset " + particleRecord +
             " names a class its family does not have; the load fails"},
        {"a colour fade, of no class", colorFade,
         "EffectManager::ReadInstances: record 0 of instance type 5 in [save] at offset " +
             std::to_string(fadeAt + 4) + " names a class its family does not have; the load fails"},
        {"cut short",
         std::vector<uint8_t>(good.Bytes().begin(),
                              good.Bytes().begin() + static_cast<std::ptrdiff_t>(particlesAt + 12)),
         "EffectManager::ReadInstances: the section of instance type 8 in [save] at offset " + particles +
             " counts 1 records that cannot be there; the load fails"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        TsLogCapture log;
        EffectManager loaded;
        ASSERT_TRUE(loaded.RegisterAll());
        TsGiveParticlePrototypes(loaded);
        // Drops whatever the setup logged, so that the count of messages below is that of the read
        // alone.
        log.Clear();
        KvBinaryReader in(c.mBytes.data(), c.mBytes.size(), "save");
        EXPECT_FALSE(loaded.ReadInstances(in));
        EXPECT_FALSE(in.Ok());
        EXPECT_TRUE(log.Contains(c.mLine)) << log.Text();
        EXPECT_EQ(log.Messages().size(), 1u) << log.Text();
        // In all cases but the huge count the decal section is good and comes first, so zero live
        // decals shows that a failure also takes back what had been read before it.
        EXPECT_EQ(loaded.GetPool<DecalInstance>().GetLiveCount(), 0);
        EXPECT_EQ(loaded.GetPool<ParticleEffectInstance>().GetLiveCount(), 0);
        EXPECT_EQ(loaded.GetPool<ColorFadeInstance>().GetLiveCount(), 0);
    }
}

TEST(EffectCataloguePools, APoolGrowsByItsStepAndHandsTheReleasedObjectOutAgain) {
    EffectManager catalogue;
    ASSERT_TRUE(catalogue.RegisterAll());
    TsGiveParticlePrototypes(catalogue);
    const struct {
        const char* mName;
        EffectInstanceType& mType;
        EffectInstance* (*mCreate)(EffectManager&);
        // Blocks the pool has after its first growth and after its second. Particle effects and
        // decals go from 8 to 16, while lights start with 4 and add a single one.
        int32_t mFirstBlocks;
        int32_t mGrownBlocks;
    } cases[] = {
        {"particle effects", catalogue.GetPool<ParticleEffectInstance>(),
         [](EffectManager& m) { return m.CreateParticleEffect(0, ParticleEffectArgs()); }, 8, 16},
        {"decals", catalogue.GetPool<DecalInstance>(),
         [](EffectManager& m) { return m.CreateDecal(9, DecalArgs()); }, 8, 16},
        {"lights", catalogue.GetPool<LightInstance>(),
         [](EffectManager& m) { return m.CreateLight(0, LightArgs()); }, 4, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        // Exactly as many objects as the first blocks hold, so the very next creation has to grow
        // the pool.
        const int32_t fit = c.mFirstBlocks * EffectInstanceType::kObjectsPerBlock;
        std::vector<EffectInstance*> made;
        for (int32_t i = 0; i < fit; ++i) {
            made.push_back(c.mCreate(catalogue));
        }
        EXPECT_EQ(c.mType.GetBlockCount(), c.mFirstBlocks);
        made.push_back(c.mCreate(catalogue));
        EXPECT_EQ(c.mType.GetBlockCount(), c.mGrownBlocks);
        EXPECT_EQ(c.mType.GetLiveCount(), fit + 1);

        // An object from inside the list, so the oldest entry stays what it was. Index 5 needs at
        // least six objects; the lights make four blocks' worth and one more, which is enough from
        // two objects a block upwards.
        EffectInstance* middle = made[5];
        const uint32_t serial = middle->mSerial;
        middle->mKeep = 1;
        catalogue.Release(middle);
        EXPECT_FALSE(catalogue.IsLive(middle));
        EffectInstance* next = c.mCreate(catalogue);
        // The second growth left unused objects in the pool, yet the one just released comes back
        // first.
        EXPECT_EQ(next, middle);
        EXPECT_EQ(next->mSerial, serial) << "a pooled object keeps its serial number";
        EXPECT_EQ(next->mKeep, 0) << "a release leaves it unkept";
        EXPECT_EQ(c.mType.GetLive().Begin(), made[0]) << "the live list is oldest first";
        // Passing false releases kept instances as well and empties the pool for the checks below.
        catalogue.ReleaseAllInstances(false);
        EXPECT_EQ(c.mType.GetLiveCount(), 0);
    }
}

TEST(EffectCataloguePools, APartialReleaseKeepsTheKeptAndTheClassIndexNamesTheClass) {
    EffectManager catalogue;
    ASSERT_TRUE(catalogue.RegisterAll());
    TsGiveParticlePrototypes(catalogue);
    // Both edges of the particle family: 0 and 58 are its first and last class, 59 is one past it,
    // and the largest unsigned value must be refused too.
    const struct {
        uint32_t mClass;
        bool mMade;
    } cases[] = {{0, true}, {58, true}, {59, false}, {0xFFFFFFFFu, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mClass);
        EffectInstance* made = catalogue.CreateParticleEffect(c.mClass, ParticleEffectArgs());
        ASSERT_EQ(made != nullptr, c.mMade);
        if (made) {
            EXPECT_EQ(made->mClassIndex, c.mClass);
            EXPECT_EQ(made->mType, ParticleEffectInstance::kType);
        }
    }
    // Two effects are live here, of classes 0 and 58. Marking one leaves exactly one after the
    // partial release, and the full release then takes that one despite its mark.
    catalogue.GetPool<ParticleEffectInstance>().GetLive().Begin()->mKeep = 1;
    catalogue.ReleaseAllInstances(true);
    EXPECT_EQ(catalogue.GetPool<ParticleEffectInstance>().GetLiveCount(), 1);
    catalogue.ReleaseAllInstances(false);
    EXPECT_EQ(catalogue.GetPool<ParticleEffectInstance>().GetLiveCount(), 0);
}

} // namespace
