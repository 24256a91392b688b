// Writing an 8-bit RawBitmap as a true-colour TGA image, top row first:
// 24 bits per pixel, or 32 when the bitmap has alpha; raw (type 2) or
// run-length encoded (type 10). Big images are assembled and coded in bands
// of rows on several threads.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "codecsupport/bgr_rows.h"
#include "codecsupport/interface_calls.h"
#include "codecsupport/rawbitmap_client.h"
#include "runtime/band_crew.h"
#include "tga/tga_codec.h"

namespace {

constexpr size_t kHeaderBytes = 18;
constexpr uint8_t kDescriptor = 0x28;  // top-left origin, 8 alpha bits (written for 24-bit images too)
constexpr RBInteger kLargestSide = 65535;

// Pixels of a size known when compiled compare as one 32-bit word; a
// three-byte pixel's word takes the byte after it too, masked off (the row
// has a byte to spare).
template <size_t PixelBytes>
bool SamePixel(const uint8_t* a, const uint8_t* b) {
    uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    if constexpr (PixelBytes == 4) return x == y;
    return ((x ^ y) & (std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u)) == 0;
}

template <size_t pixelBytes>
size_t RLEncodeRow(const uint8_t* row, size_t pixels, uint8_t* out) {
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
        } else if (SamePixel<pixelBytes>(current, current + pixelBytes)) {
            count = 2;
            while (count < left && count < 128 && SamePixel<pixelBytes>(current, current + count * pixelBytes)) ++count;
            *out++ = static_cast<uint8_t>(0x80 | (count - 1));
            std::memcpy(out, current, pixelBytes);
            out += pixelBytes;
        } else {
            // Up to the first pixel that equals its successor; the row's last
            // pixel is left for a packet of its own.
            size_t k = 1;
            while (k < left - 1 && !SamePixel<pixelBytes>(current + k * pixelBytes, current + (k + 1) * pixelBytes))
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

}  // namespace

size_t TGA_RLEncodeRow(const uint8_t* row, size_t pixels, size_t pixelBytes, uint8_t* out) {
    return pixelBytes == 4 ? RLEncodeRow<4>(row, pixels, out) : RLEncodeRow<3>(row, pixels, out);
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

    // Rows are assembled (and coded) a chunk at a time, the rows of a chunk
    // in bands on several threads when the image is big, each into a slot
    // of its own; the calling thread then writes them in order and reports
    // progress between them, so that what is written and reported, and
    // where a cancellation stops, are as with one thread.
    const size_t width = size_t(b->Width), height = size_t(b->Height);
    const size_t rowBytes = width * 4, packetBytes = rle ? width * 8 : 0, slotBytes = rowBytes + packetBytes;
    const int threads = CodecBandThreads(width * height);
    const size_t chunkRows = CodecChunkRows(height, width, threads);
    std::vector<uint8_t> slots;
    std::vector<size_t> lengths;
    try {
        slots.resize(chunkRows * slotBytes);
        lengths.resize(chunkRows);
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
    BandCrew crew(threads);
    for (size_t first = 0; first < height; first += chunkRows) {
        const size_t rows = std::min(chunkRows, height - first);
        crew.Run(rows, CodecLeastRows(width), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                uint8_t* row = slots.data() + i * slotBytes;
                assembleRow(b, b->pixels + RBInteger(first + i) * b->RowBytes, row, b->Width);
                lengths[i] = rle ? TGA_RLEncodeRow(row, width, pixelBytes, row + rowBytes) : width * pixelBytes;
            }
        });
        for (size_t i = 0; i < rows; ++i) {
            const uint8_t* slot = slots.data() + i * slotBytes;
            if (!sink.Write(rle ? slot + rowBytes : slot, lengths[i])) {
                state->LastError = kCouldNotWrite;
                return false;
            }
            const size_t y = first + i;
            if (y % 50 == 0 && progress.Report(uint64_t(y), uint64_t(b->Height), 0)) {
                state->LastError = kCanceled;
                return false;
            }
        }
    }
    progress.Report(uint64_t(b->Height), uint64_t(b->Height), 0);
    return true;
}
