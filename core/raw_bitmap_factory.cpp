/*
 * Makes a RawBitmap through a cached host class reference, then runs the format constructor with
 * tightly packed rows and new storage.
 */
#include "core/raw_bitmap_factory.h"

#include "core/pixelcore_host.h"
#include "core/raw_bitmap_class.h"

REALobject NewRawBitmap(RBInteger width, RBInteger height, RBInteger format) {
    if (gRawBitmapRef == nullptr) gRawBitmapRef = REALGetClassRef("RawBitmap");
    REALobject bitmap = REALnewInstanceWithClass(gRawBitmapRef);
    if (bitmap != nullptr) RawBitmap_ConstructorFormat(bitmap, nullptr, width, height, 0, format);
    return bitmap;
}
