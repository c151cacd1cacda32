// Skinning a human character against a plain matrix-times-point loop over the same arrays, and
// a crowd's channels advanced and posed once a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/human/human_bone_names.h"
#include "animation/skeleton/skeleton_bone.h"
#include "foundation/maths/matrix43.h"
#include "testsupport/animation/clip_builder.h"
#include "testsupport/animation/known_model.h"
#include "testsupport/animation/skeleton_builder.h"

namespace {

constexpr int32_t kVertices = 3000;
// Character indexes its collected bones with values up to kBones - 1, so the human skeleton has to
// supply at least 22 of them. Swing gives its clips the same number of bones.
constexpr int32_t kBones = 22;
const KvVector3 kNoScale(1, 1, 1);

// Every bone turned a little on each frame.
std::unique_ptr<MotionClip> Swing(const char* name, int32_t frames, float amount) {
    TsClipBuilder clip(frames, kBones);
    for (int32_t f = 0; f < frames; ++f) {
        for (int32_t b = 0; b < kBones; ++b) {
            // Frame and bone both shift the phase by 0.1 radian, so neighbouring bones bend by
            // different angles. With amount 0.3, bone 0 on frame 0 gets 0, and bone 5 on frame 10
            // gets 0.3 * sin(1.5), about 0.299.
            const float a = amount * std::sin(0.1f * static_cast<float>(f + b));
            clip.Rotation(f, b, KvQuaternion(KvVector3(0.3f, 0.5f, 1.0f), a));
        }
    }
    return clip.RootPosition({0, 0, 0.02f}).Build(name);
}

// A human skeleton bound to a model and posed once from a clip, ready to be skinned. The model and
// the clip are owned here and reach the skeleton as plain pointers, so they have to live for as
// long as it is skinned or advanced.
struct Character {
    explicit Character(bool weighted) : model(TsSpreadModel(kVertices)) {
        TsSkeletonBuilder::Human().Build(skeleton);
        std::vector<SkeletonBone*> bones;
        for (int32_t slot = 0; slot < skeleton.table.GetSize(); ++slot) {
            if (SkeletonBone* bone = skeleton.table.Get(skeleton.table.GetKeyAt(slot))) {
                bones.push_back(bone);
            }
        }
        // As a mesh is laid out, by body part: each bone holds a run of vertices, and a weighted
        // vertex shares itself with the next bone's run.
        for (int32_t v = 0; v < kVertices; ++v) {
            // Integer division cuts the vertices into 22 runs of 136 or 137. Vertex 136 gives 2992
            // / 3000 = 0, vertex 137 gives 3014 / 3000 = 1, and the last one, 2999, gives 21, so
            // the index stays inside the bones.
            const size_t b = static_cast<size_t>(v * kBones / kVertices);
            if (weighted) {
                bones[b]->AddBoundVertex(v, 0, true, 0.5f);
                // The two halves add up to a weight of 1. The remainder wraps the last run round,
                // so bone 21 shares its vertices with bone 0.
                bones[(b + 1) % kBones]->AddBoundVertex(v, 0, true, 0.5f);
            } else {
                bones[b]->AddBoundVertex(v, 0, false, 0);
            }
        }
        skeleton.root->Bind(model.get(), 0, weighted);
        clip = Swing("swing", 60, 0.3f);
        // The motion is started, advanced and posed once here, outside any timed loop, so that
        // skinning works from bones the clip has moved.
        skeleton.root->StartMotionNow(clip.get(), true, false, 0, 0, false, 0);
        skeleton.root->AdvanceChannels(0.2f, nullptr);
        skeleton.root->PoseTree(nullptr, nullptr, 1.0f, false, kNoScale);
    }
    TsSkeleton skeleton;
    std::unique_ptr<KvGeometryObject> model;
    std::unique_ptr<MotionClip> clip;
};

// Argument 0 binds each vertex to one bone, argument 1 to two. The pose stays fixed through the
// loop, so the time is that of SkinModel alone.
void BM_SkinHuman(benchmark::State& state) {
    Character character(state.range(0) != 0);
    for (auto _ : state) {
        character.skeleton.root->SkinModel(0);
        // Without these two calls the compiler could treat the written positions as unread and
        // drop work from the loop.
        benchmark::DoNotOptimize(character.model->mPositions.data());
        benchmark::ClobberMemory();
    }
    // Items are vertices, not bone links: a weighted pass handles 6000 links but still counts 3000
    // items, which keeps the rates of both benchmarks comparable.
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_SkinHuman)->ArgName("weighted")->Arg(0)->Arg(1);

// The yardstick: the same index, offset and weight arrays in the same order, one fixed matrix.
void BM_PlainMatrixTimesPoint(benchmark::State& state) {
    const bool weighted = state.range(0) != 0;
    Character character(weighted);
    std::vector<int32_t> indices;
    std::vector<KvVector3> offsets;
    std::vector<float> weights;
    for (int32_t slot = 0; slot < character.skeleton.table.GetSize(); ++slot) {
        if (SkeletonBone* bone = character.skeleton.table.Get(character.skeleton.table.GetKeyAt(slot))) {
            // Slot 0 is the one Character fills. Joining the bones' arrays end to end keeps entry
            // i of each describing the same link between a vertex and a bone, which the loops
            // below rely on.
            const SkinBinding& b = bone->bindings[0];
            indices.insert(indices.end(), b.vertexIndices.begin(), b.vertexIndices.end());
            offsets.insert(offsets.end(), b.localOffsets.begin(), b.localOffsets.end());
            weights.insert(weights.end(), b.weights.begin(), b.weights.end());
        }
    }
    KvMatrix43 m;
    // The first nine numbers are three perpendicular triples of unit length, for example 0.36² +
    // 0.48² + 0.8² = 1, so they turn a point without scaling it.
    m.Set(0.36f, 0.48f, -0.8f, -0.8f, 0.6f, 0.0f, 0.48f, 0.64f, 0.6f, 1.0f, 2.0f, 3.0f);
    std::vector<KvVector3>& out = character.model->mPositions;
    for (auto _ : state) {
        if (weighted) {
            for (size_t i = 0; i < indices.size(); ++i) {
                KvVector3 p;
                m.TransformPoint(p, offsets[i]);
                out[static_cast<size_t>(indices[i])] += p * weights[i];
            }
        } else {
            for (size_t i = 0; i < indices.size(); ++i) {
                m.TransformPoint(out[static_cast<size_t>(indices[i])], offsets[i]);
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_PlainMatrixTimesPoint)->ArgName("weighted")->Arg(0)->Arg(1);

// 100 characters, each with two records blending on the body, the upper body and the right arm;
// the inner channels fade in so slowly that they sample their outer motion as well.
void BM_AdvanceAndPoseCrowd(benchmark::State& state) {
    constexpr int kCharacters = 100;
    // Declared before the crowd and so destroyed after it: the clips outlive the skeletons that
    // were started on them.
    TsMotionTable motions;
    MotionClip* walk = motions.Add("walk", Swing("walk", 60, 0.2f));
    MotionClip* run = motions.Add("run", Swing("run", 45, 0.4f));
    std::vector<std::unique_ptr<TsSkeleton>> crowd;
    const char* channels[] = {"Body", "SpineTop", "RBicep"};
    for (int c = 0; c < kCharacters; ++c) {
        auto skeleton = std::make_unique<TsSkeleton>();
        TsSkeletonBuilder::Human().Build(*skeleton);
        for (const char* name : channels) {
            SkeletonBone* bone = skeleton->Find(name);
            bone->ResetFrameTime();
            // c % 30 runs from 0 to 29 and repeats, so character 31 is given 1 just as character 1
            // is, and the crowd is not started in step.
            bone->StartMotionNow(walk, true, false, 1e9f, static_cast<float>(c % 30), false, 0);
            bone->AdvanceChannels(0.1f, nullptr);
            bone->StartMotionNow(run, true, false, 1e9f, 0, false, 0);
        }
        skeleton->root->AdvanceChannels(0.1f, nullptr);
        crowd.push_back(std::move(skeleton));
    }
    for (auto _ : state) {
        for (const auto& skeleton : crowd) {
            // One pass is one frame at 60 per second. The channels move on before the tree is
            // posed, so the pose uses this frame's time.
            skeleton->root->AdvanceChannels(1.0f / 60.0f, nullptr);
            skeleton->root->PoseTree(nullptr, nullptr, 1.0f, false, kNoScale);
        }
        benchmark::ClobberMemory();
    }
    // Reported so that the load can be checked after the run: two records on each of the three
    // channels show as 6, and a lower figure means that less blending was going on by the end.
    state.counters["records"] = static_cast<double>(crowd.front()->Find("RBicep")->playList.GetCount() +
                                                    crowd.front()->Find("SpineTop")->playList.GetCount() +
                                                    crowd.front()->root->playList.GetCount());
}
BENCHMARK(BM_AdvanceAndPoseCrowd)->Unit(benchmark::kMillisecond);

} // namespace
