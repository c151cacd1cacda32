/*
 * Builds a PNG image in memory from 32-bit pixels and can write it to disk. The rows are flattened
 * into filtered bytes, wrapped in a zlib stream of stored blocks, and placed in a single IDAT
 * chunk between IHDR and IEND, so no compressor is needed. Two checksums are involved: a CRC
 * closes each chunk, and an Adler-32 over the uncompressed rows closes the zlib stream.
 */
#include "testsupport/render/png_file.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace {

// Returns the running CRC without the final inversion, which PutChunk applies. The table is built
// once, on the first call.
uint32_t PngCrc(const uint8_t* bytes, size_t n, uint32_t crc = 0xFFFFFFFFu) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < n; ++i) {
        crc = table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    }
    return crc;
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    PutBE32(out, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because the CRC covers the type and data but not the
    // length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBE32(out, PngCrc(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

} // namespace

std::vector<uint8_t> TsPngFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb) {
    // Each row: filter byte 0, then red, green, blue.
    std::vector<uint8_t> raw;
    raw.reserve(size_t{height} * (1 + size_t{width} * 3));
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x) {
            // The caller must supply at least width * height pixels; the index is widened before
            // multiplying so it cannot wrap at 32 bits.
            const uint32_t p = argb[size_t{y} * width + x];
            raw.insert(raw.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                   static_cast<uint8_t>(p)});
        }
    }
    // A zlib stream of stored blocks.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    // A stored block's length has 16 bits, hence the 65535 limit: 70000 bytes become a block of
    // 65535 with flag 0, then one of 4465 with flag 1. The loop tests at the end so that an empty
    // picture still gets its one final block.
    do {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        z.push_back(at + n == raw.size() ? 1 : 0);
        // Length, then its complement, low byte first: 4465 is 0x1171 and gives 71 11 8E EE.
        z.insert(z.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n),
                           static_cast<uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBE32(z, b << 16 | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBE32(header, width);
    PutBE32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, truecolour, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", z);
    PutChunk(png, "IEND", {});
    return png;
}

bool TsWritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& argb) {
    const std::vector<uint8_t> bytes = TsPngFile(width, height, argb);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
