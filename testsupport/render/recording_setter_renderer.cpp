/*
 * Overrides the renderer's layer setters so that each call leaves a line of text and then goes on
 * to KvRenderer with the same arguments. The line is written first, so it shows the values as the
 * caller gave them, before the base class acts on them. These lines have their own list, apart
 * from the device's mCalls, which lets a test tell what was requested from what reached the
 * device. Each line begins with the setter's name followed by a space, and SetterNames depends on
 * that.
 */
#include "testsupport/render/recording_setter_renderer.h"

#include <sstream>

#include "render/surfaces/surface.h"

namespace {

// The setters take values by pointer, and null has its own word so that it cannot be mistaken for
// a stated 0.
std::string Word(const uint32_t* value) {
    return value ? std::to_string(*value) : "null";
}

// A surface by its name, so the lines stay the same from run to run.
std::string SurfaceWord(const KvSurface* surface) {
    // A null surface reads "none", while one without a name reads "surface", so the two can be
    // told apart.
    if (!surface) {
        return "none";
    }
    return surface->mName.IsEmpty() ? std::string("surface") : std::string(surface->mName.Chars());
}

// Default stream formatting keeps six significant digits and drops trailing zeros: 1.0f gives "1"
// and 0.25f gives "0.25". Values that differ only beyond those digits read the same.
std::string Number(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

void TsRecordingSetterRenderer::ApplyBlend(const uint32_t* enable, const uint32_t* source,
                                           const uint32_t* destination) {
    mSetterCalls.push_back("ApplyBlend " + Word(enable) + " " + Word(source) + " " + Word(destination));
    // The class name is needed here and in the other setters: an unqualified call would come back
    // to this override and recurse without end.
    KvRenderer::ApplyBlend(enable, source, destination);
}

void TsRecordingSetterRenderer::ApplyAlphaTest(const uint32_t* enable, const uint32_t* function,
                                               const uint32_t* reference) {
    mSetterCalls.push_back("ApplyAlphaTest " + Word(enable) + " " + Word(function) + " " + Word(reference));
    KvRenderer::ApplyAlphaTest(enable, function, reference);
}

void TsRecordingSetterRenderer::ApplyCullMode(const uint32_t* mode) {
    mSetterCalls.push_back("ApplyCullMode " + Word(mode));
    KvRenderer::ApplyCullMode(mode);
}

void TsRecordingSetterRenderer::ApplyFillMode(const uint32_t* mode) {
    mSetterCalls.push_back("ApplyFillMode " + Word(mode));
    KvRenderer::ApplyFillMode(mode);
}

void TsRecordingSetterRenderer::ApplyFog(const uint32_t* mode, float red, float green, float blue,
                                         float start, float end, float density) {
    // The six numbers are written even when the mode is null, so the line has the same number of
    // words in both cases.
    mSetterCalls.push_back("ApplyFog " + Word(mode) + " " + Number(red) + " " + Number(green) + " " +
                           Number(blue) + " " + Number(start) + " " + Number(end) + " " + Number(density));
    KvRenderer::ApplyFog(mode, red, green, blue, start, end, density);
}

void TsRecordingSetterRenderer::ApplyDepth(const uint32_t* enable, const uint32_t* function,
                                           const uint32_t* write, const uint32_t* bias, uint32_t unused) {
    // `unused` is passed on but not written, so calls that differ only there leave equal lines.
    mSetterCalls.push_back("ApplyDepth " + Word(enable) + " " + Word(function) + " " + Word(write) + " " +
                           Word(bias));
    KvRenderer::ApplyDepth(enable, function, write, bias, unused);
}

void TsRecordingSetterRenderer::ApplyLightingMaterial(const KvMaterialColors* material) {
    // Says only whether a material was given; its colours are not recorded.
    mSetterCalls.push_back(std::string("ApplyLightingMaterial ") + (material ? "colors" : "null"));
    KvRenderer::ApplyLightingMaterial(material);
}

void TsRecordingSetterRenderer::SetTexturePassA(KvSurface* surface, const uint32_t* value1,
                                                const uint32_t* value2, uint32_t value3) {
    // value3 arrives by value, so unlike the two before it, it cannot read "null".
    mSetterCalls.push_back("SetTexturePassA " + SurfaceWord(surface) + " " + Word(value1) + " " +
                           Word(value2) + " " + std::to_string(value3));
    KvRenderer::SetTexturePassA(surface, value1, value2, value3);
}

void TsRecordingSetterRenderer::SetTexturePassB(KvSurface* surface, const uint32_t* value1,
                                                const uint32_t* value2, uint32_t value3) {
    mSetterCalls.push_back("SetTexturePassB " + SurfaceWord(surface) + " " + Word(value1) + " " +
                           Word(value2) + " " + std::to_string(value3));
    KvRenderer::SetTexturePassB(surface, value1, value2, value3);
}

void TsRecordingSetterRenderer::SetTexturePassC(KvSurface* surface, uint32_t ignored, const uint32_t* value1,
                                                const uint32_t* value2) {
    // `ignored` goes to the base class but not into the line, so two values follow the surface
    // here, against three for passes A and B.
    mSetterCalls.push_back("SetTexturePassC " + SurfaceWord(surface) + " " + Word(value1) + " " +
                           Word(value2));
    KvRenderer::SetTexturePassC(surface, ignored, value1, value2);
}

void TsRecordingSetterRenderer::SetTexturePassD(KvSurface* surface, uint32_t ignored, const uint32_t* value1,
                                                const uint32_t* value2) {
    // Leaves out `ignored` in the same way as SetTexturePassC.
    mSetterCalls.push_back("SetTexturePassD " + SurfaceWord(surface) + " " + Word(value1) + " " +
                           Word(value2));
    KvRenderer::SetTexturePassD(surface, ignored, value1, value2);
}

void TsRecordingSetterRenderer::SetTextureList(KvSurface* const* surfaces, const uint32_t* kinds,
                                               const uint32_t* value1, const uint32_t* value2,
                                               const uint32_t* value3, uint32_t count) {
    // Only the count is written, and only when there is a list: null surfaces read "none" whatever
    // the count says. The arrays are not read here.
    mSetterCalls.push_back(std::string("SetTextureList ") + (surfaces ? std::to_string(count) : "none"));
    KvRenderer::SetTextureList(surfaces, kinds, value1, value2, value3, count);
}

void TsRecordingSetterRenderer::SetLayerColor(const uint32_t* value, const KvColor* color, float factor) {
    // A null colour takes one word where a real one takes four, so a test that splits the line
    // must allow for both: "SetLayerColor 1 null 0.5" against "SetLayerColor 1 1 0 0 1 0.5".
    mSetterCalls.push_back(
        "SetLayerColor " + Word(value) + " " +
        (color ? Number(color->r) + " " + Number(color->g) + " " + Number(color->b) + " " + Number(color->a)
               : std::string("null")) +
        " " + Number(factor));
    KvRenderer::SetLayerColor(value, color, factor);
}

std::vector<std::string> TsRecordingSetterRenderer::SetterNames() const {
    std::vector<std::string> names;
    for (const std::string& call : mSetterCalls) {
        // Keeps what stands before the first space, so "ApplyCullMode null" gives "ApplyCullMode".
        // Repeated calls stay repeated.
        names.push_back(call.substr(0, call.find(' ')));
    }
    return names;
}
