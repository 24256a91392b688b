// RawBitmapMask: the protection level of every pixel position for Fill and
// the flood-fill mask. 0 lets an operation act fully, 255 (65535 in the
// 16-bit tests) leaves the pixel alone, values between act partially. Each
// kind is a table of test routines the record points to; consumers use the
// row interface: prepare a row once, then test each x.
#ifndef CORE_RAW_BITMAP_MASK_H
#define CORE_RAW_BITMAP_MASK_H

#include "core/raw_bitmap.h"
#include "glue/plugin_glue.h"

struct RawBitmapMaskData;

typedef intptr_t MaskRowToken;

struct MaskTests {
    uint8_t (*point)(const RawBitmapMaskData* mask, RBInteger x, RBInteger y);
    MaskRowToken (*prepareRow)(const RawBitmapMaskData* mask, RBInteger y);
    uint8_t (*rowPoint)(const RawBitmapMaskData* mask, MaskRowToken row, RBInteger x);
    uint16_t (*point16)(const RawBitmapMaskData* mask, RBInteger x, RBInteger y);
    MaskRowToken (*prepareRow16)(const RawBitmapMaskData* mask, RBInteger y);
    uint16_t (*rowPoint16)(const RawBitmapMaskData* mask, MaskRowToken row, RBInteger x);
};

// The point-in-polygon routine of a PolygonF provider.
typedef int32_t (*PolygonTest)(REALobject provider, float x, float y);

struct RawBitmapMaskData {
    const MaskTests* tests;
    RBBoolean inverted;
    RBInteger left, top, right, bottom;  // rectangle kind, inclusive
    RawBitmapData* maskBitmap;           // bitmap kind: the record whose samples are read
    REALobject maskBitmapObject;         // bitmap kind: held for the mask's lifetime
    uint8_t activeOffset;                // bitmap kind: byte offset of the sample read
    uint8_t tone;                        // rectangle and polygon kinds
    uint16_t tone16;
    REALobject polygonProvider;  // polygon kind: held for the mask's lifetime
    PolygonTest polygonTest;
    float horizontalStart, verticalStart, horizontalExtent, verticalExtent;  // fade kind
};

extern REALclassDefinition RawBitmapMaskClass;

inline RawBitmapMaskData* RawBitmapMaskRecord(REALobject mask) {
    return static_cast<RawBitmapMaskData*>(REALGetClassData(mask, &RawBitmapMaskClass));
}

// The ten test tables.
extern const MaskTests RectOperations;
extern const MaskTests RectOperationsInverted;
extern const MaskTests BitmapOperations8Bit;
extern const MaskTests BitmapOperations16Bit;
extern const MaskTests BitmapOperationsInverted8Bit;
extern const MaskTests BitmapOperationsInverted16Bit;
extern const MaskTests FadingOperations;
extern const MaskTests FadingOperationsInverted;
extern const MaskTests PolygonOperations;
extern const MaskTests PolygonOperationsInverted;

// The normal or the inverted table of the same kind (and depth) as `tests`.
const MaskTests* MaskTestsForm(const MaskTests* tests, bool inverted);

// Whether the mask is of the bitmap kind.
bool IsBitmapMask(const RawBitmapMaskData* mask);

// Makes `mask` a bitmap mask over `bitmap` (holding it), as its constructor does.
void MakeBitmapMask(REALobject mask, REALobject bitmap);

#endif
