/*
 * Probes the current GL context once, in the constructor, and afterwards answers from the stored
 * results without calling GL. Each row of the layout table is tried as a throwaway texture, and
 * the outcome is kept under the format's number. A context therefore has to be current at
 * construction.
 */
#include "render/device/gl_device.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace {

// The GL texture that holds each uncompressed layout with its bytes as the surfaces store them.
struct KvGLLayout {
    KvDeviceFormat mFormat;
    GLint mInternalFormat;
    GLenum mPixelFormat;
    GLenum mPixelType;
};

constexpr KvGLLayout kLayouts[] = {
    {KvDeviceFormat::R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE},
    {KvDeviceFormat::A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV},
    {KvDeviceFormat::X8R8G8B8, GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV},
    {KvDeviceFormat::R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {KvDeviceFormat::A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},
    {KvDeviceFormat::A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
};

// Old errors are drained first, so that the error read at the end belongs to this probe. It leaves
// no 2D texture bound on the active unit and the unpack alignment at 1.
bool TryLayout(const KvGLLayout& layout) {
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t pixel[4] = {};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, layout.mInternalFormat, 1, 1, 0, layout.mPixelFormat, layout.mPixelType,
                 pixel);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    // A texture level that was not made reports width 0, so both signs have to agree.
    const bool made = glGetError() == GL_NO_ERROR && width == 1;
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    return made;
}

} // namespace

KvGLDevice::KvGLDevice() {
    for (const KvGLLayout& layout : kLayouts) {
        // Formats missing from the table keep their initial false.
        mSupported[static_cast<uint32_t>(layout.mFormat)] = TryLayout(layout);
    }
    const bool s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    mSupported[static_cast<uint32_t>(KvDeviceFormat::DXT1)] = s3tc;
    mSupported[static_cast<uint32_t>(KvDeviceFormat::DXT3)] = s3tc;
    mSupported[static_cast<uint32_t>(KvDeviceFormat::DXT5)] = s3tc;
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    mDriverMaxSide = side;
    mMaxSide = std::min<uint32_t>(side > 0 ? static_cast<uint32_t>(side) : 0,
                                  KvDefaultTextureDevice::kKvMaxTextureSide);
}

bool KvGLDevice::SupportsTextureFormat(KvDeviceFormat format) const {
    const uint32_t index = static_cast<uint32_t>(format);
    // The bound keeps a format numbered above DXT5 from reading past the array.
    return index < kFormatCount && mSupported[index];
}
