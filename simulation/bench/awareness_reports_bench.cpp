// The awareness noise records of a firefight: 30 soldiers firing 600 rounds a minute each among
// 30 listeners of the other side, every round a gunfire noise for every listener, each noise
// living 2.0 s: about 18,000 live records. One iteration is one 60 Hz frame: the frame's rounds
// reported, the old noises aged out, and every listener's record of every shooter looked up.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/sim_data_mgr.h"
#include "framework/messages/message_mgr.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

constexpr int32_t kReportsBenchShooters = 30;
constexpr int32_t kReportsBenchListeners = 30;
constexpr uint16_t kReportsBenchClass = 57;
constexpr uint64_t kReportsBenchFrameNs = 16666667ull;
// 600 rounds a minute at 60 frames a second: one round every sixth frame for each shooter.
constexpr int32_t kReportsBenchFramesPerRound = 6;

class ReportsBenchBody final : public OruSimController {
public:
    ReportsBenchBody() : OruSimController(KvString("body")) {}
    bool IsHuman() const override { return true; }
    bool IsInSimulation() const override { return true; }
};

KvObject* ReportsBenchCreateBody() {
    return static_cast<KvGameObject*>(new ReportsBenchBody());
}

class ReportsBenchWorld {
public:
    ReportsBenchWorld() {
        mMessages.Initialize();
        gKvGameMessageMgr = &mMessages;
        mClock.Reset();
        gKvClock = &mClock;
        gKvSimDataMgr = &mSimData;
        gIOruDataMgr = &mData;
        mSim.Initialize();
        gOruSimulationMgr = &mSim;
        gKvObjectFactory = &mFactory;
        mFactory.Register(kReportsBenchClass, &ReportsBenchCreateBody);
        mSim.ResetMission(false);
        auto* objects = static_cast<KvGameObjectMgr*>(mSim.GetGameObjectMgr());
        for (int32_t k = 0; k < kReportsBenchShooters + kReportsBenchListeners; ++k) {
            auto* body =
                dynamic_cast<ReportsBenchBody*>(objects->CreateObjectRecord(kReportsBenchClass, 1 + k, 0));
            if (!body) {
                continue;
            }
            body->mCompanyIndex = k < kReportsBenchShooters ? 0 : 1;
            mSim.AddController(body);
            (k < kReportsBenchShooters ? mShooters : mListeners).push_back(body);
        }
        Awareness().EnsureIndexed();
    }
    // One frame; returns the records found by the look-ups.
    int64_t Frame() {
        mTime.AdvanceNs(kReportsBenchFrameNs);
        mClock.Update();
        AwarenessMgr& a = Awareness();
        for (size_t s = 0; s < mShooters.size(); ++s) {
            if ((mFrame + static_cast<int64_t>(s)) % kReportsBenchFramesPerRound != 0) {
                continue;
            }
            const KvVector3 muzzle = mShooters[s]->GetWorldPosition();
            for (ReportsBenchBody* listener : mListeners) {
                a.ReportGunfire(listener, mShooters[s], muzzle, false);
            }
        }
        a.AgeNoises(mClock.GetGameTime());
        int64_t found = 0;
        for (ReportsBenchBody* listener : mListeners) {
            for (ReportsBenchBody* shooter : mShooters) {
                found += a.FindRecord(listener, shooter->GetId()) ? 1 : 0;
            }
        }
        ++mFrame;
        return found;
    }
    int64_t LiveNoises() {
        int64_t n = 0;
        for (ReportsBenchBody* listener : mListeners) {
            for (const AwarenessRecord* r = Awareness().GetList(listener)->GetNoiseHead(); r;
                 r = r->nextNoise) {
                ++n;
            }
        }
        return n;
    }
    AwarenessMgr& Awareness() { return *mSim.GetAwarenessMgr(); }

private:
    TsFakeTimeSource mTime;
    OruMessageMgr mMessages;
    KvClock mClock;
    KvSimDataMgr mSimData;
    OruDefaultDataMgr mData;
    KvObjectFactory mFactory;
    OruSimulationMgr mSim;
    std::vector<ReportsBenchBody*> mShooters;
    std::vector<ReportsBenchBody*> mListeners;
    int64_t mFrame = 0;
};

// Made once and never torn down: the process ends with the benchmark. Two seconds of firing
// come first, so the queues hold their steady load.
ReportsBenchWorld& ReportsBenchTheWorld() {
    static ReportsBenchWorld* world = [] {
        auto* made = new ReportsBenchWorld();
        for (int32_t i = 0; i < 120; ++i) {
            made->Frame();
        }
        return made;
    }();
    return *world;
}

void BM_AwarenessNoiseFrame(benchmark::State& state) {
    ReportsBenchWorld& world = ReportsBenchTheWorld();
    int64_t found = 0;
    for (auto _ : state) {
        found += world.Frame();
    }
    benchmark::DoNotOptimize(found);
    state.counters["live_noises"] = static_cast<double>(world.LiveNoises());
}
BENCHMARK(BM_AwarenessNoiseFrame);

} // namespace
