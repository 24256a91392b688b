// Convert: a depth step (sample width) then a layout step (channel
// arrangement), both chosen once per call; pairs of 8-bit and 16-bit gray
// and RGB layouts take whole rows instead (convert_rows.*), with the same
// results.
#include <iterator>

#include "core/compositing/convert_rows.h"
#include "core/fast_path_switches.h"
#include "core/layouts/pixel_routines.h"
#include "core/raw_bitmap_class.h"
#include "core/raw_bitmap_methods.h"
#include "runtime/band_crew.h"

namespace {

// Depths are bits per sample, and 32 means float.
struct DepthStepEntry {
    uint8_t from, to;
    DepthStep step;
};

// Only the six ordered pairs of different depths are listed. Equal depths find no entry, so the
// layout step then reads the source pixel directly.
constexpr DepthStepEntry kDepthSteps[] = {
    {16, 8, PreMapper16To8},  {8, 16, PreMapper8To16},    {32, 8, PreMapper32fTo8},
    {8, 32, PreMapper8To32f}, {32, 16, PreMapper32fTo16}, {16, 32, PreMapper16To32f},
};

// When used as toChannels, this value matches a target with any channel count.
constexpr int kAnyChannels = 0;

// The depth matched is the target's, because the layout step reads samples that the depth step has
// already rescaled to the target width.
struct LayoutStepEntry {
    uint8_t depth;
    uint8_t fromSpace, fromChannels, toSpace, toChannels;
    LayoutStep step;
};

constexpr uint8_t G = kColorSpaceGray, C = kColorSpaceRGB, K = kColorSpaceCMYK;

// Pairs that are not listed get no layout step. That includes gray to gray, RGB to CMYK, and any
// float pair whose target is not RGB.
constexpr LayoutStepEntry kLayoutSteps[] = {
    {8, C, 3, C, 3, PixelConverterRGB8ToRGB8},
    {8, C, 3, C, 4, PixelConverterRGB8ToRGBA},
    {8, C, 4, C, 3, PixelConverterRGBA8ToRGB},
    {8, C, 4, C, 4, PixelConverterRGBA8ToRGBA8},
    {8, C, 3, G, 1, PixelConverterRGB8ToG8},
    {8, C, 3, G, 2, PixelConverterRGB8ToGA8},
    {8, C, 4, G, 1, PixelConverterRGBA8ToG8},
    {8, C, 4, G, 2, PixelConverterRGBA8ToGA8},
    {8, G, 1, C, 3, PixelConverterG8ToRGB8},
    {8, G, 2, C, 3, PixelConverterGA8ToRGB8},
    {8, G, 1, C, 4, PixelConverterG8ToRGBA8},
    {8, G, 2, C, 4, PixelConverterGA8ToRGBA8},
    {8, K, 4, K, 5, PixelConverterCMYK8ToCMYKA8},
    {8, K, 5, K, 4, PixelConverterCMYKA8ToCMYK8},
    {16, C, 3, C, 3, PixelConverterRGB16ToRGB16},
    {16, C, 3, C, 4, PixelConverterRGB16ToRGBA16},
    {16, C, 4, C, 3, PixelConverterRGBA16ToRGB16},
    {16, C, 4, C, 4, PixelConverterRGBA16ToRGBA16},
    {16, C, 3, G, 1, PixelConverterRGB16ToG16},
    {16, C, 3, G, 2, PixelConverterRGB16ToGA16},
    {16, C, 4, G, 1, PixelConverterRGBA16ToG16},
    {16, C, 4, G, 2, PixelConverterRGBA16ToGA16},
    {16, G, 1, C, 3, PixelConverterG16ToRGB16},
    {16, G, 2, C, 3, PixelConverterGA16ToRGB16},
    {16, G, 1, C, 4, PixelConverterG16ToRGBA16},
    {16, G, 2, C, 4, PixelConverterGA16ToRGBA16},
    {16, K, 4, K, 5, PixelConverterCMYK16ToCMYKA16},
    {16, K, 5, K, 4, PixelConverterCMYKA16ToCMYK16},
    {32, G, 1, C, kAnyChannels, PixelConverterGToRGBA32f},
    {32, G, 2, C, kAnyChannels, PixelConverterGAToRGBA32f},
    {32, C, 3, C, kAnyChannels, PixelConverterRGBToRGBA32f},
    {32, C, 4, C, kAnyChannels, PixelConverterRGBAToRGBA32f},
};

DepthStep ChooseDepthStep(const RawBitmapData* from, const RawBitmapData* to, uint8_t* scratchOffsets) {
    for (const DepthStepEntry& e : kDepthSteps) {
        if (e.from != from->Depth || e.to != to->Depth) continue;
        // Offsets rescaled from the source's sample width to the target's.
        for (RBInteger c = 0; c < from->Channels; ++c)
            scratchOffsets[c] = static_cast<uint8_t>(from->channelOffsets[c] * e.to / e.from);
        return e.step;
    }
    return nullptr;
}

LayoutStep ChooseLayoutStep(const RawBitmapData* from, const RawBitmapData* to) {
    for (const LayoutStepEntry& e : kLayoutSteps)
        if (e.depth == to->Depth && e.fromSpace == from->ColorSpace && e.fromChannels == from->Channels &&
            e.toSpace == to->ColorSpace && (e.toChannels == kAnyChannels || e.toChannels == to->Channels))
            return e.step;
    return nullptr;
}

}  // namespace

REALobject RawBitmap_Convert(REALobject self, RBInteger imageFormat) {
    const RawBitmapData* source = RawBitmapRecord(self);
    // The same format answers the bitmap itself after REALLockObject, not a copy.
    if (imageFormat == source->ImageFormat) {
        REALLockObject(self);
        return self;
    }
    // CMYK converts only to CMYK, and other spaces never to CMYK. Any pair that crosses answers
    // null before a bitmap is made.
    if (IsCMYKFormat(imageFormat) != (source->ColorSpace == kColorSpaceCMYK)) return nullptr;

    REALobject result = NewRawBitmap(source->Width, source->Height, imageFormat);
    if (result == nullptr) return nullptr;
    RawBitmapData* target = RawBitmapRecord(result);
    target->HorizontalResolution = source->HorizontalResolution;
    target->VerticalResolution = source->VerticalResolution;
    // A new bitmap is still answered here, with its resolutions set but its pixels left
    // unconverted.
    if (!source->IsValid || !target->IsValid) return result;

    uint8_t scratchOffsets[8] = {};
    const DepthStep depthStep = ChooseDepthStep(source, target, scratchOffsets);
    const LayoutStep layoutStep = ChooseLayoutStep(source, target);
    if (layoutStep == nullptr) return result;  // a pair without a layout step keeps the new bitmap as created

    // The rows of a big bitmap in bands on several threads.
    const size_t rows = size_t(source->Height), width = size_t(source->Width);
    // The whole-row routine takes precedence unless gReferencePathsOnly forces the pixel-by-pixel
    // steps. Rows are independent, so bands may run on separate threads.
    if (const ConvertRowProc row = gReferencePathsOnly ? nullptr : ChooseConvertRow(source, target)) {
        RunInBands(rows, width, [&](size_t first, size_t end) {
            for (RBInteger y = RBInteger(first); y < RBInteger(end); ++y)
                row(source->pixels + y * source->RowBytes, target->pixels + y * target->RowBytes, source->Width);
        });
        return result;
    }

    const int channels = static_cast<int>(source->Channels);
    auto convertRows = [&](size_t first, size_t end) {
        // Scratch is declared inside the lambda, so each band, and so each thread, has its own
        // pixel buffer.
        uint8_t scratch[20] = {};
        for (RBInteger y = RBInteger(first); y < RBInteger(end); ++y) {
            const uint8_t* in = source->pixels + y * source->RowBytes;
            uint8_t* out = target->pixels + y * target->RowBytes;
            for (RBInteger x = 0; x < source->Width; ++x, in += source->PixelBytes, out += target->PixelBytes) {
                // With a depth step, each pixel is first rescaled into scratch using the rescaled
                // offsets, and the layout step then reads scratch instead of the source.
                if (depthStep != nullptr) {
                    depthStep(in, source->channelOffsets, channels, scratch, scratchOffsets);
                    layoutStep(out, target->channelOffsets, scratch, scratchOffsets);
                } else {
                    layoutStep(out, target->channelOffsets, in, source->channelOffsets);
                }
            }
        }
    };
    if (gReferencePathsOnly)
        convertRows(0, rows);  // the reference stays on the calling thread
    else
        RunInBands(rows, width, convertRows);
    return result;
}
