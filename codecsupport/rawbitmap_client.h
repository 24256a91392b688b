// How a codec or converter deliverable reaches pixelcore's RawBitmap: classes
// found by name through the host, bitmaps created by the constructor's
// declaration text, records read through the plugin-data accessor.
#ifndef CODECSUPPORT_RAWBITMAP_CLIENT_H
#define CODECSUPPORT_RAWBITMAP_CLIENT_H

#include <cstdio>

#include "core/raw_bitmap.h"

// Clears the cached class and constructor lookups; PluginEntry calls it.
void InitializeRawBitmapSupport();

RawBitmapData* GetRawBitmapData(REALobject bitmap);
RawBitmapDescriptionData* GetRawBitmapDescriptionData(REALobject description);

// A new RawBitmapDescription owned by the caller, or null.
REALobject CreateRawBitmapDescription();

// Why a bitmap could not be created.
enum class CreateFailure { kNone, kNoClass, kRaised, kInvalid };

// A new valid RawBitmap owned by the caller, or null. The constructor runs
// under the host's exception handler: an exception it raises (memory ran
// out) is dropped here and reported through `failure`, so a codec's entry
// point never lets it escape.
REALobject CreateRawBitmap(RBInteger width, RBInteger height, RBInteger rowBytes, RBInteger format,
                           CreateFailure* failure = nullptr);

// The converter form: an exception raised by the constructor is raised
// again for the calling user code, and null is returned.
REALobject CreateRawBitmapRaising(RBInteger width, RBInteger height, RBInteger rowBytes, RBInteger format);

// Opens the FolderItem's native path with the C library ("wb" or "rb"); null on failure.
std::FILE* FolderItem_Open(REALobject folderItem, bool write);

#endif
