// Writing a RawBitmap as a Radiance RGBE image: grey and RGB samples of 8 or
// 16 bits go through the decoding curve to linear values and RGBE bytes by
// way of tables of RGBE codes (hdr_curves), RGBf floats through the curve's
// code table, or, written as radiance, taken as they are and coded exactly;
// scanlines are run-length coded by planes, or flat below 8 and above 32767
// pixels. Big images are coded in bands of rows on several threads.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "codecsupport/rawbitmap_client.h"
#include "codecsupport/reference_paths.h"
#include "hdr/hdr_codec.h"
#include "hdr/hdr_curves.h"
#include "runtime/band_crew.h"

namespace {

void Fail(HDRExporterData* state, RBInteger code, const char* message) { SetCodecError(&state->error, code, message); }

bool IsFloatLayout(const RawBitmapData* b) { return b->ColorSpace > kColorSpaceRGB || b->IsFloatPixelMap; }

// One row of linear red, green, blue floats.
void RowToFloats(const RawBitmapData* b, RBInteger y, float* out) {
    const uint8_t* in = b->pixels + y * b->RowBytes;
    const size_t step = size_t(b->PixelBytes);
    const size_t width = size_t(b->Width);
    const bool gray = b->ColorSpace == kColorSpaceGray;
    const uint8_t* offsets = b->channelOffsets;  // red, green, blue (or grey) first
    if (IsFloatLayout(b)) {
        for (size_t x = 0; x < width; ++x, in += step, out += 3) {
            const float* p = reinterpret_cast<const float*>(in);
            for (int c = 0; c < 3; ++c) out[c] = DecodeDisplay(p[c]);
        }
    } else {
        // Samples through the decoding table of their depth; grey layouts
        // give their one sample (the first channel) as red, green and blue.
        const bool deep = b->Depth != 8;
        const float* table = deep ? ExportTable16() : ExportTable8();
        auto sample = [&](const uint8_t* p, uint8_t offset) {
            if (!deep) return table[p[offset]];
            uint16_t v;
            std::memcpy(&v, p + offset, 2);
            return table[v];
        };
        const uint8_t r = offsets[0], g = gray ? offsets[0] : offsets[1], bl = gray ? offsets[0] : offsets[2];
        for (size_t x = 0; x < width; ++x, in += step, out += 3) {
            out[0] = sample(in, r);
            out[1] = sample(in, g);
            out[2] = sample(in, bl);
        }
    }
}

// The largest value RGBE holds: mantissa 255, exponent byte 255.
const double kLargestRadiance = std::ldexp(255.0, 255 - 136);

// One row of RGBf values as they are: negative and undefined values as 0,
// values beyond what RGBE holds as the largest it does.
void RowAsRadiance(const RawBitmapData* b, RBInteger y, float* out) {
    const uint8_t* in = b->pixels + y * b->RowBytes;
    const size_t step = size_t(b->PixelBytes);
    for (RBInteger x = 0; x < b->Width; ++x, in += step, out += 3) {
        float p[3];
        std::memcpy(p, in, sizeof p);
        for (int c = 0; c < 3; ++c)
            out[c] = p[c] > 0 ? static_cast<float>(std::min<double>(p[c], kLargestRadiance)) : 0.0f;
    }
}

// Radiance to RGBE bytes, exactly wherever RGBE can: the shared exponent is
// the largest component's, and each mantissa its value scaled by a power of
// two, truncated, so a value read from RGBE is written back unchanged. The
// smallest exponent byte, 1, also takes values below its normal range.
void RadianceToRGBE(const float* rgb, uint8_t* rgbe) {
    const double v = std::max(rgb[0], std::max(rgb[1], rgb[2]));
    int e = 0;
    std::frexp(v, &e);  // v = f × 2^e, 0.5 <= f < 1
    const int exponent = std::max(e + 128, 1);
    const int shift = 136 - exponent;
    uint8_t m[3];
    for (int c = 0; c < 3; ++c) m[c] = static_cast<uint8_t>(std::ldexp(double(rgb[c]), shift));
    if (v <= 0 || (m[0] | m[1] | m[2]) == 0) {
        rgbe[0] = rgbe[1] = rgbe[2] = rgbe[3] = 0;
        return;
    }
    rgbe[0] = m[0];
    rgbe[1] = m[1];
    rgbe[2] = m[2];
    rgbe[3] = static_cast<uint8_t>(exponent);
}

// Linear floats to RGBE bytes.
void FloatToRGBE(const float* rgb, uint8_t* rgbe) {
    const float v = std::max(rgb[0], std::max(rgb[1], rgb[2]));
    if (v < 1e-32f) {
        rgbe[0] = rgbe[1] = rgbe[2] = rgbe[3] = 0;
        return;
    }
    int e = 0;
    const float m = std::frexp(v, &e);
    const float s = m * 256.0f / v;
    rgbe[0] = static_cast<uint8_t>(rgb[0] * s);
    rgbe[1] = static_cast<uint8_t>(rgb[1] * s);
    rgbe[2] = static_cast<uint8_t>(rgb[2] * s);
    rgbe[3] = static_cast<uint8_t>(e + 128);
}

// ---- whole rows into the four planes of RGBE bytes ----

// The straightforward way, every layout: decoded floats, then FloatToRGBE
// (or RadianceToRGBE) per pixel.
void ReferenceRowToPlanes(const RawBitmapData* b, RBInteger y, HDRExportValues values, float* floats,
                          uint8_t* const planes[4]) {
    const size_t width = size_t(b->Width);
    if (values == HDRExportValues::kRadiance)
        RowAsRadiance(b, y, floats);
    else
        RowToFloats(b, y, floats);
    for (size_t x = 0; x < width; ++x) {
        uint8_t rgbe[4];
        if (values == HDRExportValues::kRadiance)
            RadianceToRGBE(floats + x * 3, rgbe);
        else
            FloatToRGBE(floats + x * 3, rgbe);
        for (int c = 0; c < 4; ++c) planes[c][x] = rgbe[c];
    }
}

// Display values of 8 or 16-bit samples through the code tables.
template <typename Sample>
void CodedRowToPlanes(const RawBitmapData* b, RBInteger y, const uint16_t* codes, uint8_t* const planes[4]) {
    const uint8_t* in = b->pixels + y * b->RowBytes;
    const size_t step = size_t(b->PixelBytes);
    const bool gray = b->ColorSpace == kColorSpaceGray;
    const uint8_t* offsets = b->channelOffsets;
    const size_t r = offsets[0], g = gray ? offsets[0] : offsets[1], bl = gray ? offsets[0] : offsets[2];
    auto code = [&](const uint8_t* p, size_t offset) {
        Sample v;
        std::memcpy(&v, p + offset, sizeof v);
        return codes[v];
    };
    for (size_t x = 0, width = size_t(b->Width); x < width; ++x, in += step) {
        uint8_t rgbe[4];
        RGBEFromCodes(code(in, r), code(in, g), code(in, bl), rgbe);
        for (int c = 0; c < 4; ++c) planes[c][x] = rgbe[c];
    }
}

// Display values of RGBf samples: codes of the curve's power part through
// its table; a pixel whose three samples all lie below that part (its
// largest decoded value may then be too small for RGBE) the straightforward way.
void FloatRowToPlanes(const RawBitmapData* b, RBInteger y, uint8_t* const planes[4]) {
    const uint8_t* in = b->pixels + y * b->RowBytes;
    const size_t step = size_t(b->PixelBytes);
    const DisplayCodeBucket* buckets = DisplayCodeBuckets();
    for (size_t x = 0, width = size_t(b->Width); x < width; ++x, in += step) {
        float p[3];
        std::memcpy(p, in, sizeof p);
        uint8_t rgbe[4];
        if (p[0] >= kDisplayPowerFirst || p[1] >= kDisplayPowerFirst || p[2] >= kDisplayPowerFirst) {
            RGBEFromCodes(DisplayCodeOfSample(p[0], buckets), DisplayCodeOfSample(p[1], buckets),
                          DisplayCodeOfSample(p[2], buckets), rgbe);
        } else {
            const float decoded[3] = {DecodeDisplay(p[0]), DecodeDisplay(p[1]), DecodeDisplay(p[2])};
            FloatToRGBE(decoded, rgbe);
        }
        for (int c = 0; c < 4; ++c) planes[c][x] = rgbe[c];
    }
}

// How one row becomes planes, chosen once per export.
struct RowCoder {
    enum Kind { kReference, kCoded8, kCoded16, kFloat } kind;
    HDRExportValues values;
    const uint16_t* codes = nullptr;

    void operator()(const RawBitmapData* b, RBInteger y, float* floats, uint8_t* const planes[4]) const {
        switch (kind) {
            case kCoded8: return CodedRowToPlanes<uint8_t>(b, y, codes, planes);
            case kCoded16: return CodedRowToPlanes<uint16_t>(b, y, codes, planes);
            case kFloat: return FloatRowToPlanes(b, y, planes);
            case kReference: return ReferenceRowToPlanes(b, y, values, floats, planes);
        }
    }
};

RowCoder ChooseRowCoder(const RawBitmapData* b, HDRExportValues values) {
    if (gCodecReferencePaths || values == HDRExportValues::kRadiance) return {RowCoder::kReference, values};
    if (IsFloatLayout(b)) return {RowCoder::kFloat, values};
    if (b->Depth == 8) return {RowCoder::kCoded8, values, ExportCodes8()};
    return {RowCoder::kCoded16, values, ExportCodes16()};
}

// The most bytes a scanline takes: four planes of runs, each at most one
// count byte per 128 bytes more than the plane (or flat RGBE), plus its
// four-byte start.
size_t MostScanlineBytes(size_t width) { return 4 + 4 * (width + width / 128 + 1); }

// RGBE_WriteBytes_RLE's output found directly: its runs start at the
// first four equal bytes (the lengths it steps by are those of maximal
// runs, so it lands on the start of the first one of four or more); a
// stretch before it that is a single run of two or three bytes is coded as
// a run, anything else as literals of at most 128 bytes.
//
// The first four equal bytes from `at` on, or n: eight bytes at a time
// where the plane allows (little-endian words: byte k of a word is the k-th
// byte in memory), then one at a time.
size_t FirstFourEqual(const uint8_t* data, size_t n, size_t at) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    for (; at + 9 <= n; at += 6) {
        uint64_t here, next;
        std::memcpy(&here, data + at, 8);
        std::memcpy(&next, data + at + 1, 8);
        const uint64_t differ = here ^ next;  // byte k is 0 where bytes k and k + 1 are equal
        const uint64_t zero = ~(((differ & kLow7) + kLow7) | differ | kLow7);  // high bit of each 0 byte, exactly
        // Bytes k, k + 1 and k + 2 of `differ` 0: four equal bytes from at + k (k < 6).
        const uint64_t four = zero & (zero >> 8) & (zero >> 16) & 0x0000808080808080ull;
        if (four != 0) return at + size_t(__builtin_ctzll(four) / 8);
    }
#endif
    for (; at + 3 < n; ++at)
        if (data[at] == data[at + 1] && data[at] == data[at + 2] && data[at] == data[at + 3]) return at;
    return n;
}

uint8_t* CodePlaneRuns(const uint8_t* data, size_t n, uint8_t* out) {
    size_t cur = 0;
    while (cur < n) {
        size_t beg = FirstFourEqual(data, n, cur);
        if (beg + 3 >= n) beg = n;
        const size_t stretch = beg - cur;
        if ((stretch == 2 || stretch == 3) && data[cur] == data[cur + 1] && data[cur + stretch - 1] == data[cur]) {
            *out++ = uint8_t(128 + stretch);
            *out++ = data[cur];
            cur = beg;
        }
        while (cur < beg) {
            const size_t k = std::min<size_t>(beg - cur, 128);
            *out++ = uint8_t(k);
            std::memcpy(out, data + cur, k);
            out += k;
            cur += k;
        }
        if (beg < n) {
            size_t run = 4;
            while (beg + run < n && run < 127 && data[beg + run] == data[beg]) ++run;
            *out++ = uint8_t(128 + run);
            *out++ = data[beg];
            cur += run;
        }
    }
    return out;
}

// One scanline as written: run-length coded by planes, or flat (RGBE per
// pixel) below 8 and above 32767 pixels. Answers its length.
size_t CodeScanline(uint8_t* const planes[4], size_t width, uint8_t* out) {
    uint8_t* const start = out;
    if (width < 8 || width > 0x7FFF) {
        for (size_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) *out++ = planes[c][x];
        return size_t(out - start);
    }
    *out++ = 2;
    *out++ = 2;
    *out++ = uint8_t(width >> 8);
    *out++ = uint8_t(width & 0xFF);
    for (int c = 0; c < 4; ++c)
        out = gCodecReferencePaths ? RGBE_WriteBytes_RLE(planes[c], width, out) : CodePlaneRuns(planes[c], width, out);
    return size_t(out - start);
}

}  // namespace

uint8_t* RGBE_WriteBytes_RLE(const uint8_t* data, size_t n, uint8_t* out) {
    constexpr size_t kMinRun = 4;
    size_t cur = 0;
    while (cur < n) {
        size_t beg = cur, run = 0, oldRun = 0;
        while (run < kMinRun && beg < n) {
            beg += run;
            oldRun = run;
            run = 1;
            while (beg + run < n && run < 127 && data[beg + run] == data[beg]) ++run;
        }
        if (oldRun > 1 && oldRun == beg - cur) {
            *out++ = uint8_t(128 + oldRun);
            *out++ = data[cur];
            cur = beg;
        }
        while (cur < beg) {
            const size_t k = std::min<size_t>(beg - cur, 128);
            *out++ = uint8_t(k);
            std::memcpy(out, data + cur, k);
            out += k;
            cur += k;
        }
        if (run >= kMinRun) {
            *out++ = uint8_t(128 + run);
            *out++ = data[beg];
            cur += run;
        }
    }
    return out;
}

bool HDRExporter_Check(REALobject image, HDRExporterData* state, HDRExportValues values) {
    const RawBitmapData* b = GetRawBitmapData(image);
    if (b == nullptr || !b->IsValid) {
        Fail(state, kInvalidParameter, "The image has no pixels");
        return false;
    }
    if (values == HDRExportValues::kRadiance && b->ImageFormat != kFormat_RGBf) {
        Fail(state, kUnknownRawBitmapFormat, "Radiance is written from RGBf bitmaps only");
        return false;
    }
    if (b->ColorSpace == kColorSpaceCMYK) {
        Fail(state, kInvalidColorSpace, "Color space not supported");
        return false;
    }
    if (IsFloatLayout(b) && b->ImageFormat != kFormat_RGBf) {
        Fail(state, kUnknownRawBitmapFormat, "Unknown RawBitmap format");
        return false;
    }
    if (b->Width > INT32_MAX || b->Height > INT32_MAX) {
        Fail(state, kInvalidParameter, "The image is too large");
        return false;
    }
    return true;
}

bool HDRExporter_Write(REALobject image, ByteSink& sink, HDRExporterData* state, HDRExportValues values) {
    const RawBitmapData* b = GetRawBitmapData(image);
    char header[128];
    const int headerBytes = std::snprintf(header, sizeof header, "#?%s\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X %d\n",
                                          "RADIANCE", int(b->Height), int(b->Width));
    if (!sink.Write(header, size_t(headerBytes))) {
        Fail(state, kCouldNotWrite, "Write error");
        return false;
    }
    // Scanlines are coded a chunk of rows at a time, the rows of a chunk in
    // bands on several threads when the image is big, each into a slot of
    // its own (its four planes, its floats, its coded bytes); the calling
    // thread then writes them in order.
    const size_t width = size_t(b->Width), height = size_t(b->Height);
    const RowCoder coder = ChooseRowCoder(b, values);
    const bool floats = coder.kind == RowCoder::kReference;
    const size_t slotBytes = 4 * width + MostScanlineBytes(width);
    const int threads = CodecBandThreads(width * height);
    const size_t chunkRows = CodecChunkRows(height, width, threads);
    std::vector<float> slotFloats;  // floats of a slot, apart for alignment
    std::vector<uint8_t> slots;
    std::vector<size_t> coded;
    try {
        slots.resize(chunkRows * slotBytes);
        if (floats) slotFloats.resize(chunkRows * width * 3);
        coded.resize(chunkRows);
    } catch (const std::bad_alloc&) {
        Fail(state, kOutOfMemory, "Not enough memory for a scanline");
        return false;
    }
    BandCrew crew(threads);
    const size_t scanlineAt = 4 * width;
    for (size_t first = 0; first < height; first += chunkRows) {
        const size_t rows = std::min(chunkRows, height - first);
        crew.Run(rows, CodecLeastRows(width), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                uint8_t* slot = slots.data() + i * slotBytes;
                uint8_t* const planes[4] = {slot, slot + width, slot + 2 * width, slot + 3 * width};
                coder(b, RBInteger(first + i), floats ? slotFloats.data() + i * width * 3 : nullptr, planes);
                coded[i] = CodeScanline(planes, width, slot + scanlineAt);
            }
        });
        for (size_t i = 0; i < rows; ++i) {
            if (!sink.Write(slots.data() + i * slotBytes + scanlineAt, coded[i])) {
                Fail(state, kCouldNotWrite, "Write error");
                return false;
            }
        }
    }
    return true;
}
