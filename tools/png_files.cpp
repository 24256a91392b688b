/*
 * Reads and writes PNG files with libspng, moving pixels straight between the file and a
 * RawBitmap's record. Reading opens a decoder on the header, and from the colour type, depth and
 * any transparency chunk chooses both the bitmap layout and libspng's output format. It then makes
 * a bitmap of that layout, decodes row by row into its buffer and copies the ICC profile and pHYs
 * resolution across. Writing first converts a layout PNG cannot hold to a substitute, maps the
 * resulting layout to a colour type and depth, sets iCCP and pHYs, and encodes row by row from the
 * record.
 */
#include "tools/png_files.h"

#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "core/raw_bitmap.h"

namespace tool {

namespace {

// The eight bytes every PNG file starts with; the array's terminating null is a ninth byte that
// IsPngFile never compares.
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
// Exact by definition; turns pHYs pixels per metre into pixels per inch and back.
constexpr double kMetresPerInch = 0.0254;

// Deleters so the context and the C file are released on every early return; unique_ptr never
// calls them for a null pointer.
struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;
using File = std::unique_ptr<std::FILE, FileClose>;

// libspng's own text for an error code, used as the reason that callers return.
std::string Problem(int error) { return spng_strerror(error); }

// A decoder over the file, with the header read; null with the reason.
Context OpenDecoder(const std::string& path, File* file, spng_ihdr* header, std::string* problem) {
    file->reset(std::fopen(path.c_str(), "rb"));
    if (!*file) {
        *problem = std::strerror(errno);
        return nullptr;
    }
    Context context(spng_ctx_new(0));
    if (!context) {
        *problem = "out of memory";
        return nullptr;
    }
    // The decoder reads from the caller's file, which each caller declares before the context, so
    // the context is destroyed first; the header is read here so callers know size, colour type
    // and depth before deciding anything.
    int error = spng_set_png_file(context.get(), file->get());
    if (error == 0) error = spng_get_ihdr(context.get(), header);
    if (error != 0) {
        *problem = Problem(error);
        return nullptr;
    }
    return context;
}

// How a kind of file is decoded: the layout it lands in, libspng's output
// format for it and whether the transparency chunk becomes alpha.
struct Decoding {
    // The RawBitmapFormat entry name the bitmap is created with.
    const char* layout;
    // An SPNG_FMT_ value; SPNG_FMT_PNG keeps the file's own sample layout and depth unchanged.
    int format;
    // When true, decoding passes SPNG_DECODE_TRNS so the tRNS colour or palette alphas become an
    // alpha channel.
    bool transparency;
};

// For a 16-bit RGB file with tRNS, wide is true, so the layout is RRGGBBAA and libspng expands to
// RGBA16 with the transparent colour turned into alpha; without tRNS it stays RRGGBB in the file's
// own format.
Decoding DecodingFor(int colorType, int bitDepth, bool transparencyChunk) {
    const bool wide = bitDepth == 16;
    switch (colorType) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            if (transparencyChunk) return {wide ? "ggAA" : "gA", wide ? SPNG_FMT_GA16 : SPNG_FMT_GA8, true};
            if (wide) return {"gg", SPNG_FMT_PNG, false};
            // Depths below 8 are scaled to 8 bits (1 becomes 255 in a 1-bit file).
            return {"g", bitDepth == 8 ? SPNG_FMT_PNG : SPNG_FMT_G8, false};
        case SPNG_COLOR_TYPE_TRUECOLOR:
            if (transparencyChunk) return {wide ? "RRGGBBAA" : "RGBA", wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8, true};
            return {wide ? "RRGGBB" : "RGB", SPNG_FMT_PNG, false};
        // Palette files have no layout of their own: indices are expanded to 8-bit RGB, or to RGBA
        // when tRNS supplies palette alphas, whatever the index depth.
        case SPNG_COLOR_TYPE_INDEXED:
            if (transparencyChunk) return {"RGBA", SPNG_FMT_RGBA8, true};
            return {"RGB", SPNG_FMT_RGB8, false};
        // Types that already carry alpha ignore tRNS, so transparency stays false here.
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return {wide ? "ggAA" : "gA", SPNG_FMT_PNG, false};
        // Every other colour type value reaches this branch and is treated as RGB with alpha.
        default:  // SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
            return {wide ? "RRGGBBAA" : "RGBA", SPNG_FMT_PNG, false};
    }
}

// The PNG colour type and depth that hold a layout as it is; colorType -1
// when PNG holds it only after a conversion.
struct Encoding {
    int colorType;
    int bitDepth;
};

// Exactly the eight layouts DecodingFor can produce map directly, so a bitmap read from a PNG
// writes back without conversion; any other name, including one that differs only in channel
// order, gives -1.
Encoding EncodingFor(const std::string& layout) {
    if (layout == "g") return {SPNG_COLOR_TYPE_GRAYSCALE, 8};
    if (layout == "gg") return {SPNG_COLOR_TYPE_GRAYSCALE, 16};
    if (layout == "gA") return {SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8};
    if (layout == "ggAA") return {SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16};
    if (layout == "RGB") return {SPNG_COLOR_TYPE_TRUECOLOR, 8};
    if (layout == "RRGGBB") return {SPNG_COLOR_TYPE_TRUECOLOR, 16};
    if (layout == "RGBA") return {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8};
    if (layout == "RRGGBBAA") return {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16};
    return {-1, 0};
}

// The layout PNG holds that a layout is written as, and whether going there
// changes values (rather than only the order of channels or padding).
struct Substitute {
    const char* layout;
    bool changesValues;
};

// Chooses by name first, then by the bitmap's alpha and depth: any other 16-bit layout with alpha
// becomes RRGGBBAA, an 8-bit one without alpha RGB. Ag only swaps channel order, so it is marked
// as keeping values; RGBf goes to RRGGBB whatever `alpha` says.
Substitute SubstituteFor(const std::string& layout, bool alpha, int depth) {
    if (layout == "Ag") return {"gA", false};
    if (layout == "CMYK" || layout == "CMYKA") return {alpha ? "RGBA" : "RGB", true};
    if (layout == "CCMMYYKK" || layout == "CCMMYYKKAA") return {alpha ? "RRGGBBAA" : "RRGGBB", true};
    if (layout == "RGBf") return {"RRGGBB", true};
    if (depth == 16) return {alpha ? "RRGGBBAA" : "RRGGBB", false};
    return {alpha ? "RGBA" : "RGB", false};
}

// The record behind a host RawBitmap value, whose pixels, sizes, profile and resolution both read
// and write use directly.
RawBitmapData* Record(host::Host& h, const host::Value& bitmap) {
    return static_cast<RawBitmapData*>(h.PluginData(bitmap, "RawBitmap"));
}

// Pixels per inch from a pHYs chunk in pixels per metre; 0 when it has none
// or gives only an aspect ratio.
int64_t PixelsPerInch(spng_ctx* context, bool horizontal) {
    spng_phys physical{};
    // A unit_specifier of 1 means metres; 0 gives only an aspect ratio, which yields no inch
    // figure.
    if (spng_get_phys(context, &physical) != 0 || physical.unit_specifier != 1) return 0;
    const uint32_t perMetre = horizontal ? physical.ppu_x : physical.ppu_y;
    // For example 2835 per metre × 0.0254 = 72.009, rounded to 72.
    return std::llround(perMetre * kMetresPerInch);
}

// The profile's name as iCCP wants it: 1 to 79 printable Latin-1
// characters without leading, trailing or double spaces.
std::string ProfileChunkName(const std::string& name) {
    std::string cleaned;
    for (unsigned char c : name) {
        // Keeps ASCII 32 to 126 and Latin-1 161 to 255, dropping control bytes and the 127 to 160
        // range.
        const bool printable = (c >= 32 && c <= 126) || c >= 161;
        if (!printable) continue;
        // A space is kept only after a non-space, removing leading and doubled spaces; trailing
        // ones go below. "  a  b " becomes "a b ", then "a b".
        if (c == ' ' && (cleaned.empty() || cleaned.back() == ' ')) continue;
        cleaned.push_back(static_cast<char>(c));
    }
    while (!cleaned.empty() && cleaned.back() == ' ') cleaned.pop_back();
    if (cleaned.size() > 79) cleaned.resize(79);
    // When every byte was dropped, a fixed name is used, since iCCP needs at least one character.
    return cleaned.empty() ? "ICC profile" : cleaned;
}

}  // namespace

bool IsPngFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    // A file shorter than eight bytes fails the read and counts as not PNG.
    return in.read(head, sizeof head) && std::equal(head, head + 8, kPngSignature);
}

bool HasPngExtension(const std::string& path) {
    // Only the last four characters are compared, case-insensitively, so "A.PNG" matches, and so
    // does ".png" on its own.
    if (path.size() < 4) return false;
    std::string extension = path.substr(path.size() - 4);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".png";
}

bool ReadPngKind(const std::string& path, PngKind* kind, std::string* problem) {
    File file;
    spng_ihdr header{};
    Context context = OpenDecoder(path, &file, &header, problem);
    if (!context) return false;
    kind->width = header.width;
    kind->height = header.height;
    kind->colorType = header.color_type;
    kind->bitDepth = header.bit_depth;
    kind->interlaced = header.interlace_method != 0;
    spng_trns transparency{};
    // Only whether tRNS is present is kept; its values do not affect the layout.
    kind->transparencyChunk = spng_get_trns(context.get(), &transparency) == 0;
    spng_iccp profile{};
    // Without an iCCP chunk the profile fields are left as they were.
    if (spng_get_iccp(context.get(), &profile) == 0) {
        kind->profileName = profile.profile_name;
        kind->profileBytes = profile.profile_len;
    }
    return true;
}

std::string DescribePngKind(const PngKind& kind) {
    // Indexed by PNG colour type; 1 and 5 are not PNG colour types and show "?".
    static const char* const kColourTypes[] = {"grey", "?", "RGB", "palette", "grey with alpha", "?", "RGB with alpha"};
    std::string text = kind.colorType >= 0 && kind.colorType <= 6 ? kColourTypes[kind.colorType] : "?";
    text += ", " + std::to_string(kind.bitDepth) + (kind.bitDepth == 1 ? " bit" : " bits");
    text += kind.colorType == SPNG_COLOR_TYPE_INDEXED ? " per index" : " per sample";
    if (kind.transparencyChunk) text += ", transparency chunk";
    if (kind.interlaced) text += ", interlaced";
    return text;
}

// Uses the same choice as ReadPngBitmap, so info reports the layout a read would produce.
std::string PngImportLayout(const PngKind& kind) {
    return DecodingFor(kind.colorType, kind.bitDepth, kind.transparencyChunk).layout;
}

host::Value ReadPngBitmap(host::Host& h, const std::string& path, std::string* problem) {
    File file;
    spng_ihdr header{};
    Context context = OpenDecoder(path, &file, &header, problem);
    if (!context) return {};
    spng_trns transparency{};
    const bool transparencyChunk = spng_get_trns(context.get(), &transparency) == 0;
    const Decoding decoding = DecodingFor(header.color_type, header.bit_depth, transparencyChunk);

    host::Value bitmap;
    try {
        // Created empty in the chosen layout; its record then supplies the buffer and the row
        // stride the rows are decoded into.
        bitmap = h.New("RawBitmap",
                       {h.NilOf("MemoryBlock"), host::Value(int64_t{header.width}), host::Value(int64_t{header.height}),
                        host::Value(int64_t{0}), h.Enum("RawBitmap.RawBitmapFormat", decoding.layout)});
    } catch (const host::RaisedException& e) {
        *problem = e.Message();
        return {};
    }
    RawBitmapData* record = Record(h, bitmap);
    if (record == nullptr || !record->IsValid) {
        *problem = "no bitmap of this size can be made";
        return {};
    }
    size_t imageBytes = 0;
    int error = spng_decoded_image_size(context.get(), decoding.format, &imageBytes);
    // Pixel bytes in one row, without any padding that RowBytes adds; each decoded row fills
    // exactly this much.
    const size_t rowBytes = static_cast<size_t>(record->Width * record->PixelBytes);
    // When libspng's size for this output format disagrees with the bitmap's (a 100-wide RGB8
    // image needs 300 bytes a row), decoding stops before anything is written.
    if (error == 0 && imageBytes != rowBytes * header.height) error = SPNG_EINTERNAL;
    // Progressive mode hands out rows one at a time, so each can go to its own offset in the
    // bitmap instead of one contiguous buffer.
    if (error == 0)
        error = spng_decode_image(context.get(), nullptr, 0, decoding.format,
                                  SPNG_DECODE_PROGRESSIVE | (decoding.transparency ? SPNG_DECODE_TRNS : 0));
    // Rows arrive in file order (pass by pass when interlaced); each lands
    // in its place in the bitmap.
    while (error == 0) {
        spng_row_info row{};
        error = spng_get_row_info(context.get(), &row);
        if (error != 0) break;
        error = spng_decode_row(context.get(), record->pixels + static_cast<size_t>(row.row_num) * record->RowBytes,
                                rowBytes);
    }
    // SPNG_EOI is the normal end after the last row; any other code, including the size mismatch
    // above, becomes the reason.
    if (error != SPNG_EOI) {
        *problem = Problem(error);
        return {};
    }
    spng_iccp profile{};
    // An iCCP chunk holding an empty profile is skipped.
    if (spng_get_iccp(context.get(), &profile) == 0 && profile.profile_len > 0)
        record->operations->setICCProfile(record, profile.profile_name, profile.profile,
                                          static_cast<uint32_t>(profile.profile_len));
    // Resolution is copied only when both axes give a positive inch figure, so an aspect-only pHYs
    // leaves the bitmap's own values.
    if (const int64_t x = PixelsPerInch(context.get(), true), y = PixelsPerInch(context.get(), false); x > 0 && y > 0) {
        record->HorizontalResolution = x;
        record->VerticalResolution = y;
    }
    return bitmap;
}

bool PngHoldsLayout(const std::string& layout) { return EncodingFor(layout).colorType >= 0; }

std::string WritePngBitmap(host::Host& h, const host::Value& given, const std::string& path,
                           const std::string& shownName, const std::function<bool()>& stop) {
    host::Value bitmap = given;
    // The layout is known by its RawBitmapFormat entry name, which is what SubstituteFor and
    // EncodingFor compare.
    const std::string layout = h.EnumEntryName("RawBitmap.RawBitmapFormat", bitmap.Get("ImageFormat").AsInteger());
    if (!PngHoldsLayout(layout)) {
        const Substitute substitute = SubstituteFor(layout, bitmap.Get("HasAlphaChannel").AsBoolean(),
                                                    static_cast<int>(bitmap.Get("Depth").AsInteger()));
        host::Value converted = bitmap.Call("Convert", {h.Enum("RawBitmap.RawBitmapFormat", substitute.layout)});
        if (converted.IsNil() || !converted.Get("IsValid").AsBoolean())
            return "the " + layout + " bitmap cannot be converted to " + substitute.layout;
        // The converted bitmap is given the original's ICC profile so that it is still written as
        // iCCP.
        converted.Call("CopyICCColorProfileFrom", {bitmap});
        // Only conversions that change values are announced; a channel reorder or dropped padding
        // happens silently.
        if (substitute.changesValues)
            std::fprintf(stderr, "pixeltool: %s: PNG does not hold %s bitmaps; converting to %s\n", shownName.c_str(),
                         layout.c_str(), substitute.layout);
        bitmap = converted;
    }
    RawBitmapData* record = Record(h, bitmap);
    // Read from the record because the bitmap may now be the converted one; every substitute
    // SubstituteFor names is among EncodingFor's layouts.
    const Encoding encoding = EncodingFor(h.EnumEntryName("RawBitmap.RawBitmapFormat", record->ImageFormat));

    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return std::strerror(errno);
    Context context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) return "out of memory";
    spng_ihdr header{};
    header.width = static_cast<uint32_t>(record->Width);
    header.height = static_cast<uint32_t>(record->Height);
    header.bit_depth = static_cast<uint8_t>(encoding.bitDepth);
    header.color_type = static_cast<uint8_t>(encoding.colorType);
    int error = spng_set_png_file(context.get(), file.get());
    if (error == 0) error = spng_set_ihdr(context.get(), &header);
    // iCCP is written only when the bitmap has profile bytes; a null name is treated as empty and
    // so gets the fixed name.
    if (error == 0 && record->iccProfileLength > 0) {
        spng_iccp profile{};
        const std::string name = ProfileChunkName(record->iccProfileName ? record->iccProfileName : "");
        // Copies the terminating null as well; the cleaned name is at most 79 characters, which
        // fits libspng's 80-byte profile_name.
        std::memcpy(profile.profile_name, name.c_str(), name.size() + 1);
        profile.profile_len = record->iccProfileLength;
        profile.profile = reinterpret_cast<char*>(record->iccProfileData);
        error = spng_set_iccp(context.get(), &profile);
    }
    // pHYs is skipped at 72 by 72 and whenever either value is not positive. For example 300 dpi
    // gives 300 / 0.0254 = 11811.02, written as 11811 per metre.
    if (error == 0 && (record->HorizontalResolution != 72 || record->VerticalResolution != 72) &&
        record->HorizontalResolution > 0 && record->VerticalResolution > 0) {
        spng_phys physical{};
        physical.ppu_x = static_cast<uint32_t>(std::llround(record->HorizontalResolution / kMetresPerInch));
        physical.ppu_y = static_cast<uint32_t>(std::llround(record->VerticalResolution / kMetresPerInch));
        physical.unit_specifier = 1;
        error = spng_set_phys(context.get(), &physical);
    }
    if (error == 0)
        error =
            spng_encode_image(context.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    const size_t rowBytes = static_cast<size_t>(record->Width * record->PixelBytes);
    for (int64_t y = 0; error == 0 && y < record->Height; ++y) {
        // Asked every 64 rows, starting at row 0, before that row is encoded; stopping returns at
        // once and leaves the partly written file on disk.
        if (stop && y % 64 == 0 && stop()) return "interrupted";
        error = spng_encode_row(context.get(), record->pixels + y * record->RowBytes, rowBytes);
    }
    if (error != SPNG_EOI) return Problem(error);
    // The encoder is freed while the file is still open, then the file is flushed and checked, so
    // a write error is reported here instead of being lost in the deleter.
    context.reset();
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) return std::strerror(errno);
    // release() hands the file to fclose so the deleter does not close it a second time.
    if (std::fclose(file.release()) != 0) return std::strerror(errno);
    return {};
}

}  // namespace tool
