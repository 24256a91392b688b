// Getter routines of RawBitmap's properties.
#ifndef CORE_RAW_BITMAP_PROPERTIES_H
#define CORE_RAW_BITMAP_PROPERTIES_H

#include "core/raw_bitmap_class.h"

// These are the same getters that raw_bitmap_methods.h declares, so any change to a signature must
// be made in both headers and in raw_bitmap_properties.cpp.
RBInteger RawBitmap_Width(REALobject self, intptr_t);
RBInteger RawBitmap_Height(REALobject self, intptr_t);
RBInteger RawBitmap_Channels(REALobject self, intptr_t);
RBInteger RawBitmap_RowBytes(REALobject self, intptr_t);
RBInteger RawBitmap_PixelBytes(REALobject self, intptr_t);
RBInteger RawBitmap_ImageFormat(REALobject self, intptr_t);
RBInteger RawBitmap_ColorSpace(REALobject self, intptr_t);
RBInteger RawBitmap_Depth(REALobject self, intptr_t);
RBBoolean RawBitmap_HasAlphaChannel(REALobject self, intptr_t);
RBBoolean RawBitmap_IsValid(REALobject self, intptr_t);
RBBoolean RawBitmap_Premultiplied(REALobject self, intptr_t);
REALobject RawBitmap_MemoryBlock(REALobject self, intptr_t);

#endif
