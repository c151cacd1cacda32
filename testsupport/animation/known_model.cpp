/*
 * Wraps plain vertex lists in geometry objects; the spread model computes its list and passes it
 * to the known one, so naming and filling happen in one place.
 */
#include "testsupport/animation/known_model.h"

std::unique_ptr<KvGeometryObject> TsKnownModel(std::vector<KvVector3> vertices) {
    auto model = std::make_unique<KvGeometryObject>();
    model->mName = "known";
    model->mPositions = std::move(vertices);
    return model;
}

std::unique_ptr<KvGeometryObject> TsSpreadModel(int32_t count) {
    std::vector<KvVector3> vertices;
    for (int32_t i = 0; i < count; ++i) {
        const float f = static_cast<float>(i);
        // With count 4, vertex 3 lands at (-0.3125, -0.25, 1.5); z starts at 0 and stays below 2.
        vertices.emplace_back(static_cast<float>(i % 17) / 16.0f - 0.5f,
                              static_cast<float>(i % 13) / 12.0f - 0.5f,
                              2.0f * f / static_cast<float>(count));
    }
    return TsKnownModel(std::move(vertices));
}
