// New RawBitmap objects made inside pixelcore, through the host like any
// other creator, then constructed by the format constructor.
#ifndef CORE_RAW_BITMAP_FACTORY_H
#define CORE_RAW_BITMAP_FACTORY_H

#include "core/raw_bitmap.h"

// A new bitmap owned by the caller (possibly invalid, when the sizes or the
// format are rejected), or null when the host could not create one.
REALobject NewRawBitmap(RBInteger width, RBInteger height, RBInteger format);

#endif
