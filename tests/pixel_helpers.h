// Raw pixel access for tests, through the record other deliverables read.
#ifndef TESTS_PIXEL_HELPERS_H
#define TESTS_PIXEL_HELPERS_H

#include <cstring>
#include <string>
#include <vector>

#include "core/raw_bitmap.h"
#include "host/host.h"

inline RawBitmapData* Record(host::Host& h, const host::Value& bitmap) {
    return static_cast<RawBitmapData*>(h.PluginData(bitmap, "RawBitmap"));
}

inline uint8_t* PixelPointer(host::Host& h, const host::Value& bitmap, int64_t x, int64_t y) {
    RawBitmapData* r = Record(h, bitmap);
    return r->pixels + y * r->RowBytes + x * r->PixelBytes;
}

// Writes samples of type T one after another from the start of pixel (x, y).
template <typename T>
void PutSamples(host::Host& h, const host::Value& bitmap, int64_t x, int64_t y, const std::vector<T>& samples) {
    std::memcpy(PixelPointer(h, bitmap, x, y), samples.data(), samples.size() * sizeof(T));
}

template <typename T>
std::vector<T> GetSamples(host::Host& h, const host::Value& bitmap, int64_t x, int64_t y, size_t count) {
    std::vector<T> samples(count);
    std::memcpy(samples.data(), PixelPointer(h, bitmap, x, y), count * sizeof(T));
    return samples;
}

// Samples of a whole pixel, as integers, at the layout's depth (floats for RGBf
// are compared through GetPixelComponents instead).
inline std::vector<uint32_t> PixelSamples(host::Host& h, const host::Value& bitmap, int64_t x, int64_t y) {
    RawBitmapData* r = Record(h, bitmap);
    std::vector<uint32_t> out;
    if (r->Depth == 16) {
        for (uint16_t v : GetSamples<uint16_t>(h, bitmap, x, y, static_cast<size_t>(r->PixelBytes / 2)))
            out.push_back(v);
    } else {
        for (uint8_t v : GetSamples<uint8_t>(h, bitmap, x, y, static_cast<size_t>(r->PixelBytes))) out.push_back(v);
    }
    return out;
}

inline void PutPixelSamples(host::Host& h, const host::Value& bitmap, int64_t x, int64_t y,
                            const std::vector<uint32_t>& samples) {
    RawBitmapData* r = Record(h, bitmap);
    if (r->Depth == 16) {
        std::vector<uint16_t> words(samples.begin(), samples.end());
        PutSamples(h, bitmap, x, y, words);
    } else {
        std::vector<uint8_t> bytes(samples.begin(), samples.end());
        PutSamples(h, bitmap, x, y, bytes);
    }
}

// A bitmap of the named layout made by the format constructor.
inline host::Value MakeBitmap(host::Host& h, const char* layout, int64_t width, int64_t height, int64_t rowBytes = 0) {
    return h.Make("RawBitmap", host::Value::Nil(), width, height, rowBytes,
                  h.Enum("RawBitmap.RawBitmapFormat", layout));
}

// Every byte of the pixel block, padding included.
// RGBA bytes of an 8-bit bitmap, row by row: alpha 255 without an alpha
// channel, gray layouts repeating their one sample.
inline std::string RgbaBytes(host::Host& h, const host::Value& bitmap) {
    const RawBitmapData* r = Record(h, bitmap);
    const bool gray = r->ColorSpace == kColorSpaceGray;
    const uint8_t g = gray ? r->redOffset : r->greenOffset, b = gray ? r->redOffset : r->blueOffset;
    std::string out;
    for (int64_t y = 0; y < r->Height; ++y)
        for (int64_t x = 0; x < r->Width; ++x) {
            const uint8_t* p = r->pixels + y * r->RowBytes + x * r->PixelBytes;
            out += char(p[r->redOffset]);
            out += char(p[g]);
            out += char(p[b]);
            out += char(r->HasAlphaChannel ? p[r->alphaOffset] : 255);
        }
    return out;
}

inline std::vector<uint8_t> AllBytes(host::Host& h, const host::Value& bitmap) {
    RawBitmapData* r = Record(h, bitmap);
    return std::vector<uint8_t>(r->pixels, r->pixels + r->RowBytes * r->Height);
}

#endif
