// RawBitmapMask construction and properties: rectangles, bitmaps, fades and
// polygons. Unusable arguments give the rectangle that covers everything.
#include <cstdint>
#include <iterator>

#include "core/fills/raw_bitmap_mask.h"
#include "core/pixelcore_host.h"
#include "core/raw_bitmap_class.h"

namespace {

constexpr uint32_t kSafe = REALconsoleSafe;

// Sets the rectangle from 0 to 4294967295 on both axes, the largest UInt32 coordinate, so every
// position a caller can pass lies inside; constructors fall back to it when their argument is
// unusable.
void CoverEverything(RawBitmapMaskData* m) {
    m->left = m->top = 0;
    m->right = m->bottom = 4294967295;
    m->tests = &RectOperations;
}

// Value-initializes the whole record, so pointers, flags, bounds and fade values are zero or null
// until a constructor or NewFadingMask fills them.
void RawBitmapMask_Initialize(REALobject self) { *RawBitmapMaskRecord(self) = RawBitmapMaskData{}; }

void RawBitmapMask_Destroy(REALobject self) {
    RawBitmapMaskData* m = RawBitmapMaskRecord(self);
    // These releases pair with the KeepObject calls in MakeBitmapMask and the polygon constructor;
    // maskBitmap points into the released bitmap's record, so it is cleared along with it.
    ReleaseObject(m->maskBitmapObject);
    ReleaseObject(m->polygonProvider);
    m->maskBitmapObject = m->polygonProvider = nullptr;
    m->maskBitmap = nullptr;
}

// Bounds of x .. x + width - 1 without wrap-around: a width or height of 0 selects nothing.
void RawBitmapMask_ConstructorRect(REALobject self, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    RawBitmapMaskData* m = RawBitmapMaskRecord(self);
    m->left = x;
    m->top = y;
    // Widening to RBInteger before adding keeps the sum out of 32-bit arithmetic; x 10 with width
    // 5 gives right 14.
    m->right = RBInteger{x} + width - 1;
    m->bottom = RBInteger{y} + height - 1;
    m->tests = &RectOperations;
}

void RawBitmapMask_ConstructorRectTone(REALobject self, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                       uint8_t tone) {
    RawBitmapMask_ConstructorRect(self, x, y, width, height);
    RawBitmapMaskData* m = RawBitmapMaskRecord(self);
    m->tone = tone;
    // Scales the 0..255 tone to the 0..65535 range of the 16-bit tests, truncating; 0 stays 0 and
    // 255 becomes 65535.
    m->tone16 = static_cast<uint16_t>(tone / 255.0f * 65535.0f);
}

void RawBitmapMask_ConstructorBitmap(REALobject self, REALobject bitmap) { MakeBitmapMask(self, bitmap); }

void RawBitmapMask_ConstructorBitmapInverted(REALobject self, REALobject bitmap, RBBoolean inverted) {
    MakeBitmapMask(self, bitmap);
    RawBitmapMaskData* m = RawBitmapMaskRecord(self);
    m->inverted = inverted;
    // A null bitmap leaves the cover-everything rectangle from MakeBitmapMask, so the inverted
    // table is chosen only when a bitmap was taken.
    if (bitmap != nullptr && inverted) m->tests = MaskTestsForm(m->tests, true);
}

void RawBitmapMask_ConstructorBitmapChannel(REALobject self, REALobject bitmap, RBBoolean inverted,
                                            uint8_t activeChannel) {
    RawBitmapMask_ConstructorBitmapInverted(self, bitmap, inverted);
    RawBitmapMaskData* m = RawBitmapMaskRecord(self);
    // The chosen channel replaces the default offset only when it names an existing channel: on a
    // four-channel bitmap 3 is taken, while 4 keeps the offset MakeBitmapMask picked.
    if (bitmap != nullptr && activeChannel < m->maskBitmap->Channels) m->activeOffset = activeChannel;
}

void RawBitmapMask_ConstructorPolygon(REALobject self, REALobject provider) {
    RawBitmapMaskData* m = RawBitmapMaskRecord(self);
    if (provider != nullptr) {
        // The class reference is looked up on first use and cached; a failed lookup is tried again
        // on the next call.
        if (gPolygonFRef == nullptr) gPolygonFRef = REALGetClassRef("PolygonF");
        if (gPolygonFRef != nullptr && REALObjectIsA(provider, gPolygonFRef)) {
            // The provider's record holds at 32 a pointer to a record holding the routine at 384.
            auto* record = static_cast<uint8_t*>(REALGetPluginData(provider, gPolygonFRef));
            // A null record or shape pointer ends the chain, and the provider is then handled like
            // any unusable argument.
            auto* shape = record ? *reinterpret_cast<uint8_t**>(record + 32) : nullptr;
            auto test = shape ? *reinterpret_cast<PolygonTest*>(shape + 384) : nullptr;
            if (test != nullptr) {
                // Held so its routine stays callable for the mask's life; Destroy releases it.
                KeepObject(provider);
                m->polygonProvider = provider;
                m->polygonTest = test;
                m->tests = &PolygonOperations;
                return;
            }
        }
    }
    // Reached for a null provider, an object that is not a PolygonF, or a provider without a
    // routine.
    CoverEverything(m);
}

void RawBitmapMask_ConstructorPolygonTone(REALobject self, REALobject provider, uint8_t tone) {
    RawBitmapMask_ConstructorPolygon(self, provider);
    RawBitmapMaskData* m = RawBitmapMaskRecord(self);
    m->tone = tone;
    m->tone16 = static_cast<uint16_t>(tone / 255.0f * 65535.0f);
}

REALobject NewFadingMask(float horizontalStart, float horizontalExtent, float verticalStart, float verticalExtent) {
    // Fade masks skip the constructors, so the fade fields and table are written directly on the
    // new instance; a failed allocation returns null.
    REALobject mask = REALnewInstanceOfClass(&RawBitmapMaskClass);
    if (mask == nullptr) return nullptr;
    RawBitmapMaskData* m = RawBitmapMaskRecord(mask);
    m->horizontalStart = horizontalStart;
    m->horizontalExtent = horizontalExtent;
    m->verticalStart = verticalStart;
    m->verticalExtent = verticalExtent;
    m->tests = &FadingOperations;
    return mask;
}

REALobject RawBitmapMask_CreateHorizontalFadingMask(uint32_t start, uint32_t width) {
    // A zero width returns null rather than a mask; the unused vertical pair stays 0.
    return width == 0 ? nullptr : NewFadingMask(static_cast<float>(start), static_cast<float>(width), 0, 0);
}

REALobject RawBitmapMask_CreateVerticalFadingMask(uint32_t start, uint32_t height) {
    return height == 0 ? nullptr : NewFadingMask(0, 0, static_cast<float>(start), static_cast<float>(height));
}

RBBoolean RawBitmapMask_Inverted(REALobject self, intptr_t) { return RawBitmapMaskRecord(self)->inverted; }

void RawBitmapMask_SetInverted(REALobject self, intptr_t, RBBoolean value) {
    RawBitmapMaskData* m = RawBitmapMaskRecord(self);
    if (m->inverted == value) return;
    m->inverted = value;
    // MaskTestsForm keeps the kind and depth of the current table and only swaps between its
    // normal and inverted forms, so flag and table stay in step.
    m->tests = MaskTestsForm(m->tests, value);
}

REALobject RawBitmapMask_Bitmap(REALobject self, intptr_t) {
    REALobject bitmap = RawBitmapMaskRecord(self)->maskBitmapObject;
    // The caller gets its own hold; the field is null unless a bitmap constructor stored a bitmap.
    KeepObject(bitmap);
    return bitmap;
}

// Bitmap has no setter, so scripts can only read it.
const REALproperty kProperties[] = {
    {"Inverted", "Boolean", kSafe, AsProc(RawBitmapMask_Inverted), AsProc(RawBitmapMask_SetInverted), 0},
    {"Bitmap", "RawBitmap", kSafe, AsProc(RawBitmapMask_Bitmap), nullptr, 0},
};

// The Constructor overloads are told apart by their parameter lists, each matching the C function
// it names.
const REALmethodDefinition kMethods[] = {
    {AsProc(RawBitmapMask_ConstructorRect), nullptr,
     "Constructor(x as UInt32,y as UInt32, width as UInt32, height as UInt32)", kSafe},
    {AsProc(RawBitmapMask_ConstructorRectTone), nullptr,
     "Constructor(x as UInt32,y as UInt32, width as UInt32, height as UInt32, maskTone as UInt8)", kSafe},
    {AsProc(RawBitmapMask_ConstructorBitmap), nullptr, "Constructor(bitMap as RawBitmap)", kSafe},
    {AsProc(RawBitmapMask_ConstructorBitmapInverted), nullptr, "Constructor(bitMap as RawBitmap, inverted as Boolean)",
     kSafe},
    {AsProc(RawBitmapMask_ConstructorBitmapChannel), nullptr,
     "Constructor(bitMap as RawBitmap, inverted as Boolean, activeChannel as UInt8)", kSafe},
    {AsProc(RawBitmapMask_ConstructorPolygon), nullptr, "Constructor(polygonProvider as Object)", kSafe},
    {AsProc(RawBitmapMask_ConstructorPolygonTone), nullptr, "Constructor(polygonProvider as Object, maskTone as UInt8)",
     kSafe},
};

const REALmethodDefinition kSharedMethods[] = {
    {AsProc(RawBitmapMask_CreateHorizontalFadingMask), nullptr,
     "CreateHorizontalFadingMask(start as UInt32, width as UInt32) as RawBitmapMask", kSafe},
    {AsProc(RawBitmapMask_CreateVerticalFadingMask), nullptr,
     "CreateVerticalFadingMask(start as UInt32, height as UInt32) as RawBitmapMask", kSafe},
};

}  // namespace

// dataSize gives each instance one RawBitmapMaskData, which RawBitmapMaskRecord retrieves.
REALclassDefinition RawBitmapMaskClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "RawBitmapMask",
    .dataSize = sizeof(RawBitmapMaskData),
    .initializer = RawBitmapMask_Initialize,
    .destructor = RawBitmapMask_Destroy,
    .properties = kProperties,
    .propertyCount = std::size(kProperties),
    .methods = kMethods,
    .methodCount = std::size(kMethods),
    .sharedMethods = kSharedMethods,
    .sharedMethodCount = std::size(kSharedMethods),
};

void MakeBitmapMask(REALobject mask, REALobject bitmap) {
    RawBitmapMaskData* m = RawBitmapMaskRecord(mask);
    if (bitmap == nullptr) return CoverEverything(m);
    // Holding the new bitmap before releasing the old one keeps a repeated call with the same
    // bitmap from dropping its last hold.
    KeepObject(bitmap);
    ReleaseObject(m->maskBitmapObject);
    m->maskBitmapObject = bitmap;
    m->maskBitmap = RawBitmapRecord(bitmap);
    // Depth 8 selects the 8-bit table; any other depth, such as 16, selects the 16-bit one.
    m->tests = m->maskBitmap->Depth == 8 ? &BitmapOperations8Bit : &BitmapOperations16Bit;
    // The first byte is read unless alpha sits there: ARGB, with alpha at 0, reads byte 1, while
    // RGBA, with alpha at 3, reads byte 0.
    m->activeOffset = m->maskBitmap->Channels > 0 && m->maskBitmap->alphaOffset == 0 ? 1 : 0;
}
