// PNG files in and out of host pictures, through cairo. A file is written
// beside its destination and renamed over it only when complete.
#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/classes/pictures.h"
#include "host/engine.h"

namespace host {

namespace {

// Scales a color by alpha with rounding to nearest: c=200, a=128 gives (25600+127)/255 = 100.
uint8_t Premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }
// Reverses Premultiply with rounding and clamps colors larger than their alpha at 255; alpha 0
// gives black. c=100, a=128 gives (25500+64)/128 = 199, so 200 makes the round trip as 199.
uint8_t Unpremultiply(uint8_t c, uint8_t a) {
    if (a == 0) return 0;
    unsigned v = (c * 255u + a / 2) / a;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}
// Turns a console transparency t into alpha 255-2t: t=0 gives 255, t=64 gives 127, and
// kConsoleTransparent or more gives 0.
uint8_t ConsoleAlpha(uint8_t transparency) {
    return transparency >= kConsoleTransparent ? 0 : static_cast<uint8_t>(255 - 2 * transparency);
}

// cairo's stream callback; a short write fails the whole PNG write.
cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
    return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                                    : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool ReadPngFile(const std::string& path, bool console, PictureStore& store, std::string& reason) {
    // cairo returns an error surface rather than null, so the status is checked and the surface
    // destroyed on every path.
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        reason = status == CAIRO_STATUS_FILE_NOT_FOUND ? "no such file" : cairo_status_to_string(status);
        cairo_surface_destroy(surface);
        return false;
    }
    // Flushes pending drawing before the pixel data is read directly.
    cairo_surface_flush(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const bool alpha = format == CAIRO_FORMAT_ARGB32;
    // Only the two 32-bit formats are accepted; any other format cairo reports, such as A8, is
    // refused.
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
        reason = "unsupported PNG pixel format";
        cairo_surface_destroy(surface);
        return false;
    }
    bool made = console
                    ? AllocateConsolePicture(store, alpha, width, height, nullptr)
                    : AllocateDesktopPicture(store, alpha ? kREALPictureTypeARGB32Premultiplied : kREALPictureTypeRGB24,
                                             width, height);
    if (!made) {
        reason = "not enough memory for a picture of this size";
        cairo_surface_destroy(surface);
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = data + static_cast<size_t>(y) * stride;
        uint8_t* out = store.pixels + static_cast<size_t>(y) * store.stride;
        // Desktop pictures share cairo's premultiplied word layout and are copied row by row
        // because the strides differ; for RGB24, byte 3 of each word is set to 255 so the picture
        // reads as opaque.
        if (!console) {
            std::memcpy(out, in, 4 * static_cast<size_t>(width));
            if (!alpha)
                for (int x = 0; x < width; ++x) out[4 * x + 3] = 255;
            continue;
        }
        // Console pixels get straight color and a transparency of (255-a)>>1: a=255 gives 0, a=128
        // gives 63, a=0 gives 127.
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            const uint8_t a = alpha ? in[3] : 255;
            for (int c = 0; c < 3; ++c) out[c] = Unpremultiply(in[c], a);
            out[3] = static_cast<uint8_t>((255 - a) >> 1);
        }
    }
    cairo_surface_destroy(surface);
    return true;
}

std::string WritePngFile(const std::string& path, const PictureStore& store) {
    if (store.pixels == nullptr) return "the picture has no pixels";
    // Sizes above 32767 in either direction are refused before cairo is asked.
    if (store.width > 32767 || store.height > 32767) return "too large for a PNG file written here (32767 at most)";
    const bool alpha = store.hasAlpha;
    const cairo_format_t format = alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    // Console pictures are converted to premultiplied words first.
    std::vector<uint8_t> converted;
    uint8_t* pixels = store.pixels;
    int stride = store.stride;
    // Console pixels are read through the record's rows table into a tightly packed buffer of
    // premultiplied words; pictures without alpha are written with alpha 255.
    if (store.console != nullptr) {
        stride = 4 * store.width;
        converted.resize(static_cast<size_t>(stride) * store.height);
        for (int32_t y = 0; y < store.height; ++y) {
            const uint8_t* in = store.console->rows[y];
            uint8_t* out = converted.data() + static_cast<size_t>(y) * stride;
            for (int32_t x = 0; x < store.width; ++x, in += 4, out += 4) {
                const uint8_t a = alpha ? ConsoleAlpha(in[3]) : 255;
                for (int c = 0; c < 3; ++c) out[c] = Premultiply(in[c], a);
                out[3] = a;
            }
        }
        pixels = converted.data();
    }
    // The surface wraps these pixels without copying them, and is destroyed below while the store
    // and the converted buffer still exist.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, format, store.width, store.height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        std::string reason = cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return reason;
    }
    // The temporary file sits in the destination's folder, so the rename replaces the destination
    // in one step; mkstemp replaces the six X characters.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        cairo_surface_destroy(surface);
        return std::strerror(errno);
    }
    // The umask can only be read by setting it, so it is restored at once; fchmod then gives 0666
    // minus the umask instead of mkstemp's 0600.
    const mode_t creationMask = umask(0);
    umask(creationMask);
    fchmod(fd, 0666 & ~creationMask);
    std::FILE* file = fdopen(fd, "wb");
    cairo_status_t status =
        file ? cairo_surface_write_to_png_stream(surface, WriteToFile, file) : CAIRO_STATUS_WRITE_ERROR;
    cairo_surface_destroy(surface);
    // fclose also closes the descriptor; if fdopen failed, the descriptor is closed directly and
    // the write counts as failed.
    const bool closed = file ? std::fclose(file) == 0 : (close(fd), false);
    // On any failure the temporary file is removed and the destination stays untouched; the reason
    // is cairo's status if writing failed, else errno from fclose or rename.
    if (status != CAIRO_STATUS_SUCCESS || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::string reason = status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : std::strerror(errno);
        unlink(temporary.c_str());
        return reason;
    }
    return {};
}

}  // namespace host
