// PNG files for pixeltool, read and written with libspng, losslessly: every
// colour type and bit depth imports to the bitmap layout that holds it
// exactly (its rows decoded straight into the bitmap), and every layout
// PNG can hold is written as it is, with its ICC profile and resolution.
#ifndef TOOLS_PNG_FILES_H
#define TOOLS_PNG_FILES_H

#include <cstdint>
#include <functional>
#include <string>

#include "host/host.h"

namespace tool {

bool IsPngFile(const std::string& path);
bool HasPngExtension(const std::string& path);

// What a PNG file's header chunks say.
struct PngKind {
    uint32_t width = 0;
    uint32_t height = 0;
    int colorType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    int bitDepth = 0;
    bool interlaced = false;
    bool transparencyChunk = false;  // tRNS: a transparent colour or palette alphas
    std::string profileName;         // iCCP, empty when none
    size_t profileBytes = 0;
};

// Reads the chunks before the pixels; false with the reason in `problem`.
bool ReadPngKind(const std::string& path, PngKind* kind, std::string* problem);
// "RGB with alpha, 16 bits per sample, interlaced"
std::string DescribePngKind(const PngKind& kind);
// The layout a file of this kind imports to ("gg", "RGBA").
std::string PngImportLayout(const PngKind& kind);

// The PNG file as a bitmap of the layout that holds its pixels exactly, with
// its ICC profile and resolution, or Nil with the reason in `problem`.
host::Value ReadPngBitmap(host::Host& h, const std::string& path, std::string* problem);

// Whether PNG holds this layout as it is (g, gA, RGB, RGBA and their 16-bit
// forms); the others are converted before they are written.
bool PngHoldsLayout(const std::string& layout);

// Saves the bitmap as a PNG file. Layouts PNG does not hold are converted
// first: channel orders and padding without loss, CMYK to RGB, float to
// 16-bit RGB; a conversion that changes values is said on standard error
// for `shownName`. `stop`, asked between rows, ends the write early when it
// answers true. An empty result means success, otherwise the reason.
std::string WritePngBitmap(host::Host& h, const host::Value& bitmap, const std::string& path,
                           const std::string& shownName, const std::function<bool()>& stop = {});

}  // namespace tool

#endif
