// The built-in ICC profile every imported Radiance image carries: a version
// 4.3 display profile named "sRGB built-in", 588 bytes.
#ifndef HDR_SRGB_PROFILE_H
#define HDR_SRGB_PROFILE_H

#include <cstdint>
#include <vector>

constexpr const char* kSRGBProfileName = "sRGB built-in";

// The profile's bytes, made once.
const std::vector<uint8_t>& SRGBBuiltInProfile();

#endif
