// Reading Truevision TGA images: true-colour (15/16, 24 and 32 bits),
// greyscale (8 bits, 16 with alpha) and colour-mapped (8-bit indices into
// 15/16, 24 or 32-bit entries), raw or run-length encoded, rows bottom or
// top first and left or right first. The result is RGB, or RGBA when the
// file carries alpha. Damaged files fail with UNSUPPORTED_FORMAT; nothing
// is returned with rows of left-over bytes.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "codecsupport/buffered_input.h"
#include "codecsupport/bgr_rows.h"
#include "codecsupport/interface_calls.h"
#include "codecsupport/rawbitmap_client.h"
#include "tga/tga_codec.h"

namespace {

constexpr size_t kHeaderBytes = 18;

struct TGAHeader {
    uint8_t idLength;
    uint8_t colorMapType;
    uint8_t imageType;
    uint16_t firstEntry;
    uint16_t mapLength;
    uint8_t entryBits;
    uint16_t width;
    uint16_t height;
    uint8_t depth;
    uint8_t descriptor;
};

TGAHeader ParseHeader(const uint8_t* h) {
    auto u16 = [h](size_t at) { return static_cast<uint16_t>(h[at] | h[at + 1] << 8); };
    return {h[0], h[1], h[2], u16(3), u16(5), h[7], u16(12), u16(14), h[16], h[17]};
}

// Stored pixels of a run-length encoded image. A packet may continue from one
// row into the next, as many writers produce them.
class RLEDecoder {
public:
    explicit RLEDecoder(size_t pixelBytes) : pixelBytes_(pixelBytes) {}

    bool Decode(BufferedInput& in, uint8_t* out, size_t pixels) {
        while (pixels > 0) {
            if (remaining_ == 0) {
                const uint8_t* header = in.Take(1);
                if (header == nullptr) return false;
                run_ = (*header & 0x80) != 0;
                remaining_ = (*header & 0x7F) + 1u;
                if (run_) {
                    const uint8_t* pixel = in.Take(pixelBytes_);
                    if (pixel == nullptr) return false;
                    std::memcpy(pixel_, pixel, pixelBytes_);
                }
            }
            const size_t n = std::min(remaining_, pixels);
            if (run_) {
                if (pixelBytes_ == 3) Repeat<3>(out, n);
                else if (pixelBytes_ == 4) Repeat<4>(out, n);
                else for (size_t i = 0; i < n; ++i) std::memcpy(out + i * pixelBytes_, pixel_, pixelBytes_);
                out += n * pixelBytes_;
            } else {
                const uint8_t* raw = in.Take(n * pixelBytes_);
                if (raw == nullptr) return false;
                std::memcpy(out, raw, n * pixelBytes_);
                out += n * pixelBytes_;
            }
            remaining_ -= n;
            pixels -= n;
        }
        return true;
    }

private:
    template <size_t kBytes>
    void Repeat(uint8_t* out, size_t n) const {
        for (size_t i = 0; i < n; ++i, out += kBytes) std::memcpy(out, pixel_, kBytes);
    }

    size_t pixelBytes_;
    size_t remaining_ = 0;
    bool run_ = false;
    uint8_t pixel_[4] = {};
};

// A 5-5-5 sample widened to 8 bits.
inline uint8_t Widen5(unsigned v) { return static_cast<uint8_t>(v * 255 / 31); }

// One colour as red, green, blue, alpha, from a stored 15/16, 24 or 32-bit value.
void StoredToRGBA(const uint8_t* p, size_t bytes, uint8_t* rgba) {
    if (bytes == 2) {
        const unsigned v = p[0] | p[1] << 8;
        rgba[0] = Widen5(v >> 10 & 31);
        rgba[1] = Widen5(v >> 5 & 31);
        rgba[2] = Widen5(v & 31);
        rgba[3] = 255;
    } else {
        rgba[0] = p[2];
        rgba[1] = p[1];
        rgba[2] = p[0];
        rgba[3] = bytes == 4 ? p[3] : 255;
    }
}

enum class Kind { kTrueColor, kGray, kColorMapped };

struct Layout {
    Kind kind;
    size_t storedBytes;  // per stored pixel (or index)
    bool alpha;          // the result is RGBA
};

void Fail(RawTGAImporterData* state, RBInteger code) { state->LastError = code; }

}  // namespace

REALobject TGAImporter_DecompressTGAImage(ByteSource& source, RawTGAImporterData* state) {
    state->LastError = kNoError;
    BufferedInput in(source);
    const uint8_t* headerBytes = in.Take(kHeaderBytes);
    if (headerBytes == nullptr) return Fail(state, kUnsupportedFormat), nullptr;
    const TGAHeader h = ParseHeader(headerBytes);
    if (h.idLength > 0 && in.Take(h.idLength) == nullptr) return Fail(state, kUnsupportedFormat), nullptr;

    // Types 1 and 9 are colour-mapped, 3 and 11 grey, the rest true-colour;
    // 9, 10 and 11 are run-length encoded. Types 0 and 4 to 8 are read as
    // raw true-colour, as older readers did; 12 and above are unknown.
    Layout layout{Kind::kTrueColor, 0, false};
    switch (h.imageType) {
        case 1: case 9: layout.kind = Kind::kColorMapped; break;
        case 3: case 11: layout.kind = (h.depth == 24 || h.depth == 32) ? Kind::kTrueColor : Kind::kGray; break;
        case 0: case 2: case 4: case 5: case 6: case 7: case 8: case 10: break;
        default: return Fail(state, kCompressionTypeNotSupported), nullptr;
    }
    const bool rle = h.imageType >= 9;

    // The colour map: kept for colour-mapped images, skipped for the others.
    const size_t entryBytes = (h.entryBits + 7u) / 8u;
    std::vector<uint8_t> palette;  // RGBA per entry
    bool paletteAlpha = false;
    if (h.colorMapType != 0 || h.mapLength > 0) {
        const uint8_t* map = h.mapLength > 0 ? in.Take(size_t{h.mapLength} * entryBytes) : nullptr;
        if (h.mapLength > 0 && map == nullptr) return Fail(state, kUnsupportedFormat), nullptr;
        if (layout.kind == Kind::kColorMapped) {
            if (h.entryBits != 15 && h.entryBits != 16 && h.entryBits != 24 && h.entryBits != 32)
                return Fail(state, kUnsupportedFormat), nullptr;
            palette.resize(size_t{h.mapLength} * 4);
            for (size_t i = 0; i < h.mapLength; ++i) StoredToRGBA(map + i * entryBytes, entryBytes, &palette[i * 4]);
            paletteAlpha = h.entryBits == 32;
        }
    }
    switch (layout.kind) {
        case Kind::kTrueColor:
            if (h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32)
                return Fail(state, kUnsupportedFormat), nullptr;
            layout.storedBytes = (h.depth + 7u) / 8u;
            layout.alpha = h.depth == 32;
            break;
        case Kind::kGray:
            if (h.depth != 8 && h.depth != 16) return Fail(state, kUnsupportedFormat), nullptr;
            layout.storedBytes = h.depth / 8u;
            layout.alpha = h.depth == 16;
            break;
        case Kind::kColorMapped:
            if (h.depth != 8 || h.colorMapType != 1 || palette.empty()) return Fail(state, kUnsupportedFormat), nullptr;
            layout.storedBytes = 1;
            layout.alpha = paletteAlpha;
            break;
    }
    if (h.width == 0 || h.height == 0) return Fail(state, kUnsupportedFormat), nullptr;

    // Pixel data that cannot be there is refused before the bitmap exists:
    // raw rows need every byte, run-length data one packet per 128 pixels.
    const uint64_t pixels = uint64_t{h.width} * h.height;
    const uint64_t least = rle ? (pixels + 127) / 128 * (1 + layout.storedBytes) : pixels * layout.storedBytes;
    if (in.Remaining() < least) return Fail(state, kUnsupportedFormat), nullptr;

    CreateFailure failure;
    REALobject bitmap = CreateRawBitmap(h.width, h.height, 0, layout.alpha ? kFormat_RGBA : kFormat_RGB, &failure);
    if (bitmap == nullptr) {
        // A host that has no RawBitmap to give ends the import with nil and no error.
        if (failure != CreateFailure::kNoClass) Fail(state, kOutOfMemory);
        return nullptr;
    }
    RawBitmapData* out = GetRawBitmapData(bitmap);
    state->RLECompressed = rle;

    std::vector<uint8_t> row;
    try {
        row.resize(size_t{h.width} * layout.storedBytes);
    } catch (const std::bad_alloc&) {
        REALUnlockObject(bitmap);
        return Fail(state, kOutOfMemory), nullptr;
    }
    RLEDecoder decoder(layout.storedBytes);
    ProgressHandlerV2 progress(state->ProgressHandler);
    const bool topFirst = (h.descriptor & 0x20) != 0;
    const bool rightFirst = (h.descriptor & 0x10) != 0;
    const size_t paletteEntries = h.mapLength;
    const uint8_t r = out->redOffset, g = out->greenOffset, b = out->blueOffset, a = out->alphaOffset;
    const RBInteger step = out->PixelBytes;

    // 24 and 32-bit rows stored left to right go straight into the bitmap.
    const bool canonical = r == 0 && g == 1 && b == 2 && (!layout.alpha || a == 3) &&
                           step == static_cast<RBInteger>(layout.alpha ? 4 : 3);
    const bool direct = layout.kind == Kind::kTrueColor && layout.storedBytes == size_t(step) && canonical && !rightFirst;

    for (uint32_t i = 0; i < h.height; ++i) {
        const uint8_t* p = row.data();
        if (rle) {
            if (!decoder.Decode(in, row.data(), h.width)) p = nullptr;
        } else {
            p = in.Take(row.size());
        }
        if (p == nullptr) {
            REALUnlockObject(bitmap);
            return Fail(state, kUnsupportedFormat), nullptr;
        }
        uint8_t* dest = out->pixels + (topFirst ? i : h.height - 1 - i) * out->RowBytes;
        ptrdiff_t advance = step;
        if (rightFirst) {
            dest += (h.width - 1) * step;
            advance = -step;
        }
        if (direct) {
            if (step == 4) BgrToRgbPixels<4>(p, dest, h.width);
            else BgrToRgbPixels<3>(p, dest, h.width);
        } else switch (layout.kind) {
            case Kind::kTrueColor:
                if (layout.storedBytes >= 3) {
                    for (uint32_t x = 0; x < h.width; ++x, p += layout.storedBytes, dest += advance) {
                        dest[r] = p[2];
                        dest[g] = p[1];
                        dest[b] = p[0];
                        if (layout.alpha) dest[a] = p[3];
                    }
                } else {
                    uint8_t rgba[4];
                    for (uint32_t x = 0; x < h.width; ++x, p += 2, dest += advance) {
                        StoredToRGBA(p, 2, rgba);
                        dest[r] = rgba[0];
                        dest[g] = rgba[1];
                        dest[b] = rgba[2];
                    }
                }
                break;
            case Kind::kGray:
                for (uint32_t x = 0; x < h.width; ++x, p += layout.storedBytes, dest += advance) {
                    dest[r] = dest[g] = dest[b] = p[0];
                    if (layout.alpha) dest[a] = p[1];
                }
                break;
            case Kind::kColorMapped:
                for (uint32_t x = 0; x < h.width; ++x, ++p, dest += advance) {
                    const size_t index = static_cast<size_t>(*p) - h.firstEntry;
                    if (*p < h.firstEntry || index >= paletteEntries) {
                        REALUnlockObject(bitmap);
                        return Fail(state, kUnsupportedFormat), nullptr;
                    }
                    const uint8_t* entry = &palette[index * 4];
                    dest[r] = entry[0];
                    dest[g] = entry[1];
                    dest[b] = entry[2];
                    if (layout.alpha) dest[a] = entry[3];
                }
                break;
        }
        if (i % 50 == 0 && progress.Report(i, h.height, 0)) {
            state->LastError = kCanceled;
            return bitmap;
        }
    }
    progress.Report(h.height, h.height, 0);
    return bitmap;
}
