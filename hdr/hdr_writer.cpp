// Writing a RawBitmap as a Radiance RGBE image: grey and RGB samples of 8 or
// 16 bits are decoded to linear values through the tables of hdr_curves,
// RGBf floats through the curve itself, or, written as radiance, taken as
// they are and coded exactly; scanlines are run-length coded by
// planes, or flat below 8 and above 32767 pixels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "codecsupport/rawbitmap_client.h"
#include "hdr/hdr_codec.h"
#include "hdr/hdr_curves.h"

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

}  // namespace

void RGBE_WriteBytes_RLE(const uint8_t* data, size_t n, std::string& out) {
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
            out += static_cast<char>(128 + oldRun);
            out += static_cast<char>(data[cur]);
            cur = beg;
        }
        while (cur < beg) {
            const size_t k = std::min<size_t>(beg - cur, 128);
            out += static_cast<char>(k);
            out.append(reinterpret_cast<const char*>(data + cur), k);
            cur += k;
        }
        if (run >= kMinRun) {
            out += static_cast<char>(128 + run);
            out += static_cast<char>(data[beg]);
            cur += run;
        }
    }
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
    const size_t width = size_t(b->Width);
    std::vector<float> row;
    std::vector<uint8_t> rgbe, plane;
    std::string coded;
    try {
        row.resize(width * 3);
        rgbe.resize(width * 4);
        plane.resize(width);
        coded.reserve(width * 5 + 16);
    } catch (const std::bad_alloc&) {
        Fail(state, kOutOfMemory, "Not enough memory for a scanline");
        return false;
    }
    const bool flat = width < 8 || width > 0x7FFF;
    for (RBInteger y = 0; y < b->Height; ++y) {
        if (values == HDRExportValues::kRadiance) {
            RowAsRadiance(b, y, row.data());
            for (size_t x = 0; x < width; ++x) RadianceToRGBE(&row[x * 3], &rgbe[x * 4]);
        } else {
            RowToFloats(b, y, row.data());
            for (size_t x = 0; x < width; ++x) FloatToRGBE(&row[x * 3], &rgbe[x * 4]);
        }
        bool written;
        if (flat) {
            written = sink.Write(rgbe.data(), rgbe.size());
        } else {
            coded.clear();
            coded += '\2';
            coded += '\2';
            coded += static_cast<char>(width >> 8);
            coded += static_cast<char>(width & 0xFF);
            for (size_t c = 0; c < 4; ++c) {
                for (size_t x = 0; x < width; ++x) plane[x] = rgbe[x * 4 + c];
                RGBE_WriteBytes_RLE(plane.data(), width, coded);
            }
            written = sink.Write(coded.data(), coded.size());
        }
        if (!written) {
            Fail(state, kCouldNotWrite, "Write error");
            return false;
        }
    }
    return true;
}
