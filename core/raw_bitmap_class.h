// The RawBitmap host class: its definition record and access to an
// instance's record.
#ifndef CORE_RAW_BITMAP_CLASS_H
#define CORE_RAW_BITMAP_CLASS_H

#include "core/raw_bitmap.h"
#include "glue/plugin_glue.h"

extern REALclassDefinition RawBitmapClass;
extern REALclassDefinition RawBitmapDescriptionClass;

inline RawBitmapData* RawBitmapRecord(REALobject bitmap) {
    return static_cast<RawBitmapData*>(REALGetClassData(bitmap, &RawBitmapClass));
}

// Initialiser and destructor.
void RawBitmap_Initialize(REALobject self);
void RawBitmap_Destroy(REALobject self);

// Constructors.
void RawBitmap_Constructor(REALobject self, RBInteger width, RBInteger height);
void RawBitmap_ConstructorChannels(REALobject self, RBInteger width, RBInteger height, RBInteger channels);
void RawBitmap_ConstructorChannelsRowBytes(REALobject self, RBInteger width, RBInteger height, RBInteger channels,
                                           RBInteger rowBytes);
void RawBitmap_ConstructorFormat(REALobject self, REALobject srcBlock, RBInteger width, RBInteger height,
                                 RBInteger rowBytes, RBInteger imageFormat);

// A new bitmap made inside pixelcore through the host, like any other
// creator, and the format constructor: owned by the caller (possibly
// invalid, when the sizes or the format are rejected), or null when the host
// could not create one.
REALobject NewRawBitmap(RBInteger width, RBInteger height, RBInteger format);

#endif
