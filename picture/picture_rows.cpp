/*
 * Converts pixel rows between bitmap layouts and four-byte blue, green, red, alpha picture pixels
 * with premultiplied colour. ChooseBitmapToPictureRow picks one stateless row routine from the
 * bitmap's channels, depth and float flag. WalkRows then calls that routine once per row,
 * advancing source and destination by their own row strides, and between rows reports progress and
 * checks the task's cancellation token. UnpremultiplyPictureRow goes the other way through a table
 * built at compile time. Each routine reads channel positions from the bitmap record on every
 * pixel.
 */
#include "picture/picture_rows.h"

#include <cstring>

#include "runtime/task_flags.h"

namespace {

// Reads a 16-bit sample in the machine's byte order from any byte address; memcpy makes no
// alignment demand on p.
uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Picture pixels are blue, green, red, alpha in memory.
inline void Store(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    out[0] = b;
    out[1] = g;
    out[2] = r;
    out[3] = a;
}

// Gray comes from the channel at redOffset only; each pixel advances the source by PixelBytes and
// the destination by four, and alpha is written opaque.
void GrayRow(const RawBitmapData* bm, const uint8_t* in, uint8_t* out, RBInteger width) {
    for (RBInteger x = 0; x < width; ++x, in += bm->PixelBytes, out += 4) {
        const uint8_t v = in[bm->redOffset];
        Store(out, v, v, v, 255);
    }
}

void Gray16Row(const RawBitmapData* bm, const uint8_t* in, uint8_t* out, RBInteger width) {
    for (RBInteger x = 0; x < width; ++x, in += bm->PixelBytes, out += 4) {
        // Narrow16 divides by 257 and truncates, so 65535 becomes 255 and 32896 becomes 128.
        const uint8_t v = Narrow16(Load16(in + bm->redOffset));
        Store(out, v, v, v, 255);
    }
}

void GrayAlphaRow(const RawBitmapData* bm, const uint8_t* in, uint8_t* out, RBInteger width) {
    for (RBInteger x = 0; x < width; ++x, in += bm->PixelBytes, out += 4) {
        const uint8_t a = in[bm->alphaOffset];
        // Colour is premultiplied by its own alpha: colour 200 at alpha 128 gives (200 × 128 +
        // 127) / 255 = 100.
        const uint8_t v = Premultiply(in[bm->redOffset], a);
        Store(out, v, v, v, a);
    }
}

void GrayAlpha16Row(const RawBitmapData* bm, const uint8_t* in, uint8_t* out, RBInteger width) {
    for (RBInteger x = 0; x < width; ++x, in += bm->PixelBytes, out += 4) {
        // Both samples are narrowed to 8 bits before premultiplying, so the product uses the same
        // arithmetic as the 8-bit rows.
        const uint8_t a = Narrow16(Load16(in + bm->alphaOffset));
        const uint8_t v = Premultiply(Narrow16(Load16(in + bm->redOffset)), a);
        Store(out, v, v, v, a);
    }
}

void RGBRow(const RawBitmapData* bm, const uint8_t* in, uint8_t* out, RBInteger width) {
    for (RBInteger x = 0; x < width; ++x, in += bm->PixelBytes, out += 4)
        Store(out, in[bm->redOffset], in[bm->greenOffset], in[bm->blueOffset], 255);
}

void RGB16Row(const RawBitmapData* bm, const uint8_t* in, uint8_t* out, RBInteger width) {
    for (RBInteger x = 0; x < width; ++x, in += bm->PixelBytes, out += 4)
        Store(out, Narrow16(Load16(in + bm->redOffset)), Narrow16(Load16(in + bm->greenOffset)),
              Narrow16(Load16(in + bm->blueOffset)), 255);
}

void RGBARow(const RawBitmapData* bm, const uint8_t* in, uint8_t* out, RBInteger width) {
    for (RBInteger x = 0; x < width; ++x, in += bm->PixelBytes, out += 4) {
        const uint8_t a = in[bm->alphaOffset];
        Store(out, Premultiply(in[bm->redOffset], a), Premultiply(in[bm->greenOffset], a),
              Premultiply(in[bm->blueOffset], a), a);
    }
}

void RGBA16Row(const RawBitmapData* bm, const uint8_t* in, uint8_t* out, RBInteger width) {
    for (RBInteger x = 0; x < width; ++x, in += bm->PixelBytes, out += 4) {
        const uint8_t a = Narrow16(Load16(in + bm->alphaOffset));
        Store(out, Premultiply(Narrow16(Load16(in + bm->redOffset)), a),
              Premultiply(Narrow16(Load16(in + bm->greenOffset)), a),
              Premultiply(Narrow16(Load16(in + bm->blueOffset)), a), a);
    }
}

// Float RGB through the bitmap's own row copier (its rounding and clamping),
// into a record that describes opaque picture pixels.
void FloatRGBRow(const RawBitmapData* bm, const uint8_t* in, uint8_t* out, RBInteger width) {
    // The bitmap's copier writes through this record's pixel size and offsets, so out receives
    // four-byte blue, green, red, alpha pixels.
    RawBitmapData picture = BGRAPixelRecord();
    constexpr RBInteger kChunk = RBInteger{1} << 30;  // the copier counts in 32 bits
    for (RBInteger done = 0; done < width; done += kChunk) {
        // The last chunk takes the rest: width 2^30 + 5 gives one call of 2^30 pixels, then one of
        // 5 starting 4 × done bytes into out and PixelBytes × done bytes into in.
        const RBInteger n = width - done < kChunk ? width - done : kChunk;
        bm->copyRowToRGBA(&picture, out + 4 * done, bm, in + bm->PixelBytes * done, static_cast<int32_t>(n));
    }
}

// The token set on the task now. The host's thread may replace it while this
// runs on the worker: the runtime publishes the record with release ordering
// and keeps every record it published alive until the run completes.
bool TokenCancelled(const TaskData* task) {
    if (task == nullptr) return false;
    // The acquire load pairs with the runtime's release store of the record, so a token read here
    // is whole; a null record means no token is set.
    const auto* token = static_cast<const CancellationTokenData*>(LoadAcquire(task->tokenRecord));
    return token != nullptr && LoadRelaxed(token->cancelled) != 0;
}

}  // namespace

PictureRowProc ChooseBitmapToPictureRow(const RawBitmapData* bitmap) {
    // CMYK is refused before channels are checked; depths other than 8 or 16 also give null,
    // except float RGB, which depends only on the bitmap having a row copier.
    if (IsCMYKFormat(bitmap->ImageFormat)) return nullptr;
    const bool wide = bitmap->Depth == 16;
    switch (bitmap->Channels) {
        case 1: return bitmap->Depth == 8 ? GrayRow : wide ? Gray16Row : nullptr;
        case 2: return bitmap->Depth == 8 ? GrayAlphaRow : wide ? GrayAlpha16Row : nullptr;
        case 3:
            if (bitmap->IsFloatPixelMap) return bitmap->copyRowToRGBA ? FloatRGBRow : nullptr;
            return bitmap->Depth == 8 ? RGBRow : wide ? RGB16Row : nullptr;
        case 4: return bitmap->Depth == 8 ? RGBARow : wide ? RGBA16Row : nullptr;
        default: return nullptr;
    }
}

namespace {

// Every result of Unpremultiply, by alpha then colour: one load instead of
// a division per channel.
struct UnpremultiplyTable {
    uint8_t byAlpha[256][256];
};

// Entry [a][c] is Unpremultiply(c, a); row 0 is all zeros, so a fully transparent pixel writes
// colour 0.
constexpr UnpremultiplyTable MakeUnpremultiplyTable() {
    UnpremultiplyTable table{};
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c) table.byAlpha[a][c] = Unpremultiply(c, a);
    return table;
}

constexpr UnpremultiplyTable kUnpremultiply = MakeUnpremultiplyTable();

}  // namespace

void UnpremultiplyPictureRow(const RawBitmapData* bm, const uint8_t* in, uint8_t* out, RBInteger width) {
    const uint8_t r = bm->redOffset, g = bm->greenOffset, b = bm->blueOffset, alpha = bm->alphaOffset;
    // Input is picture order (blue at 0, alpha at 3); output goes to the bitmap's own offsets,
    // stepping PixelBytes, and other bytes of each output pixel are left as they were.
    for (RBInteger x = 0; x < width; ++x, in += 4, out += bm->PixelBytes) {
        const uint8_t a = in[3];
        const uint8_t* row = kUnpremultiply.byAlpha[a];
        out[alpha] = a;
        out[r] = row[in[2]];
        out[g] = row[in[1]];
        out[b] = row[in[0]];
    }
}

RBInteger WalkRows(const PixelWalk& walk, const TaskData* task, void* progressObject, TaskProgressProc progress) {
    if (walk.row == nullptr) return 0;
    // About 256 progress reports per conversion, whatever its height.
    const RBInteger reportEvery = walk.height / 256 + 1;
    const uint8_t* in = walk.source;
    uint8_t* out = walk.destination;
    RBInteger y = 0;
    for (; y < walk.height; ++y, in += walk.sourceRowBytes, out += walk.destinationRowBytes) {
        if (progress != nullptr && y % reportEvery == 0) {
            RBBoolean cancel = 0;
            progress(progressObject, static_cast<uint64_t>(y), static_cast<uint64_t>(walk.height), 0, &cancel);
            if (cancel) break;
        }
        // Checked after the progress answer; either cancel breaks before row y is converted, so
        // rows from y on stay untouched.
        if (TokenCancelled(task)) break;
        walk.row(walk.bitmap, in, out, walk.width);
    }
    // The closing report of height of height comes only from a walk that finished every row; a
    // cancelled walk ends on its last periodic report.
    if (y == walk.height && progress != nullptr) {
        RBBoolean cancel = 0;
        progress(progressObject, static_cast<uint64_t>(y), static_cast<uint64_t>(walk.height), 0, &cancel);
    }
    // Rows converted: height when complete, fewer after a cancel, and 0 when no routine was
    // chosen.
    return y;
}
