// A small BMP writer for tests: any header size, bit depth, compression,
// palette, masks, offsets and profile, so the reader meets files that other
// writers produce, and damaged ones.
#ifndef TESTS_BMP_BUILDER_H
#define TESTS_BMP_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

struct BmpBuilder {
    std::string magic = "BM";
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    int32_t xPixelsPerMetre = 0, yPixelsPerMetre = 0;
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> palette;         // 0x00RRGGBB entries
    std::vector<uint32_t> masks;           // written after a 40-byte header, or inside longer ones
    uint32_t colorSpaceType = 0x73524742;  // 'sRGB'
    std::vector<uint8_t> profile;          // placed after the pixels (124-byte header)
    int64_t dataOffset = -1;               // -1: right after the colour table
    size_t gap = 0;                        // bytes left between the colour table and the pixels
    std::vector<uint8_t> pixels;           // stored rows (or RLE data), as they go in the file

    static void U16(std::vector<uint8_t>& o, uint32_t v) {
        o.push_back(uint8_t(v));
        o.push_back(uint8_t(v >> 8));
    }
    static void U32(std::vector<uint8_t>& o, uint32_t v) {
        U16(o, v);
        U16(o, v >> 16);
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> info;
        if (headerSize == 12) {
            U16(info, uint32_t(width));
            U16(info, uint32_t(height));
            U16(info, 1);
            U16(info, bitCount);
        } else {
            U32(info, uint32_t(width));
            U32(info, uint32_t(height));
            U16(info, 1);
            U16(info, bitCount);
            U32(info, compression);
            U32(info, uint32_t(pixels.size()));
            U32(info, uint32_t(xPixelsPerMetre));
            U32(info, uint32_t(yPixelsPerMetre));
            U32(info, colorsUsed);
            U32(info, 0);
            const bool windows = headerSize == 52 || headerSize == 56 || headerSize >= 108;
            for (size_t i = 0; windows && i < (headerSize == 52 ? 3u : 4u); ++i)
                U32(info, i < masks.size() ? masks[i] : 0);
            if (headerSize >= 108) {
                U32(info, colorSpaceType);
                info.resize(info.size() + 36 + 12, 0);  // end points and gamma
            }
            if (headerSize >= 124) {
                U32(info, 0);  // intent
                // Counted from the start of the information header; the profile follows the pixels.
                const uint32_t profileOffset = uint32_t(headerSize + TableBytes() + gap + pixels.size());
                U32(info, profile.empty() ? 0 : profileOffset);
                U32(info, uint32_t(profile.size()));
                U32(info, 0);
            }
            info.resize(headerSize - 4, 0);
        }
        std::vector<uint8_t> extra;
        if (headerSize == 40)
            for (uint32_t m : masks) U32(extra, m);
        std::vector<uint8_t> table;
        for (uint32_t e : palette) {
            table.push_back(uint8_t(e));
            table.push_back(uint8_t(e >> 8));
            table.push_back(uint8_t(e >> 16));
            if (headerSize != 12) table.push_back(0);
        }
        const uint32_t offset = uint32_t(14 + headerSize + extra.size() + table.size() + gap);
        std::vector<uint8_t> out = {uint8_t(magic[0]), uint8_t(magic[1])};
        U32(out, uint32_t(offset + pixels.size() + profile.size()));
        U32(out, 0);
        U32(out, dataOffset >= 0 ? uint32_t(dataOffset) : offset);
        U32(out, headerSize);
        out.insert(out.end(), info.begin(), info.end());
        out.insert(out.end(), extra.begin(), extra.end());
        out.insert(out.end(), table.begin(), table.end());
        out.resize(out.size() + gap, 0xEE);
        out.insert(out.end(), pixels.begin(), pixels.end());
        out.insert(out.end(), profile.begin(), profile.end());
        return out;
    }

    size_t TableBytes() const { return palette.size() * (headerSize == 12 ? 3 : 4); }
    std::string String() const {
        std::vector<uint8_t> b = Bytes();
        return std::string(b.begin(), b.end());
    }
};

#endif
