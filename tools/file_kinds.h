// What kind of BMP, TGA or Radiance file a file is, read from its header
// bytes alone: what `info` shows before any pixel is read.
#ifndef TOOLS_FILE_KINDS_H
#define TOOLS_FILE_KINDS_H

#include <string>

namespace tool {

// "124-byte header (version 5), 32 bits per pixel, bit fields, top-down" for
// a BMP; "true colour, run-length, 32 bits per pixel (8 of alpha), origin
// top left" for a TGA; the header lines for a Radiance file ("#?RADIANCE;
// FORMAT=32-bit_rle_rgbe; -Y 200 +X 320"). Empty for another codec, or when
// the header is too short to tell.
std::string DescribeFileKind(const std::string& codecName, const std::string& path);

}  // namespace tool

#endif
