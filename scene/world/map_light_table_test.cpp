/*
 * Checks the packed light table against the rules it stands in for, with KvSphere::Intersects as
 * the reference for reach and KvLight::PlainAttenuationAt for strength. The records are placed
 * once; then, for each lane setting, a new table is built and walked block by block. The setting
 * is a static shared between tables, so it is saved first and put back at the end.
 */
#include "scene/world/map_light_table.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "render/lights/projector_light.h"
#include "scene/world/light_data.h"

namespace {

// Compared as bit patterns, a NaN equals the same NaN and 0 differs from -0; neither holds for ==.
uint32_t Bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The table passes a light over only where the sphere test itself would, and scores a light to
// the bit as the light does, either lane width: at the very edge of reach, with broken numbers,
// for every kind and past the first block of records.
TEST(MapLightTableTest, ReachAndScoresAreThoseOfTheSphereTestAndTheLightsOwnRule) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const KvSphere model(KvVector3(0.0f, 0.0f, 0.0f), 1.0f);
    struct Lamp {
        uint32_t mKind;
        KvVector3 mAt;
        float mRange;
        float mIntensity;
        bool mRenderer;
    };
    // The first lamp just touches the model: the radii add up to 1 + 2 = 3, and 3 * 3 >= 9 holds.
    // The second is one float step farther out, where the squared distance exceeds 9.
    const std::vector<Lamp> lamps = {
        {LightData::kPoint, {3.0f, 0.0f, 0.0f}, 2.0f, 1.0f, true}, // touching exactly
        {LightData::kPoint, {std::nextafter(3.0f, 4.0f), 0.0f, 0.0f}, 2.0f, 1.0f, true},
        {LightData::kPoint, {0.0f, 0.0f, 0.0f}, 2.0f, 1.0f, true}, // on the model's centre: 1 / 0
        {LightData::kPoint, {nan, 0.0f, 0.0f}, 2.0f, 1.0f, true},
        {LightData::kPoint, {1.0f, 1.0f, 0.0f}, inf, 1.0f, true},
        {LightData::kPoint, {1.0f, 2.0f, 2.0f}, 5.0f, inf, true},
        {LightData::kSpot, {-1.5f, 0.5f, 0.25f}, 3.0f, 0.5f, true},
        {LightData::kArea, {0.0f, -2.0f, 1.0f}, 1.0f, 2.0f, true},
        {LightData::kFlatPoint, {0.5f, 0.5f, 0.5f}, 1.0f, 1.0f, true},
        {LightData::kProjector, {0.5f, 0.0f, 0.0f}, 1.0f, 1.0f, true},
        {LightData::kSun, {100.0f, 0.0f, 0.0f}, 1.0f, 1.0f, true},
        {LightData::kAmbient, {100.0f, 0.0f, 0.0f}, 1.0f, 1.0f, true},
        {LightData::kDirectional, {100.0f, 0.0f, 0.0f}, 1.0f, 1.0f, true},
        {LightData::kPoint, {1.0f, 0.0f, 0.0f}, 2.0f, 1.0f, false}, // no renderer light
    };
    std::vector<std::unique_ptr<LightData>> records;
    KvArray<LightData*> list(1);
    // Past one block, and not a whole number of lanes.
    for (int i = 0; i < 5; ++i) {
        // Fourteen lamps five times over make 70 records: a full block of 64 and a second of 6,
        // less than one group of eight. Each round stands 0.5 further along z.
        for (const Lamp& lamp : lamps) {
            auto record = std::make_unique<LightData>();
            record->mKind = lamp.mKind;
            record->mPosition = lamp.mAt + KvVector3(0.0f, 0.0f, 0.5f * static_cast<float>(i));
            record->SetRange(lamp.mRange);
            if (lamp.mRenderer) {
                record->CreateRendererLight();
                // Set before UpdateTransform, because the table relies on a light's scales being
                // set before it is placed.
                record->GetRendererLight()->mIntensity = lamp.mIntensity;
                record->GetRendererLight()->UpdateTransform();
            }
            list.Add(record.get());
            records.push_back(std::move(record));
        }
    }
    ASSERT_GT(list.GetCount(), KvMapLightTable::kBlock);

    const bool wide = KvMapLightTable::sWideLanes;
    // Where the processor lacks the wide path, wide is false and both rounds run the same loop.
    for (const bool lanes : {false, wide}) {
        SCOPED_TRACE(lanes ? "several lights at once" : "one light at a time");
        KvMapLightTable::sWideLanes = lanes;
        // A new table starts with a count of -1, which matches no list, so Refresh builds it
        // although list and revision are the same in both rounds.
        KvMapLightTable table;
        table.Refresh(list);
        ASSERT_EQ(table.GetCount(), list.GetCount());
        int scored = 0;
        for (int32_t first = 0; first < table.GetCount(); first += KvMapLightTable::kBlock) {
            float scores[KvMapLightTable::kBlock];
            const uint64_t reach = table.Reach(model, first, scores);
            for (int32_t i = first; i < std::min(first + KvMapLightTable::kBlock, table.GetCount()); ++i) {
                SCOPED_TRACE(i);
                const LightData& record = *list[i];
                const KvLight* light = record.GetRendererLight();
                const int bit = i - first;
                const bool everywhere = record.mKind == LightData::kAmbient ||
                                        record.mKind == LightData::kSun ||
                                        record.mKind == LightData::kDirectional;
                const bool expected = light && (everywhere || model.Intersects(light->mWorldSphere));
                EXPECT_EQ(((reach >> bit) & 1u) != 0, expected);
                if ((table.ScoredBits(first) >> bit) & 1u) {
                    ++scored;
                    EXPECT_EQ(Bits(scores[bit]), Bits(light->PlainAttenuationAt(model.mCenter)))
                        << scores[bit] << " against " << light->PlainAttenuationAt(model.mCenter);
                }
            }
        }
        // Without this floor of 30 the test would pass even if no light were marked as scored. The
        // lamp at NaN cannot count, as a NaN centre never equals the light's position in Refresh.
        EXPECT_GE(scored, 5 * 6) << "the lamps of the kinds scored in lanes";
    }
    KvMapLightTable::sWideLanes = wide;
}

} // namespace
