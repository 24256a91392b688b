// Writing an 8-bit RawBitmap as a true-colour TGA image, top row first:
// 24 bits per pixel, or 32 when the bitmap has alpha; raw (type 2) or
// run-length encoded (type 10).
#include <cstring>
#include <new>
#include <vector>

#include "codecsupport/bgr_rows.h"
#include "codecsupport/interface_calls.h"
#include "codecsupport/rawbitmap_client.h"
#include "tga/tga_codec.h"

namespace {

constexpr size_t kHeaderBytes = 18;
constexpr uint8_t kDescriptor = 0x28;  // top-left origin, 8 alpha bits (written for 24-bit images too)
constexpr RBInteger kLargestSide = 65535;

bool SamePixel(const uint8_t* a, const uint8_t* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

}  // namespace

size_t TGA_RLEncodeRow(const uint8_t* row, size_t pixels, size_t pixelBytes, uint8_t* out) {
    const uint8_t* const start = out;
    size_t i = 0;
    while (i < pixels) {
        const uint8_t* current = row + i * pixelBytes;
        const size_t left = pixels - i;
        size_t count;
        if (left == 1) {
            *out++ = 0;
            std::memcpy(out, current, pixelBytes);
            out += pixelBytes;
            count = 1;
        } else if (SamePixel(current, current + pixelBytes, pixelBytes)) {
            count = 2;
            while (count < left && count < 128 && SamePixel(current, current + count * pixelBytes, pixelBytes)) ++count;
            *out++ = static_cast<uint8_t>(0x80 | (count - 1));
            std::memcpy(out, current, pixelBytes);
            out += pixelBytes;
        } else {
            // Up to the first pixel that equals its successor; the row's last
            // pixel is left for a packet of its own.
            size_t k = 1;
            while (k < left - 1 && !SamePixel(current + k * pixelBytes, current + (k + 1) * pixelBytes, pixelBytes))
                ++k;
            count = k < 128 ? k : 128;
            *out++ = static_cast<uint8_t>(count - 1);
            std::memcpy(out, current, count * pixelBytes);
            out += count * pixelBytes;
        }
        i += count;
    }
    return static_cast<size_t>(out - start);
}

TGAExportCheck TGAExporter_Check(REALobject image, RawTGAExporterData* state) {
    const RawBitmapData* b = GetRawBitmapData(image);
    if (b == nullptr || !b->IsValid) {
        state->LastError = kInvalidParameter;
        return TGAExportCheck::kRefused;
    }
    if (b->Depth > 8) {
        state->LastError = kInvalidDepth;
        return TGAExportCheck::kRefused;
    }
    if (IsCMYKFormat(b->ImageFormat)) {
        state->LastError = kInvalidColorSpace;
        return TGAExportCheck::kRefused;
    }
    // The header holds 16-bit sizes: a larger bitmap cannot be described.
    if (b->Width > kLargestSide || b->Height > kLargestSide) {
        state->LastError = kInvalidParameter;
        return TGAExportCheck::kRefused;
    }
    return b->Width == 0 || b->Height == 0 ? TGAExportCheck::kNothingToWrite : TGAExportCheck::kWrite;
}

bool TGAExporter_CompressTGAImage(REALobject image, ByteSink& sink, RawTGAExporterData* state) {
    const RawBitmapData* b = GetRawBitmapData(image);
    const bool alpha = b->HasAlphaChannel != 0;
    const size_t pixelBytes = alpha ? 4 : 3;
    const bool rle = state->RLECompressed != 0;

    uint8_t header[kHeaderBytes] = {};
    header[2] = rle ? 10 : 2;
    header[12] = static_cast<uint8_t>(b->Width);
    header[13] = static_cast<uint8_t>(b->Width >> 8);
    header[14] = static_cast<uint8_t>(b->Height);
    header[15] = static_cast<uint8_t>(b->Height >> 8);
    header[16] = alpha ? 32 : 24;
    header[17] = kDescriptor;

    std::vector<uint8_t> row, packets;
    try {
        row.resize(size_t(b->Width) * 4);
        if (rle) packets.resize(size_t(b->Width) * 8);
    } catch (const std::bad_alloc&) {
        state->LastError = kOutOfMemory;
        return false;
    }
    if (!sink.Write(header, sizeof header)) {
        state->LastError = kCouldNotWrite;
        return false;
    }
    const BgrRowProc assembleRow = ChooseBitmapToBgrRow(b, alpha);
    ProgressHandlerV2 progress(state->ProgressHandler);
    for (RBInteger y = 0; y < b->Height; ++y) {
        assembleRow(b, b->pixels + y * b->RowBytes, row.data(), b->Width);
        const bool written =
            rle ? sink.Write(packets.data(), TGA_RLEncodeRow(row.data(), size_t(b->Width), pixelBytes, packets.data()))
                : sink.Write(row.data(), size_t(b->Width) * pixelBytes);
        if (!written) {
            state->LastError = kCouldNotWrite;
            return false;
        }
        if (y % 50 == 0 && progress.Report(uint64_t(y), uint64_t(b->Height), 0)) {
            state->LastError = kCanceled;
            return false;
        }
    }
    progress.Report(uint64_t(b->Height), uint64_t(b->Height), 0);
    return true;
}
