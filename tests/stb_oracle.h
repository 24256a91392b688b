// stb_image and stb_image_write, the independent reader and writer that tests
// and benchmarks compare with, compiled into the including file (static
// functions) with their own warnings silenced. Define STBI_ONLY_BMP, _TGA or
// _HDR before including to compile that reader alone.
#ifndef TESTS_STB_ORACLE_H
#define TESTS_STB_ORACLE_H

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <string>

// RGBA bytes of an image file as stb_image decodes it, with its size; the
// reason stb gives when it cannot. Static like stb's own functions: each file
// that includes this compiles the readers it chose.
[[maybe_unused]] static std::string StbRgba(const std::string& file, int* w, int* h) {
    int n = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.data()), int(file.size()), w, h, &n, 4);
    if (pixels == nullptr) return "stb failed: " + std::string(stbi_failure_reason());
    std::string out(reinterpret_cast<char*>(pixels), size_t(*w) * size_t(*h) * 4);
    stbi_image_free(pixels);
    return out;
}

#endif
