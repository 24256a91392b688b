// A PNG drawn through the host's pictures, as a host-language program
// would save one: the demo's picture, which shows the picture bridge at
// work. Files the tool converts go through png_files.h instead.
#ifndef TOOLS_PICTURE_IO_H
#define TOOLS_PICTURE_IO_H

#include <string>

#include "host/host.h"

namespace tool {

// Whether the host has pictures and the picture bridge is loaded.
bool PicturesAvailable(host::Host& h);

// Turns the bitmap into a Picture with RawBitmapConverter and saves that
// as a PNG file; CMYK bitmaps are converted to RGB(A) first (said on
// standard error for `shownName`). An empty result means success,
// otherwise the reason.
std::string SaveThroughPicture(host::Host& h, const host::Value& bitmap, const std::string& path,
                               const std::string& shownName);

}  // namespace tool

#endif
