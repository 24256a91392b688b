// Reading Truevision TGA images: true-colour (15/16, 24 and 32 bits),
// greyscale (8 bits, 16 with alpha) and colour-mapped (8-bit indices into
// 15/16, 24 or 32-bit entries), raw or run-length encoded, rows bottom or
// top first and left or right first. The result is RGB, or RGBA when the
// file carries alpha. Damaged files fail with UNSUPPORTED_FORMAT; nothing
// is returned with rows of left-over bytes.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "codecsupport/bgr_rows.h"
#include "codecsupport/buffered_input.h"
#include "codecsupport/interface_calls.h"
#include "codecsupport/rawbitmap_client.h"
#include "codecsupport/reference_paths.h"
#include "tga/tga_codec.h"

namespace {

constexpr size_t kHeaderBytes = 18;

struct TGAHeader {
    uint8_t idLength;
    uint8_t colorMapType;
    uint8_t imageType;
    uint16_t firstEntry;
    uint16_t mapLength;
    uint8_t entryBits;
    uint16_t width;
    uint16_t height;
    uint8_t depth;
    uint8_t descriptor;
};

TGAHeader ParseHeader(const uint8_t* h) {
    auto u16 = [h](size_t at) { return static_cast<uint16_t>(h[at] | h[at + 1] << 8); };
    return {h[0], h[1], h[2], u16(3), u16(5), h[7], u16(12), u16(14), h[16], h[17]};
}

// Stored pixels of a run-length encoded image. A packet may continue from one
// row into the next, as many writers produce them.
class RLEDecoder {
public:
    explicit RLEDecoder(size_t pixelBytes) : pixelBytes_(pixelBytes) {}

    // The output must have kSlack bytes to spare after the row.
    static constexpr size_t kSlack = 4 * 4 + 1;

    // From a window over the bytes when the source gives one (a pixel takes
    // at most a packet header and its bytes), else piece by piece. In a
    // window, whole packets of three and four-byte pixels go the quick way
    // first; a packet that continues from the row before, one that runs on
    // into the next row and the last few bytes of the data go the general way.
    bool Decode(BufferedInput& in, uint8_t* out, size_t pixels) {
        size_t windowBytes = 0;
        if (const uint8_t* window = in.Window(pixels * (pixelBytes_ + 1), &windowBytes)) {
            WindowPieces pieces{window, window + windowBytes};
            bool decoded = true;
            if (remaining_ > 0) {  // finish the packet the last row began
                const size_t n = std::min(remaining_, pixels);
                decoded = DecodeFrom(pieces, out, n);
                out += n * pixelBytes_;
                pixels -= n;
            }
            if (decoded && !gCodecReferencePaths) {
                if (pixelBytes_ == 3) QuickPackets<3>(pieces, out, pixels);
                if (pixelBytes_ == 4) QuickPackets<4>(pieces, out, pixels);
            }
            decoded = decoded && DecodeFrom(pieces, out, pixels);
            in.Consume(size_t(pieces.next - window));
            return decoded;
        }
        return DecodeFrom(in, out, pixels);
    }

private:
    // Whole packets that end within the row, while the window holds the
    // packet's header, bytes and a few to spare: the first four pixels of
    // every packet are copied without asking what kind it is (a run reads
    // its one pixel four times, raw bytes read on), whole words at a time
    // into the row's spare bytes, so that the short packets of photographs
    // take no branch that depends on their kind; longer packets go on in a
    // loop.
    template <size_t PB>
    void QuickPackets(WindowPieces& in, uint8_t*& out, size_t& pixels) {
        const uint8_t* p = in.next;
        const uint8_t* const end = in.end;
        while (pixels > 0 && size_t(end - p) >= 2 + 4 * PB) {
            const unsigned header = *p;
            const size_t n = (header & 0x7Fu) + 1;
            const bool raw = (header & 0x80u) == 0;
            const size_t bytes = raw ? n * PB : PB;
            if (n > pixels || size_t(end - p) < 2 + std::max(bytes, 4 * PB)) break;
            const uint8_t* from = p + 1;
            const size_t step = raw ? PB : 0;
            for (size_t k = 0; k < 4; ++k) {
                uint32_t word;
                std::memcpy(&word, from + k * step, 4);
                std::memcpy(out + k * PB, &word, 4);
            }
            if (n > 4) {
                if (raw) {
                    std::memcpy(out + 4 * PB, from + 4 * PB, (n - 4) * PB);
                } else {
                    for (size_t k = 4; k < n; ++k) std::memcpy(out + k * PB, from, PB);
                }
            }
            p += 1 + bytes;
            out += n * PB;
            pixels -= n;
        }
        in.next = p;
    }

    template <typename Pieces>
    bool DecodeFrom(Pieces& in, uint8_t* out, size_t pixels) {
        while (pixels > 0) {
            if (remaining_ == 0) {
                const uint8_t* header = in.Take(1);
                if (header == nullptr) return false;
                run_ = (*header & 0x80) != 0;
                remaining_ = (*header & 0x7F) + 1u;
                if (run_) {
                    const uint8_t* pixel = in.Take(pixelBytes_);
                    if (pixel == nullptr) return false;
                    std::memcpy(pixel_, pixel, pixelBytes_);
                }
            }
            const size_t n = std::min(remaining_, pixels);
            if (run_) {
                if (pixelBytes_ == 3)
                    Repeat<3>(out, n);
                else if (pixelBytes_ == 4)
                    Repeat<4>(out, n);
                else
                    for (size_t i = 0; i < n; ++i) std::memcpy(out + i * pixelBytes_, pixel_, pixelBytes_);
                out += n * pixelBytes_;
            } else {
                const uint8_t* raw = in.Take(n * pixelBytes_);
                if (raw == nullptr) return false;
                std::memcpy(out, raw, n * pixelBytes_);
                out += n * pixelBytes_;
            }
            remaining_ -= n;
            pixels -= n;
        }
        return true;
    }

    // The run's pixel n times, from a copy held in registers (stores
    // through `out` could otherwise change the member for all the compiler
    // knows).
    template <size_t kBytes>
    void Repeat(uint8_t* out, size_t n) const {
        uint8_t pixel[kBytes];
        std::memcpy(pixel, pixel_, kBytes);
        for (size_t i = 0; i < n; ++i, out += kBytes) std::memcpy(out, pixel, kBytes);
    }

    size_t pixelBytes_;
    size_t remaining_ = 0;
    bool run_ = false;
    uint8_t pixel_[4] = {};
};

// A 5-5-5 sample widened to 8 bits.
inline uint8_t Widen5(unsigned v) { return static_cast<uint8_t>(v * 255 / 31); }

// One colour as red, green, blue, alpha, from a stored 15/16, 24 or 32-bit value.
void StoredToRGBA(const uint8_t* p, size_t bytes, uint8_t* rgba) {
    if (bytes == 2) {
        const unsigned v = p[0] | p[1] << 8;
        rgba[0] = Widen5(v >> 10 & 31);
        rgba[1] = Widen5(v >> 5 & 31);
        rgba[2] = Widen5(v & 31);
        rgba[3] = 255;
    } else {
        rgba[0] = p[2];
        rgba[1] = p[1];
        rgba[2] = p[0];
        rgba[3] = bytes == 4 ? p[3] : 255;
    }
}

enum class Kind { kTrueColor, kGray, kColorMapped };

// What the header and colour map say: how pixels are stored and what the
// bitmap made for them holds.
struct TGAImage {
    TGAHeader header{};
    Kind kind = Kind::kTrueColor;
    size_t storedBytes = 0;  // per stored pixel (or index)
    bool alpha = false;      // the result is RGBA
    bool rle = false;
    std::vector<uint8_t> palette;  // colour-mapped images: red, green, blue, alpha per entry
};

// How many rows go by between two progress reports.
constexpr uint32_t kProgressRows = 50;

// Reads the header, the ID field and the colour map, and checks that the
// pixel data can be there; kNoError, or the code of the failure.
RBInteger ReadTGAHeader(BufferedInput& in, TGAImage* image) {
    const uint8_t* headerBytes = in.Take(kHeaderBytes);
    if (headerBytes == nullptr) return kUnsupportedFormat;
    const TGAHeader& h = image->header = ParseHeader(headerBytes);
    if (h.idLength > 0 && in.Take(h.idLength) == nullptr) return kUnsupportedFormat;

    // Types 1 and 9 are colour-mapped, 3 and 11 grey, the rest true-colour;
    // 9, 10 and 11 are run-length encoded. Types 0 and 4 to 8 are read as
    // raw true-colour, as older readers did; 12 and above are unknown.
    switch (h.imageType) {
        case 1:
        case 9: image->kind = Kind::kColorMapped; break;
        case 3:
        case 11: image->kind = (h.depth == 24 || h.depth == 32) ? Kind::kTrueColor : Kind::kGray; break;
        case 0:
        case 2:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 10: break;
        default: return kCompressionTypeNotSupported;
    }
    image->rle = h.imageType >= 9;

    // The colour map: kept for colour-mapped images, skipped for the others.
    const size_t entryBytes = (h.entryBits + 7u) / 8u;
    if (h.colorMapType != 0 || h.mapLength > 0) {
        const uint8_t* map = h.mapLength > 0 ? in.Take(size_t{h.mapLength} * entryBytes) : nullptr;
        if (h.mapLength > 0 && map == nullptr) return kUnsupportedFormat;
        if (image->kind == Kind::kColorMapped) {
            if (h.entryBits != 15 && h.entryBits != 16 && h.entryBits != 24 && h.entryBits != 32)
                return kUnsupportedFormat;
            image->palette.resize(size_t{h.mapLength} * 4);
            for (size_t i = 0; i < h.mapLength; ++i)
                StoredToRGBA(map + i * entryBytes, entryBytes, &image->palette[i * 4]);
        }
    }
    switch (image->kind) {
        case Kind::kTrueColor:
            if (h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32) return kUnsupportedFormat;
            image->storedBytes = (h.depth + 7u) / 8u;
            image->alpha = h.depth == 32;
            break;
        case Kind::kGray:
            if (h.depth != 8 && h.depth != 16) return kUnsupportedFormat;
            image->storedBytes = h.depth / 8u;
            image->alpha = h.depth == 16;
            break;
        case Kind::kColorMapped:
            if (h.depth != 8 || h.colorMapType != 1 || image->palette.empty()) return kUnsupportedFormat;
            image->storedBytes = 1;
            image->alpha = h.entryBits == 32;
            break;
    }
    if (h.width == 0 || h.height == 0) return kUnsupportedFormat;

    // Pixel data that cannot be there is refused before the bitmap exists:
    // raw rows need every byte, run-length data one packet per 128 pixels.
    const uint64_t pixels = uint64_t{h.width} * h.height;
    const uint64_t least = image->rle ? (pixels + 127) / 128 * (1 + image->storedBytes) : pixels * image->storedBytes;
    return in.Remaining() < least ? kUnsupportedFormat : kNoError;
}

// Turns stored rows into rows of the RGB or RGBA bitmap made for them, in
// the file's left-to-right or right-to-left order.
class TGARowDecoder {
public:
    TGARowDecoder(const TGAImage& image, const RawBitmapData* out)
        : image_(image),
          r_(out->redOffset),
          g_(out->greenOffset),
          b_(out->blueOffset),
          a_(out->alphaOffset),
          step_(out->PixelBytes),
          rightFirst_((image.header.descriptor & 0x10) != 0) {
        // 24 and 32-bit rows stored left to right go straight into the bitmap.
        const bool canonical = r_ == 0 && g_ == 1 && b_ == 2 && (!image.alpha || a_ == 3) &&
                               step_ == static_cast<RBInteger>(image.alpha ? 4 : 3);
        direct_ = image.kind == Kind::kTrueColor && image.storedBytes == size_t(step_) && canonical && !rightFirst_;
    }

    // Converts one stored row into the bitmap row at `row`; false for an
    // index outside the colour map.
    bool Convert(const uint8_t* p, uint8_t* row) const {
        const uint32_t width = image_.header.width;
        if (direct_) {
            if (step_ == 4)
                BgrToRgbPixels<4>(p, row, width);
            else
                BgrToRgbPixels<3>(p, row, width);
            return true;
        }
        uint8_t* dest = rightFirst_ ? row + (width - 1) * step_ : row;
        const ptrdiff_t advance = rightFirst_ ? -step_ : step_;
        switch (image_.kind) {
            case Kind::kTrueColor:
                if (image_.storedBytes >= 3) {
                    for (uint32_t x = 0; x < width; ++x, p += image_.storedBytes, dest += advance)
                        Put(dest, p[2], p[1], p[0], image_.alpha ? p[3] : 255);
                } else {
                    uint8_t rgba[4];
                    for (uint32_t x = 0; x < width; ++x, p += 2, dest += advance) {
                        StoredToRGBA(p, 2, rgba);
                        Put(dest, rgba[0], rgba[1], rgba[2], 255);
                    }
                }
                return true;
            case Kind::kGray:
                for (uint32_t x = 0; x < width; ++x, p += image_.storedBytes, dest += advance)
                    Put(dest, p[0], p[0], p[0], image_.alpha ? p[1] : 255);
                return true;
            case Kind::kColorMapped: {
                const size_t first = image_.header.firstEntry, entries = image_.header.mapLength;
                for (uint32_t x = 0; x < width; ++x, ++p, dest += advance) {
                    if (*p < first || *p - first >= entries) return false;
                    const uint8_t* entry = &image_.palette[(*p - first) * 4];
                    Put(dest, entry[0], entry[1], entry[2], entry[3]);
                }
                return true;
            }
        }
        return true;
    }

private:
    // Alpha is written only into RGBA bitmaps.
    void Put(uint8_t* dest, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) const {
        dest[r_] = red;
        dest[g_] = green;
        dest[b_] = blue;
        if (image_.alpha) dest[a_] = alpha;
    }

    const TGAImage& image_;
    uint8_t r_, g_, b_, a_;
    RBInteger step_;
    bool rightFirst_;
    bool direct_ = false;
};

}  // namespace

REALobject TGAImporter_DecompressTGAImage(ByteSource& source, RawTGAImporterData* state) {
    state->LastError = kNoError;
    BufferedInput in(source);
    TGAImage image;
    if (const RBInteger error = ReadTGAHeader(in, &image); error != kNoError) {
        state->LastError = error;
        return nullptr;
    }
    const TGAHeader& h = image.header;
    CreateFailure failure;
    REALobject bitmap = CreateRawBitmap(h.width, h.height, 0, image.alpha ? kFormat_RGBA : kFormat_RGB, &failure);
    if (bitmap == nullptr) {
        // A host that has no RawBitmap to give ends the import with nil and no error.
        if (failure != CreateFailure::kNoClass) state->LastError = kOutOfMemory;
        return nullptr;
    }
    RawBitmapData* out = GetRawBitmapData(bitmap);
    state->RLECompressed = image.rle;

    const size_t rowBytes = size_t{h.width} * image.storedBytes;  // as stored
    std::vector<uint8_t> stored;
    try {
        stored.resize(rowBytes + RLEDecoder::kSlack);
    } catch (const std::bad_alloc&) {
        REALUnlockObject(bitmap);
        state->LastError = kOutOfMemory;
        return nullptr;
    }
    RLEDecoder packets(image.storedBytes);
    const TGARowDecoder rows(image, out);
    ProgressHandlerV2 progress(state->ProgressHandler);
    const bool topFirst = (h.descriptor & 0x20) != 0;
    for (uint32_t i = 0; i < h.height; ++i) {
        const uint8_t* p =
            image.rle ? (packets.Decode(in, stored.data(), h.width) ? stored.data() : nullptr) : in.Take(rowBytes);
        uint8_t* row = out->pixels + (topFirst ? i : h.height - 1 - i) * out->RowBytes;
        if (p == nullptr || !rows.Convert(p, row)) {
            REALUnlockObject(bitmap);
            state->LastError = kUnsupportedFormat;
            return nullptr;
        }
        if (i % kProgressRows == 0 && progress.Report(i, h.height, 0)) {
            state->LastError = kCanceled;
            return bitmap;
        }
    }
    progress.Report(h.height, h.height, 0);
    return bitmap;
}
