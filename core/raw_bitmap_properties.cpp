// Getter routines of RawBitmap's properties. The resolutions and the float
// flag have none: the host reads those fields itself.
#include "core/pixelcore_host.h"
#include "core/raw_bitmap_class.h"
#include "core/raw_bitmap_methods.h"

// Each getter reads its field with no check. An invalid bitmap therefore reports its zeroed or
// last stored values; after DropStorage, for example, Width, Height and RowBytes read 0.
RBInteger RawBitmap_Width(REALobject self, intptr_t) { return RawBitmapRecord(self)->Width; }
RBInteger RawBitmap_Height(REALobject self, intptr_t) { return RawBitmapRecord(self)->Height; }
RBInteger RawBitmap_Channels(REALobject self, intptr_t) { return RawBitmapRecord(self)->Channels; }
RBInteger RawBitmap_RowBytes(REALobject self, intptr_t) { return RawBitmapRecord(self)->RowBytes; }
RBInteger RawBitmap_PixelBytes(REALobject self, intptr_t) { return RawBitmapRecord(self)->PixelBytes; }
RBInteger RawBitmap_ImageFormat(REALobject self, intptr_t) { return RawBitmapRecord(self)->ImageFormat; }
// The uint8_t colour space widens to Integer for the ColorSpaces enum.
RBInteger RawBitmap_ColorSpace(REALobject self, intptr_t) { return RawBitmapRecord(self)->ColorSpace; }
RBInteger RawBitmap_Depth(REALobject self, intptr_t) { return RawBitmapRecord(self)->Depth; }
RBBoolean RawBitmap_HasAlphaChannel(REALobject self, intptr_t) { return RawBitmapRecord(self)->HasAlphaChannel; }
RBBoolean RawBitmap_IsValid(REALobject self, intptr_t) { return RawBitmapRecord(self)->IsValid; }
RBBoolean RawBitmap_Premultiplied(REALobject self, intptr_t) { return RawBitmapRecord(self)->premultiplied; }

REALobject RawBitmap_MemoryBlock(REALobject self, intptr_t) {
    REALobject block = RawBitmapRecord(self)->memoryBlock;
    // The added reference belongs to the host caller; memoryBlock is null until storage has been
    // attached.
    KeepObject(block);
    return block;
}
