// Decoding BMP pixel data into a new RGB or RGBA RawBitmap: palette images
// (plain and run-length encoded), 16 and 32-bit bit fields, 24 and 32-bit
// BGR(A). Anything the file does not supply in time fails cleanly.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "bmp/bmp_codec.h"
#include "bmp/bmp_header.h"
#include "codecsupport/bgr_rows.h"
#include "codecsupport/rawbitmap_client.h"

namespace {

constexpr const char* kPixelsShort = "Error reading pixel data";

struct Palette {
    uint8_t entry[256][4] = {};  // blue, green, red, reserved; missing entries stay black
};

bool ReadPalette(ByteSource& source, const BmpInfo& info, Palette* palette) {
    const uint32_t count = info.colorsUsed != 0 ? info.colorsUsed : 1u << info.bitCount;
    const size_t entryBytes = info.CoreHeader() ? 3 : 4;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t e[4] = {};
        if (!source.ReadExactly(e, entryBytes)) return false;
        std::memcpy(palette->entry[i], e, 3);
    }
    return true;
}

// One bit-field channel: its position and width, widened to 8 bits by
// repeating its bits.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Field(uint32_t m = 0) : mask(m) {
        if (mask == 0) return;
        while (!((mask >> shift) & 1)) ++shift;
        while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
    }
    uint8_t Value(uint32_t pixel) const {
        if (bits == 0) return 0;  // a channel the masks leave out
        uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
        uint32_t r = v << (8 - bits);
        for (int filled = bits; filled < 8; filled *= 2) r |= r >> filled;
        return static_cast<uint8_t>(r);
    }
};

struct Destination {
    RawBitmapData* record;
    uint8_t r, g, b, a;  // channel offsets; a is kAbsentChannel without alpha

    uint8_t* Pixel(int64_t row, int64_t x) const {
        return record->pixels + row * record->RowBytes + x * record->PixelBytes;
    }
    // Whether the destination has this pixel size and these offsets.
    bool Is(int64_t pixelBytes, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) const {
        return record->PixelBytes == pixelBytes && r == red && g == green && b == blue && a == alpha;
    }
    void Put(int64_t row, int64_t x, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) const {
        uint8_t* p = Pixel(row, x);
        p[r] = red;
        p[g] = green;
        p[b] = blue;
        if (a != kAbsentChannel) p[a] = alpha;
    }
};

// Converts one stored row (or a row of decoded palette indices) into row `row`.
class RowDecoder {
public:
    RowDecoder(const BmpInfo& info, const Palette& palette, const Destination& dst) : info_(info), dst_(dst) {
        for (int i = 0; i < 256; ++i) {
            const uint8_t* e = palette.entry[i];
            colours_[i] = Colour{e[2], e[1], e[0], 255};
        }
        uint32_t masks[4] = {info.masks[0], info.masks[1], info.masks[2], info.hasAlphaMask ? info.masks[3] : 0};
        if (info.compression == kBmpRGB && info.bitCount == 16) {
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
            masks[3] = 0;
        }
        for (int i = 0; i < 4; ++i) fields_[i] = Field(masks[i]);
    }

    void FromIndices(const uint8_t* indices, int64_t row) const {
        PutRow(row, [&](int64_t x) { return colours_[indices[x]]; });
    }

    void FromStored(const uint8_t* in, int64_t row) const {
        const int64_t width = info_.width;
        switch (info_.bitCount) {
            case 1: PutRow(row, [&](int64_t x) { return colours_[(in[x >> 3] >> (7 - (x & 7))) & 1]; }); break;
            case 4:
                PutRow(row, [&](int64_t x) { return colours_[(in[x >> 1] >> ((x & 1) == 0 ? 4 : 0)) & 0x0F]; });
                break;
            case 8: FromIndices(in, row); break;
            case 16:
                PutRow(row, [&](int64_t x) { return FromFields(uint32_t{in[2 * x]} | uint32_t{in[2 * x + 1]} << 8); });
                break;
            case 24:
                if (dst_.Is(3, 0, 1, 2, kAbsentChannel)) {
                    BgrToRgbPixels<3>(in, dst_.Pixel(row, 0), size_t(width));
                    break;
                }
                PutRow(row, [&](int64_t x) { return Colour{in[3 * x + 2], in[3 * x + 1], in[3 * x], 255}; });
                break;
            case 32:
                if (info_.compression == kBmpRGB && dst_.Is(4, 0, 1, 2, 3)) {
                    BgrToRgbPixels<4>(in, dst_.Pixel(row, 0), size_t(width));
                } else if (info_.compression == kBmpRGB) {
                    PutRow(row, [&](int64_t x) {
                        return Colour{in[4 * x + 2], in[4 * x + 1], in[4 * x], in[4 * x + 3]};
                    });
                } else {
                    PutRow(row, [&](int64_t x) {
                        const uint8_t* p = in + 4 * x;
                        return FromFields(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                          uint32_t{p[3]} << 24);
                    });
                }
                break;
        }
    }

private:
    struct Colour {
        uint8_t red, green, blue, alpha;
    };

    // Writes the row's pixels, pixel x taking colourAt(x); the RGB and RGBA
    // bitmaps the reader makes get loops with their channel positions fixed.
    template <typename ColourAt>
    void PutRow(int64_t row, ColourAt colourAt) const {
        const int64_t width = info_.width;
        uint8_t* p = dst_.Pixel(row, 0);
        if (dst_.Is(3, 0, 1, 2, kAbsentChannel)) {
            for (int64_t x = 0; x < width; ++x, p += 3) {
                const Colour c = colourAt(x);
                p[0] = c.red;
                p[1] = c.green;
                p[2] = c.blue;
            }
        } else if (dst_.Is(4, 0, 1, 2, 3)) {
            for (int64_t x = 0; x < width; ++x, p += 4) {
                const Colour c = colourAt(x);
                p[0] = c.red;
                p[1] = c.green;
                p[2] = c.blue;
                p[3] = c.alpha;
            }
        } else {
            for (int64_t x = 0; x < width; ++x) {
                const Colour c = colourAt(x);
                dst_.Put(row, x, c.red, c.green, c.blue, c.alpha);
            }
        }
    }

    Colour FromFields(uint32_t pixel) const {
        const uint8_t alpha = fields_[3].mask != 0 ? fields_[3].Value(pixel) : 255;
        return Colour{fields_[0].Value(pixel), fields_[1].Value(pixel), fields_[2].Value(pixel), alpha};
    }

    const BmpInfo& info_;
    Destination dst_;
    Field fields_[4];
    Colour colours_[256];  // the palette as opaque colours
};

// Decodes run-length data a row at a time, in stored order, into palette
// indices: only one row of indices is kept beside the bitmap. Skipped pixels
// keep index 0; runs past a row's end or past the last row are cut off.
class RleRows {
public:
    RleRows(ByteSource& source, const BmpInfo& info)
        : source_(source), width_(info.width), rows_(info.Rows()), four_(info.compression == kBmpRLE4) {}

    // Fills `row` (width indices) with the next stored row; false when the
    // data ends before the end-of-bitmap mark.
    bool Next(uint8_t* row) {
        std::memset(row, 0, size_t(width_));
        const int64_t current = next_++;
        auto put = [&](uint8_t index) {
            if (x_ < width_) row[x_] = index;
            ++x_;
        };
        // A delta may have moved past this row already: nothing lands in it.
        while (!ended_ && y_ == current) {
            uint8_t pair[2];
            if (!source_.ReadExactly(pair, 2)) return false;
            if (pair[0] > 0) {
                for (int i = 0; i < pair[0]; ++i) put(four_ ? (i % 2 == 0 ? pair[1] >> 4 : pair[1] & 0x0F) : pair[1]);
            } else if (pair[1] == 0) {  // end of line
                x_ = 0;
                ++y_;
            } else if (pair[1] == 1) {  // end of bitmap
                ended_ = true;
            } else if (pair[1] == 2) {  // delta
                uint8_t delta[2];
                if (!source_.ReadExactly(delta, 2)) return false;
                x_ += delta[0];
                y_ += delta[1];
            } else {  // absolute run, padded to a 16-bit boundary
                const int count = pair[1];
                const size_t bytes = four_ ? size_t((count + 1) / 2) : size_t(count);
                uint8_t run[256];
                if (!source_.ReadExactly(run, bytes + (bytes & 1))) return false;
                for (int i = 0; i < count; ++i)
                    put(four_ ? (i % 2 == 0 ? run[i / 2] >> 4 : run[i / 2] & 0x0F) : run[i]);
            }
            if (y_ >= rows_) ended_ = true;  // nothing more can land in the bitmap
        }
        return true;
    }

private:
    ByteSource& source_;
    const int64_t width_, rows_;
    const bool four_;
    int64_t x_ = 0, y_ = 0;  // where the data puts its next pixel
    int64_t next_ = 0;       // the stored row Next fills
    bool ended_ = false;     // the end-of-bitmap mark, or the last row, was reached
};

// Dots per inch from the header's pixels per metre, through whole pixels per
// centimetre: the division by 100 truncates first, on purpose. It is the
// conversion this importer has always made, and the resolutions its users
// have stored rely on it (2835 gives round(28 x 2.54) = 71, so 72 dpi reads
// back as 71, and 96 dpi as 94); converting exactly would change them.
RBInteger ResolutionOf(int32_t pixelsPerMetre) {
    if (pixelsPerMetre <= 0) return 72;
    return static_cast<RBInteger>(std::round((pixelsPerMetre / 100) * 2.54));
}

// Rows start at the header's pixel data offset when it lies past the colour
// table and inside the data; otherwise right after the colour table.
bool SeekToPixels(ByteSource& source, const BmpInfo& info) {
    const uint64_t afterTable = source.Position();
    if (info.dataOffset > afterTable && info.dataOffset < source.Size()) return source.Seek(info.dataOffset);
    return true;
}

void AttachEmbeddedProfile(ByteSource& source, const BmpInfo& info, RawBitmapData* record) {
    if (info.headerSize < 124 || info.profileSize == 0 || info.colorSpaceType == kBmpProfileLinked) return;
    const uint64_t start = 14 + uint64_t{info.profileOffset};
    if (start + info.profileSize > source.Size() || !source.Seek(start)) return;
    std::vector<uint8_t> profile;
    try {
        profile.resize(info.profileSize);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!source.ReadExactly(profile.data(), profile.size())) return;
    if (record->operations != nullptr && record->operations->setICCProfile != nullptr)
        record->operations->setICCProfile(record, "Unknown", profile.data(), info.profileSize);
}

void Fail(BMPCodecData* state, RBInteger code, const char* message) { SetCodecError(&state->error, code, message); }

// The fourth byte of a 32-bit uncompressed file is reserved in the older
// headers and most writers leave it 0: when every pixel of the rows read has
// alpha 0, the file meant no alpha, and its pixels become opaque. A file
// with any alpha other than 0 keeps every alpha as stored.
void OpaqueWhenNoAlphaWasStored(const BmpInfo& info, RawBitmapData* record, int64_t rowsRead) {
    if (info.bitCount != 32 || info.compression != kBmpRGB || record->alphaOffset == kAbsentChannel) return;
    const int64_t rows = info.Rows();
    auto destinationRow = [&](int64_t i) {
        return record->pixels + (info.TopDown() ? i : rows - 1 - i) * record->RowBytes;
    };
    for (int64_t i = 0; i < rowsRead; ++i) {
        const uint8_t* a = destinationRow(i) + record->alphaOffset;
        for (int64_t x = 0; x < info.width; ++x, a += record->PixelBytes)
            if (*a != 0) return;
    }
    for (int64_t i = 0; i < rowsRead; ++i) {
        uint8_t* a = destinationRow(i) + record->alphaOffset;
        for (int64_t x = 0; x < info.width; ++x, a += record->PixelBytes) *a = 255;
    }
}

}  // namespace

REALobject BMPImporter_Open(ByteSource& source, BMPCodecData* state) {
    BmpInfo info;
    const char* message = nullptr;
    if (!ReadBmpHeaders(source, &info, &message) || !CheckBmpImage(info, &message)) {
        Fail(state, kUnsupportedFormat, message);
        return nullptr;
    }
    const int64_t rows = info.Rows();
    const int64_t rowBytes = BmpRowBytes(info.width, info.bitCount);
    const bool compressed = info.compression == kBmpRLE4 || info.compression == kBmpRLE8;
    Palette palette;
    if (info.HasPalette() && !ReadPalette(source, info, &palette)) {
        Fail(state, kUnsupportedFormat, "Error reading color table");
        return nullptr;
    }
    if (!SeekToPixels(source, info)) {
        Fail(state, kUnsupportedFormat, kPixelsShort);
        return nullptr;
    }
    // Uncompressed rows must all be there before a bitmap is made for them.
    if (!compressed && source.Size() != UINT64_MAX && rows != 0 &&
        uint64_t(rowBytes) > (source.Size() - source.Position()) / uint64_t(rows)) {
        Fail(state, kUnsupportedFormat, kPixelsShort);
        return nullptr;
    }

    const bool alpha = info.bitCount == 32 || (info.bitCount == 16 && info.hasAlphaMask && info.masks[3] != 0);
    CreateFailure failure;
    REALobject bitmap = CreateRawBitmap(info.width, rows, 0, alpha ? kFormat_RGBA : kFormat_RGB, &failure);
    if (bitmap == nullptr) {
        // A host that has no RawBitmap to give ends the import with nil and no error.
        if (failure != CreateFailure::kNoClass) Fail(state, kOutOfMemory, "Not enough memory for the bitmap");
        return nullptr;
    }
    RawBitmapData* record = GetRawBitmapData(bitmap);
    record->HorizontalResolution = ResolutionOf(info.xPixelsPerMetre);
    record->VerticalResolution = ResolutionOf(info.yPixelsPerMetre);
    const Destination dst{record, record->redOffset, record->greenOffset, record->blueOffset, record->alphaOffset};
    const RowDecoder decoder(info, palette, dst);

    std::vector<uint8_t> buffer;
    try {
        buffer.resize(compressed ? size_t(info.width) : size_t(rowBytes));
    } catch (const std::bad_alloc&) {
        REALUnlockObject(bitmap);
        Fail(state, kOutOfMemory, "Not enough memory for the bitmap");
        return nullptr;
    }
    RleRows rle(source, info);
    ProgressReporter progress(state->ProgressHandler, &state->Aborted);
    bool aborted = false;
    int64_t rowsRead = 0;
    for (int64_t i = 0; i < rows; ++i) {
        const int64_t row = info.TopDown() ? i : rows - 1 - i;
        if (!(compressed ? rle.Next(buffer.data()) : source.ReadExactly(buffer.data(), buffer.size()))) {
            REALUnlockObject(bitmap);
            Fail(state, kUnsupportedFormat, kPixelsShort);
            return nullptr;
        }
        if (compressed) {
            decoder.FromIndices(buffer.data(), row);
        } else {
            decoder.FromStored(buffer.data(), row);
        }
        if (i % kProgressRows == 0 && progress.Report(uint64_t(i + 1), uint64_t(rows), 0)) {
            aborted = true;
            rowsRead = i + 1;
            break;
        }
    }
    if (!aborted) rowsRead = rows;
    OpaqueWhenNoAlphaWasStored(info, record, rowsRead);
    if (!aborted) progress.Report(uint64_t(rows), uint64_t(rows), 100);
    AttachEmbeddedProfile(source, info, record);
    return bitmap;
}

REALobject BMPImporter_ReadHeader(ByteSource& source, BMPCodecData* state) {
    BmpInfo info;
    const char* message = nullptr;
    if (!ReadBmpHeaders(source, &info, &message) || !CheckBmpImage(info, &message)) {
        Fail(state, kUnsupportedFormat, message);
        return nullptr;
    }
    REALobject description = CreateRawBitmapDescription();
    RawBitmapDescriptionData* d = description ? GetRawBitmapDescriptionData(description) : nullptr;
    if (d == nullptr) {
        if (description != nullptr) REALUnlockObject(description);
        Fail(state, kUnsupportedFormat, "Could not create a RawBitmapDescription");
        return nullptr;
    }
    d->width = info.width;
    d->height = info.Rows();
    d->hasAlpha = false;
    d->depth = info.bitCount;
    d->palette = info.HasPalette();
    d->lossy = false;
    return description;
}
