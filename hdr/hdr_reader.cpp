// Reading Radiance RGBE images: the header, then scanlines that are flat or
// run-length coded by planes, each pixel turned into 8-bit, 16-bit or float
// display values (or radiance as stored) through the tables of hdr_curves,
// placed as the resolution line's orientation says, so that the bitmap shows
// the picture upright. Scanlines are decoded in order; big images are put
// through the tables in bands of scanlines on several threads.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "codecsupport/buffered_input.h"
#include "codecsupport/rawbitmap_client.h"
#include "hdr/hdr_codec.h"
#include "hdr/hdr_curves.h"
#include "hdr/srgb_profile.h"
#include "runtime/band_crew.h"

namespace {

// Sides beyond this are not images but damage.
constexpr int64_t kLargestSide = int64_t{1} << 24;

void Fail(HDRImporterData* state, RBInteger code, const std::string& message) {
    SetCodecError(&state->error, code, message.c_str());
}

// The four run-length coded planes of a scanline of `w` pixels, one after
// another, from `in` (BufferedInput or WindowPieces).
template <typename Pieces>
bool ReadPlanes(Pieces& in, size_t w, uint8_t* rgbe, std::string* error) {
    for (size_t plane = 0; plane < 4; ++plane) {
        uint8_t* out = rgbe + plane * w;
        size_t x = 0;
        while (x < w) {
            const uint8_t* pair = in.Take(2);
            if (pair == nullptr) {
                *error = "HDR read error";
                return false;
            }
            size_t count = pair[0];
            const bool run = count > 128;
            if (run) count -= 128;
            if (count == 0 || count > w - x) {
                *error = "HDR bad file format: bad scanline data\n";
                return false;
            }
            if (run) {
                std::memset(out + x, pair[1], count);
            } else {
                out[x] = pair[1];
                if (count > 1) {
                    const uint8_t* rest = in.Take(count - 1);
                    if (rest == nullptr) {
                        *error = "HDR read error";
                        return false;
                    }
                    std::memcpy(out + x + 1, rest, count - 1);
                }
            }
            x += count;
        }
    }
    return true;
}

// Reads one scanline of `width` pixels into `rgbe`: run-length scanlines as
// four planes one after another (red, green, blue, exponent; *planar set),
// flat ones as 4 bytes a pixel. False with the message in `error`.
bool ReadScanline(BufferedInput& in, int64_t width, uint8_t* rgbe, bool* planar, std::string* error) {
    const size_t w = static_cast<size_t>(width);
    *planar = false;
    auto flat = [&](size_t from) {
        const uint8_t* p = in.Take((w - from) * 4);
        if (p == nullptr) {
            *error = "HDR read error";
            return false;
        }
        std::memcpy(rgbe + from * 4, p, (w - from) * 4);
        return true;
    };
    if (width < 8 || width > 0x7FFF) return flat(0);
    const uint8_t* start = in.Take(4);
    if (start == nullptr) {
        *error = "HDR read error";
        return false;
    }
    if (start[0] != 2 || start[1] != 2 || (start[2] & 0x80) != 0) {
        std::memcpy(rgbe, start, 4);
        return flat(1);
    }
    if ((size_t(start[2]) << 8 | start[3]) != w) {
        *error = "HDR bad file format: wrong scanline width\n";
        return false;
    }
    *planar = true;
    // From a window over the bytes when the source gives one (a scanline
    // takes at most two bytes a pixel in each plane), else piece by piece.
    size_t windowBytes = 0;
    if (const uint8_t* window = in.Window(8 * w, &windowBytes)) {
        WindowPieces pieces{window, window + windowBytes};
        const bool read = ReadPlanes(pieces, w, rgbe, error);
        in.Consume(size_t(pieces.next - window));
        return read;
    }
    return ReadPlanes(in, w, rgbe, error);
}

// Output samples (three per pixel) from RGBE bytes, through a table.
template <typename T>
void ConvertPixels(const uint8_t* rgbe, bool planar, size_t pixels, const T* table, T* out) {
    if (planar) {
        const uint8_t *r = rgbe, *g = rgbe + pixels, *b = rgbe + 2 * pixels, *e = rgbe + 3 * pixels;
        for (size_t x = 0; x < pixels; ++x, out += 3) {
            out[0] = table[size_t(r[x]) << 8 | e[x]];
            out[1] = table[size_t(g[x]) << 8 | e[x]];
            out[2] = table[size_t(b[x]) << 8 | e[x]];
        }
        return;
    }
    for (size_t x = 0; x < pixels; ++x, rgbe += 4, out += 3) {
        const uint8_t e = rgbe[3];
        out[0] = table[size_t(rgbe[0]) << 8 | e];
        out[1] = table[size_t(rgbe[1]) << 8 | e];
        out[2] = table[size_t(rgbe[2]) << 8 | e];
    }
}

// The components of a scanline that the display curve clamps.
RBInteger CountClamped(const uint8_t* rgbe, bool planar, size_t pixels) {
    RBInteger count = 0;
    if (planar) {
        const uint8_t* e = rgbe + 3 * pixels;
        for (size_t c = 0; c < 3; ++c)
            for (size_t x = 0; x < pixels; ++x) count += ClampedForDisplay(rgbe[c * pixels + x], e[x]);
        return count;
    }
    for (size_t x = 0; x < pixels; ++x, rgbe += 4)
        for (size_t c = 0; c < 3; ++c) count += ClampedForDisplay(rgbe[c], rgbe[3]);
    return count;
}

// Attaches the built-in profile through the record's fields, with the
// allocator every deliverable shares for them.
bool AttachProfile(RawBitmapData* bitmap) {
    const std::vector<uint8_t>& profile = SRGBBuiltInProfile();
    const size_t nameBytes = std::strlen(kSRGBProfileName) + 1;
    auto* name = static_cast<char*>(std::malloc(nameBytes));
    auto* data = static_cast<uint8_t*>(std::malloc(profile.size()));
    if (name == nullptr || data == nullptr) {
        std::free(name);
        std::free(data);
        return false;
    }
    std::memcpy(name, kSRGBProfileName, nameBytes);
    std::memcpy(data, profile.data(), profile.size());
    std::free(bitmap->iccProfileName);
    std::free(bitmap->iccProfileData);
    bitmap->iccProfileName = name;
    bitmap->iccProfileLength = static_cast<uint32_t>(profile.size());
    bitmap->iccProfileData = data;
    return true;
}

REALobject Import(ByteSource& source, RBInteger format, HDRImporterData* state) {
    BufferedInput in(source);
    RGBEHeaderInfo info;
    std::string error;
    if (!RGBE_ReadHeader(in, &info, &error)) {
        Fail(state, kUnsupportedFormat, error);
        return nullptr;
    }
    state->Gamma = (info.valid & RGBEHeaderInfo::kGamma) ? GammaProperty(info.gamma) : 1.8f;

    // Scanlines are rows (orientations 1 to 4) or columns (5 to 8).
    const int64_t lines = info.scanlines, length = info.scanlineLength;
    if (lines <= 0 || length <= 0 || lines > kLargestSide || length > kLargestSide) {
        Fail(state, kUnsupportedFormat, "HDR bad file format: bad image size\n");
        return nullptr;
    }
    const bool columns = info.orientation >= 5;
    const int64_t width = columns ? lines : length, height = columns ? length : lines;
    // The smallest a scanline can be: flat pixels, or the marker and one pair per 128 bytes of each plane.
    const uint64_t smallest = (length < 8 || length > 0x7FFF)
                                  ? uint64_t(length) * 4
                                  : std::min<uint64_t>(uint64_t(length) * 4, 4 + 8 * ((uint64_t(length) + 127) / 128));
    if (in.Remaining() / smallest < uint64_t(lines)) {
        Fail(state, kUnsupportedFormat, "HDR read error");
        return nullptr;
    }

    const size_t pixelBytes = format == kImportRGB ? 3 : format == kImportRRGGBB ? 6 : 12;
    const bool display = format != kImportRadiance;
    const RBInteger layouts[] = {kFormat_RGB, kFormat_RRGGBB, kFormat_RGBf, kFormat_RGBf};
    // Where pixel j of scanline k goes. -Y: top to bottom, +Y: bottom up;
    // +X: left to right, -X: right to left.
    const int o = info.orientation;
    const bool down = o == 1 || o == 2 || o == 5 || o == 8;   // -Y
    const bool right = o == 1 || o == 4 || o == 5 || o == 6;  // +X
    // Scanlines are decoded here a chunk at a time, then put through the
    // curve and placed in bands of scanlines. On several threads (a big
    // image), the calling thread decodes the next chunk while the others
    // convert the current one, into a second chunk of its own.
    const size_t lineBytes = size_t(length) * 4;
    const int threads = CodecBandThreads(uint64_t(width) * uint64_t(height));
    const size_t chunkLines = CodecChunkRows(size_t(lines), size_t(length), threads);
    struct DecodedChunk {
        std::vector<uint8_t> rgbe, planar;
    };
    DecodedChunk chunks[2];
    const bool overlap = threads > 1;
    try {
        for (int c = 0; c < (overlap ? 2 : 1); ++c) {
            chunks[c].rgbe.resize(chunkLines * lineBytes);
            chunks[c].planar.resize(chunkLines);
        }
    } catch (const std::bad_alloc&) {
        Fail(state, kOutOfMemory, "HDR error: unable to allocate buffer space\n");
        return nullptr;
    }
    CreateFailure failure;
    REALobject bitmap = CreateRawBitmap(width, height, 0, layouts[format], &failure);
    if (bitmap == nullptr) {
        // A host that has no RawBitmap to give ends the import with nil and no error.
        if (failure != CreateFailure::kNoClass)
            Fail(state, kOutOfMemory, "HDR error: unable to allocate buffer space\n");
        return nullptr;
    }
    RawBitmapData* out = GetRawBitmapData(bitmap);
    const size_t step = size_t(out->PixelBytes);
    // Upright rows of tightly packed pixels are converted straight into the
    // bitmap; others through scanlines of samples placed afterwards.
    const bool direct = !columns && right && step == pixelBytes;
    std::vector<uint8_t> samples;
    try {
        if (!direct) samples.resize(chunkLines * size_t(length) * pixelBytes);
    } catch (const std::bad_alloc&) {
        REALUnlockObject(bitmap);
        Fail(state, kOutOfMemory, "HDR error: unable to allocate buffer space\n");
        return nullptr;
    }

    // One decoded scanline (number k, at `line` of the chunk) through the curve into place.
    auto convertLine = [&](const DecodedChunk& chunk, int64_t k, size_t line) -> RBInteger {
        const uint8_t* coded = chunk.rgbe.data() + line * lineBytes;
        const bool planes = chunk.planar[line] != 0;
        uint8_t* target = direct ? out->pixels + (down ? k : height - 1 - k) * out->RowBytes
                                 : samples.data() + line * size_t(length) * pixelBytes;
        switch (format) {
            case kImportRGB: ConvertPixels(coded, planes, size_t(length), ImportTable8(), target); break;
            case kImportRRGGBB:
                ConvertPixels(coded, planes, size_t(length), ImportTable16(), reinterpret_cast<uint16_t*>(target));
                break;
            case kImportRGBf:
                ConvertPixels(coded, planes, size_t(length), ImportTableFloat(), reinterpret_cast<float*>(target));
                break;
            default:
                ConvertPixels(coded, planes, size_t(length), ImportTableRadiance(), reinterpret_cast<float*>(target));
                break;
        }
        if (!direct && !columns) {
            uint8_t* row = out->pixels + (down ? k : height - 1 - k) * out->RowBytes;
            for (int64_t j = 0; j < length; ++j)
                std::memcpy(row + size_t(right ? j : width - 1 - j) * step, target + size_t(j) * pixelBytes,
                            pixelBytes);
        } else if (!direct) {
            const int64_t x = right ? k : width - 1 - k;
            for (int64_t j = 0; j < length; ++j) {
                const int64_t y = down ? j : height - 1 - j;
                std::memcpy(out->pixels + y * out->RowBytes + x * int64_t(step), target + size_t(j) * pixelBytes,
                            pixelBytes);
            }
        }
        return display ? CountClamped(coded, planes, size_t(length)) : 0;
    };

    // The chunk of scanlines from `first` on, decoded (on the calling thread only).
    auto decodeChunk = [&](int64_t first, DecodedChunk& chunk) {
        const size_t count = std::min(chunkLines, size_t(lines - first));
        for (size_t line = 0; line < count; ++line) {
            bool planes = false;
            if (!ReadScanline(in, length, chunk.rgbe.data() + line * lineBytes, &planes, &error)) return false;
            chunk.planar[line] = planes;
        }
        return true;
    };
    std::atomic<RBInteger> clipped{0};
    auto convertLines = [&](const DecodedChunk& chunk, int64_t first, size_t begin, size_t end) {
        RBInteger band = 0;
        for (size_t line = begin; line < end; ++line) band += convertLine(chunk, first + int64_t(line), line);
        clipped.fetch_add(band, std::memory_order_relaxed);
    };
    BandCrew crew(threads);
    bool decoded = decodeChunk(0, chunks[0]);
    for (int64_t first = 0, k = 0; decoded && first < lines; first += int64_t(chunkLines), ++k) {
        const size_t count = std::min(chunkLines, size_t(lines - first));
        const int64_t next = first + int64_t(chunkLines);
        const DecodedChunk& current = chunks[overlap ? k % 2 : 0];
        if (!overlap) {
            convertLines(current, first, 0, count);
            if (next < lines) decoded = decodeChunk(next, chunks[0]);
            continue;
        }
        // Part 0, on the calling thread, decodes the next chunk; the other
        // parts convert this one's scanlines between them.
        const size_t converters = size_t(threads) - 1;
        crew.Run(size_t(threads), 1, [&](size_t begin, size_t end) {
            for (size_t part = begin; part < end; ++part) {
                if (part == 0) {
                    if (next < lines) decoded = decodeChunk(next, chunks[(k + 1) % 2]);
                } else {
                    convertLines(current, first, count * (part - 1) / converters, count * part / converters);
                }
            }
        });
    }
    if (!decoded) {
        REALUnlockObject(bitmap);
        Fail(state, kUnsupportedFormat, error);
        return nullptr;
    }
    // Display values are sRGB-encoded and carry the built-in profile;
    // radiance is scene-referred light, which no display profile describes.
    if (display && !AttachProfile(out)) {
        REALUnlockObject(bitmap);
        Fail(state, kOutOfMemory, "HDR error: unable to allocate buffer space\n");
        return nullptr;
    }
    state->ClippedSamples = clipped.load();
    // Success clears what an earlier failure left.
    state->error.LastError = kNoError;
    ClearCodecMessage(&state->error);
    return bitmap;
}

}  // namespace

REALobject HDRImporter_Import(ByteSource& source, RBInteger format, HDRImporterData* state) {
    state->ClippedSamples = 0;
    // The radiance import has members of its own; ImportFormat has no such entry.
    if (format < kImportRGB || format > kImportRGBf) {
        Fail(state, kInvalidParameter, "format is not an ImportFormat");
        return nullptr;
    }
    return Import(source, format, state);
}

REALobject HDRImporter_ImportRadiance(ByteSource& source, HDRImporterData* state) {
    state->ClippedSamples = 0;
    return Import(source, kImportRadiance, state);
}
