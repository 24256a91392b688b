// picbridgecon: RawBitmapConverterConsole converts between RawBitmap and the
// console host's Picture, whose pixels (native type 10) are rows of blue,
// green, red and a 7-bit transparency, found through the image record's
// table of row pointers. Layouts without alpha are copied with the bitmap's
// own row copier into a record that describes those pixels.
#include <cstring>
#include <iterator>

#include "codecsupport/rawbitmap_client.h"
#include "glue/console_image.h"
#include "glue/plugin_glue.h"
#include "picture/picture_client.h"
#include "picture/picture_rows.h"

namespace {

// Console and web targets; PluginEntry narrows this on older hosts.
constexpr uint32_t kConsoleFlags = REALconsoleOnly | REALwebTarget;  // 0x108
// Compared with REALGetRBVersion(), so 2020.01 falls below it and 2020.02 does not.
constexpr double kVersionTargetFlags = 2020.02;
constexpr RBInteger kFormatRGB = 3;
constexpr RBInteger kFormatRGBA = 5;

// Resolved on the first PictureMask call and cleared in PluginEntry, so each load resolves it
// again.
REALproc EPictureMask = nullptr;

// Transparency of an 8-bit alpha, and back: 255 - 2T, with 127 (and anything
// above, which no valid picture holds) fully transparent.
inline uint8_t TransparencyOf(uint8_t alpha) { return static_cast<uint8_t>((255 - alpha) >> 1); }
// For example, alpha 200 gives (255 - 200) >> 1 = 27, and 27 gives back 255 - 54 = 201. The odd
// alphas lose their low bit on the round trip.
inline uint8_t AlphaOfTransparency(uint8_t t) {
    return t >= kConsoleTransparent ? 0 : static_cast<uint8_t>(255 - 2 * t);
}

// Copying through memcpy reads a 16-bit sample at any alignment, in native byte order.
uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Per-pixel conversion of the layouts with alpha: colour as it is (16-bit
// samples narrowed), alpha as a transparency.
template <bool Gray, bool Wide>
void AlphaRow(const RawBitmapData* bm, const uint8_t* in, uint8_t* out, RBInteger width) {
    // Each pixel writes four bytes (blue, green, red, transparency), while the input steps by the
    // bitmap's own PixelBytes.
    for (RBInteger x = 0; x < width; ++x, in += bm->PixelBytes, out += 4) {
        // With Wide, the two bytes at the offset pass through Narrow16 to give one byte.
        auto sample = [&](uint8_t offset) { return Wide ? Narrow16(Load16(in + offset)) : in[offset]; };
        // In gray layouts the single sample at redOffset fills all three colour bytes.
        const uint8_t r = sample(bm->redOffset);
        out[0] = Gray ? r : sample(bm->blueOffset);
        out[1] = Gray ? r : sample(bm->greenOffset);
        out[2] = r;
        out[3] = TransparencyOf(sample(bm->alphaOffset));
    }
}

// Two channels with alpha means gray plus alpha. Depth 16 selects the wide variant, and any other
// depth the 8-bit one.
PictureRowProc ChooseAlphaRow(const RawBitmapData* bm) {
    const bool wide = bm->Depth == 16;
    if (bm->Channels == 2) return wide ? AlphaRow<true, true> : AlphaRow<true, false>;
    return wide ? AlphaRow<false, true> : AlphaRow<false, false>;
}

REALobject RawBitmapConverterConsole_ToPicture(REALobject image) {
    if (image == nullptr) return nullptr;
    RawBitmapData* bitmap = GetRawBitmapData(image);
    if (bitmap == nullptr || !bitmap->IsValid || bitmap->pixels == nullptr || IsCMYKFormat(bitmap->ImageFormat))
        return nullptr;
    // The per-pixel path takes only 8- or 16-bit integer samples in two or four channels with
    // alpha. Every other layout needs the bitmap's row copier, or no picture is made.
    const bool perPixel = (bitmap->Channels == 2 || bitmap->Channels == 4) && bitmap->HasAlphaChannel &&
                          !bitmap->IsFloatPixelMap && (bitmap->Depth == 8 || bitmap->Depth == 16);
    if (!perPixel && bitmap->copyRowToRGB == nullptr) return nullptr;
    // The alpha constructor serves the per-pixel path; the copier path gets a plain 32-bit
    // picture.
    REALobject picture = perPixel ? CreatePictureWithAlpha(bitmap->Width, bitmap->Height)
                                  : CreatePlainPicture(bitmap->Width, bitmap->Height, 32);
    if (picture == nullptr) return nullptr;
    PictureLock lock;
    // Only a record of the console image type is used; any other native type leaves record null
    // and the conversion fails.
    const auto* record = lock.LockNative(picture) && lock.Description().pictureType == kREALPictureTypeConsoleImage
                             ? static_cast<const ConsoleImageRecord*>(lock.Description().pictureData)
                             : nullptr;
    // Failure releases the description lock before the picture's one reference.
    if (record == nullptr || record->width != bitmap->Width || record->height != bitmap->Height) {
        lock.Unlock();
        REALUnlockObject(picture);
        return nullptr;
    }
    const uint8_t* in = bitmap->pixels;
    if (perPixel) {
        PictureRowProc row = ChooseAlphaRow(bitmap);
        for (RBInteger y = 0; y < bitmap->Height; ++y, in += bitmap->RowBytes)
            row(bitmap, in, record->rows[y], bitmap->Width);
    } else {
        // Describes the blue-green-red-alpha layout of the picture rows, so the copier knows how
        // to write them.
        RawBitmapData destination = BGRAPixelRecord();
        // Each call fills the picture row record->rows[y], with the width narrowed to the copier's
        // 32-bit count.
        for (RBInteger y = 0; y < bitmap->Height; ++y, in += bitmap->RowBytes)
            bitmap->copyRowToRGB(&destination, record->rows[y], bitmap, in, static_cast<int32_t>(bitmap->Width));
    }
    // The description lock is released before the resolutions are set through property access.
    lock.Unlock();
    WritePictureResolutions(picture, bitmap->HorizontalResolution, bitmap->VerticalResolution);
    return picture;
}

// The picture's mask, made or not: "Mask(Create as Boolean) as Picture".
REALobject PictureMask(REALobject picture, bool create) {
    // The routine is resolved from the first picture seen, and later calls reuse it for every
    // picture.
    if (EPictureMask == nullptr) EPictureMask = REALLoadObjectMethod(picture, "Mask(Create as Boolean) as Picture");
    if (EPictureMask == nullptr) return nullptr;
    return reinterpret_cast<REALobject (*)(REALobject, RBBoolean)>(EPictureMask)(picture, create);
}

enum class Mode { kAlpha, kMask, kPlain };

// Returns null for pictures holding several images, which no bridge converts.
REALobject RawBitmapConverterConsole_FromPicture(REALobject image) {
    if (image == nullptr || HasSeveralImages(image)) return nullptr;
    // These are the fallbacks when a resolution cannot be read.
    RBInteger horizontal = 72;
    RBInteger vertical = 72;
    ReadPictureResolutions(image, &horizontal, &vertical);
    RBBoolean hasAlpha = 0;
    REALobject mask = nullptr;
    Mode mode = Mode::kAlpha;
    // Alpha mode needs the property both readable and true. Otherwise the existing mask is fetched
    // without creating one, and a picture with no mask becomes plain RGB.
    if (!REALGetPropValueBoolean(image, "HasAlphaChannel", &hasAlpha) || !hasAlpha) {
        mask = PictureMask(image, false);
        mode = mask != nullptr ? Mode::kMask : Mode::kPlain;
    }
    PictureLock lock;
    PictureLock maskLock;
    const ConsoleImageRecord* record = nullptr;
    const ConsoleImageRecord* maskRecord = nullptr;
    if (lock.LockNative(image) && lock.Description().pictureType == kREALPictureTypeConsoleImage)
        record = static_cast<const ConsoleImageRecord*>(lock.Description().pictureData);
    // The mask is locked only in mask mode, so maskRecord stays null otherwise.
    if (mode == Mode::kMask && maskLock.LockNative(mask) &&
        maskLock.Description().pictureType == kREALPictureTypeConsoleImage)
        maskRecord = static_cast<const ConsoleImageRecord*>(maskLock.Description().pictureData);
    // A mask that is missing, unreadable or of a different size drops the whole conversion, and
    // the method returns null.
    if (mode == Mode::kMask && (maskRecord == nullptr || record == nullptr || maskRecord->width != record->width ||
                                maskRecord->height != record->height))
        record = nullptr;
    REALobject bitmap = nullptr;
    if (record != nullptr) {
        const RBInteger width = record->width;
        const RBInteger height = record->height;
        // Plain mode makes 3-byte RGB pixels; the alpha and mask modes make 4-byte RGBA.
        bitmap = mode == Mode::kPlain ? CreateRawBitmapRaising(width, height, 3 * width, kFormatRGB)
                                      : CreateRawBitmapRaising(width, height, 4 * width, kFormatRGBA);
        RawBitmapData* bm = bitmap ? GetRawBitmapData(bitmap) : nullptr;
        if (bm != nullptr && bm->pixels != nullptr) {
            uint8_t* out = bm->pixels;
            for (RBInteger y = 0; y < height; ++y, out += bm->RowBytes) {
                const uint8_t* in = record->rows[y];
                const uint8_t* shade = maskRecord ? maskRecord->rows[y] : nullptr;
                uint8_t* o = out;
                // Picture pixels are always 4 bytes: blue, green, red, transparency.
                for (RBInteger x = 0; x < width; ++x, in += 4, o += bm->PixelBytes) {
                    o[bm->redOffset] = in[2];
                    o[bm->greenOffset] = in[1];
                    o[bm->blueOffset] = in[0];
                    // A mask shows the picture where it is black and hides it where white.
                    if (mode == Mode::kAlpha) o[bm->alphaOffset] = AlphaOfTransparency(in[3]);
                    // The mask's red byte sets the alpha, so black (0) gives 255, fully shown, and
                    // white (255) gives 0.
                    if (mode == Mode::kMask) o[bm->alphaOffset] = static_cast<uint8_t>(255 - shade[4 * x + 2]);
                }
            }
            bm->HorizontalResolution = horizontal;
            bm->VerticalResolution = vertical;
        } else if (bitmap != nullptr) {
            // A bitmap made without pixels is released, and null is returned.
            REALUnlockObject(bitmap);
            bitmap = nullptr;
        }
    }
    // The locks go before the mask's reference, which this method holds from PictureMask.
    maskLock.Unlock();
    lock.Unlock();
    if (mask != nullptr) REALUnlockObject(mask);
    return bitmap;
}

// The class keeps no per-instance state; only its shared methods do work.
void RawBitmapConverterConsole_Initialize(REALobject) {}
void RawBitmapConverterConsole_Destroy(REALobject) {}

REALmethodDefinition gSharedMethods[] = {
    {AsProc(RawBitmapConverterConsole_ToPicture), nullptr, "ToPicture(image as RawBitmap) as Picture", kConsoleFlags},
    {AsProc(RawBitmapConverterConsole_FromPicture), nullptr, "FromPicture(image as Picture) as RawBitmap",
     kConsoleFlags},
};

REALclassDefinition RawBitmapConverterConsoleClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "RawBitmapConverterConsole",
    .dataSize = 1,
    .initializer = RawBitmapConverterConsole_Initialize,
    .destructor = RawBitmapConverterConsole_Destroy,
    .sharedMethods = gSharedMethods,
    .sharedMethodCount = std::size(gSharedMethods),
    .flags = kConsoleFlags,
};

}  // namespace

void PluginEntry() {
    // The caches are cleared so this load resolves the class and its routines afresh.
    ResetPictureCaches();
    EPictureMask = nullptr;
    // Hosts before 2020.02 know no target bits: console-only is all they get.
    const uint32_t flags = REALGetRBVersion() < kVersionTargetFlags ? uint32_t{REALconsoleOnly} : kConsoleFlags;
    RawBitmapConverterConsoleClass.flags = flags;
    // The class and each of its methods get the same flags.
    for (REALmethodDefinition& method : gSharedMethods) method.flags = flags;
    InitializeRawBitmapSupport();
    // The bitmap support is initialized before the class that uses it is registered.
    REALRegisterClass(&RawBitmapConverterConsoleClass);
}
