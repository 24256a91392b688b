// PNG files for pixeltool, through host pictures: a PNG opens as a host
// Picture and RawBitmapConverter turns it into a RawBitmap; a bitmap is
// saved by turning it into a Picture and saving that.
#ifndef TOOLS_PICTURE_IO_H
#define TOOLS_PICTURE_IO_H

#include <cstdint>
#include <string>

#include "host/host.h"

namespace tool {

// Whether the host has pictures and the picture bridge is loaded.
bool PicturesAvailable(host::Host& h);

bool IsPngFile(const std::string& path);
bool HasPngExtension(const std::string& path);

// The size in a PNG file's header; false when it has none.
bool PngDeclaredSize(const std::string& path, int64_t* width, int64_t* height);

// The PNG file as a bitmap, or Nil with the reason in `problem`.
host::Value ReadPngBitmap(host::Host& h, const std::string& path, std::string* problem);

// Saves the bitmap as a PNG file; CMYK bitmaps are converted to RGB(A)
// first (said on standard error for `shownName`). An empty result means
// success, otherwise the reason.
std::string WritePngBitmap(host::Host& h, const host::Value& bitmap, const std::string& path,
                           const std::string& shownName);

}  // namespace tool

#endif
