// Writing a RawBitmap as an uncompressed bottom-up BMP with a 40-byte
// information header: 24 bits per pixel, or 32 with an alpha channel. Big
// images are made in bands of rows on several threads.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "bmp/bmp_codec.h"
#include "codecsupport/bgr_rows.h"
#include "codecsupport/rawbitmap_client.h"
#include "runtime/band_crew.h"

namespace {

constexpr uint32_t kHeaderBytes = 54;

void Fail(BMPCodecData* state, RBInteger code, const char* message) { SetCodecError(&state->error, code, message); }

void PutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}

// 0 for 72 pixels per inch, else resolution / 2.54 * 100, truncated.
uint32_t PixelsPerMetre(RBInteger resolution) {
    if (resolution == 72) return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(resolution / 2.54 * 100));
}

// An 8-bit RGB or RGBA copy of a 16-bit or float bitmap through its row
// copiers, or null (error set) when there is none.
REALobject EightBitCopy(const RawBitmapData* source, BMPCodecData* state) {
    const bool alpha = source->HasAlphaChannel && source->copyRowToRGBA != nullptr;
    CopyPixelRowProc copier = alpha ? source->copyRowToRGBA : source->copyRowToRGB;
    if (copier == nullptr) {
        Fail(state, kCouldNotConvertRawBitmapFormat,
             "Could not convert RawBitmap format to suitable destination format");
        return nullptr;
    }
    CreateFailure failure;
    REALobject copy = CreateRawBitmap(source->Width, source->Height, 0, alpha ? kFormat_RGBA : kFormat_RGB, &failure);
    if (copy == nullptr) {
        Fail(state, kOutOfMemory, "Not enough memory for an 8-bit copy of the bitmap");
        return nullptr;
    }
    RawBitmapData* target = GetRawBitmapData(copy);
    for (RBInteger y = 0; y < source->Height; ++y)
        copier(target, target->pixels + y * target->RowBytes, source, source->pixels + y * source->RowBytes,
               static_cast<int32_t>(source->Width));
    return copy;
}

}  // namespace

bool BMPExporter_PreChecks(REALobject image, BMPCodecData* state) {
    const RawBitmapData* b = GetRawBitmapData(image);
    if (b == nullptr || !b->IsValid) {
        Fail(state, kInvalidParameter, "The image has no pixels");
        return false;
    }
    if (b->ColorSpace == kColorSpaceCMYK) {
        Fail(state, kInvalidColorSpace, "Color space not supported");
        return false;
    }
    // Both sides below 2^31: the byte count fits 64 bits.
    if (b->Width > INT32_MAX || b->Height > INT32_MAX ||
        uint64_t(b->Width) * uint64_t(b->Height) * (b->HasAlphaChannel ? 4u : 3u) >= 4294967242u) {
        Fail(state, kTooLarge, "File format does not support files larger than 2GB");
        return false;
    }
    return true;
}

bool BMPExporter_Write(REALobject image, ByteSink& sink, BMPCodecData* state) {
    const RawBitmapData* source = GetRawBitmapData(image);
    REALobject copy = nullptr;
    if (source->Depth != 8) {
        copy = EightBitCopy(source, state);
        if (copy == nullptr) return false;
    }
    const RawBitmapData* out = copy ? GetRawBitmapData(copy) : source;
    const bool alpha = out->HasAlphaChannel;
    const uint32_t pixelBytes = alpha ? 4 : 3;
    const uint32_t rowBytes = (uint32_t(out->Width) * pixelBytes + 3) / 4 * 4;
    const uint32_t imageBytes = rowBytes * uint32_t(out->Height);

    uint8_t header[kHeaderBytes] = {};
    header[0] = 'B';
    header[1] = 'M';
    PutU32(header + 2, kHeaderBytes + imageBytes);
    PutU32(header + 10, kHeaderBytes);
    PutU32(header + 14, 40);
    PutU32(header + 18, uint32_t(out->Width));
    PutU32(header + 22, uint32_t(out->Height));
    PutU16(header + 26, 1);
    PutU16(header + 28, alpha ? 32 : 24);
    PutU32(header + 34, imageBytes);
    // The resolutions are the source's, also when the pixels come from a copy.
    PutU32(header + 38, PixelsPerMetre(source->HorizontalResolution));
    PutU32(header + 42, PixelsPerMetre(source->VerticalResolution));

    bool ok = sink.Write(header, sizeof header);
    // Rows, bottom row first, are made a chunk at a time, the rows of a
    // chunk in bands on several threads when the image is big, each into a
    // slot of its own; the calling thread then writes them in order and
    // reports progress between them, as with one thread.
    const size_t rowCount = size_t(out->Height);
    const int threads = CodecBandThreads(size_t(out->Width) * rowCount);
    const size_t chunkRows = CodecChunkRows(rowCount, size_t(out->Width), threads);
    std::vector<uint8_t> slots;
    if (ok) {
        try {
            slots.resize(chunkRows * rowBytes);
        } catch (const std::bad_alloc&) {
            if (copy) REALUnlockObject(copy);
            Fail(state, kOutOfMemory, "Not enough memory for a row");
            return false;
        }
    }
    const BgrRowProc convertRow = ChooseBitmapToBgrRow(out, alpha);
    ProgressReporter progress(state->ProgressHandler, &state->Aborted);
    bool aborted = false;
    // Rows are padded with zeros to a multiple of four bytes.
    const size_t written = size_t(out->Width) * pixelBytes;
    BandCrew crew(threads);
    // m counts rows from the top, down to 1: the file's first row is the bitmap's last.
    for (RBInteger first = out->Height; ok && !aborted && first >= 1; first -= RBInteger(chunkRows)) {
        const size_t rows = std::min(chunkRows, size_t(first));
        crew.Run(rows, CodecLeastRows(size_t(out->Width)), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                uint8_t* row = slots.data() + i * rowBytes;
                convertRow(out, out->pixels + (first - 1 - RBInteger(i)) * out->RowBytes, row, out->Width);
                std::memset(row + written, 0, rowBytes - written);
            }
        });
        for (size_t i = 0; ok && i < rows; ++i) {
            const RBInteger m = first - RBInteger(i);
            ok = sink.Write(slots.data() + i * rowBytes, rowBytes);
            if (ok && m % kProgressRows == 1 && progress.Report(uint64_t(out->Height - m), uint64_t(out->Height), 0)) {
                aborted = true;
                break;
            }
        }
    }
    const RBInteger height = out->Height;
    if (copy) REALUnlockObject(copy);
    if (!ok) {
        Fail(state, kCouldNotWrite, "Could not write");
        return false;
    }
    if (!aborted) progress.Report(uint64_t(height), uint64_t(height), 100);
    return true;
}
