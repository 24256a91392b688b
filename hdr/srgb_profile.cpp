// The "sRGB built-in" profile, written out field by field: a header, eleven
// tags (description, copyright, white point, chromatic adaptation, the three
// colorants, one parametric curve shared by the three channels, the
// chromaticities) and their data, big-endian as ICC profiles are. It is the
// standard sRGB profile LittleCMS makes, byte for byte (its tag order, and
// its numbers as the exact s15.16 words it stores), with a fixed creation
// date and version 4.3.
#include "hdr/srgb_profile.h"

#include <cstring>
#include <string>

namespace {

class ProfileWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint32_t v) {
        U8(uint8_t(v >> 8));
        U8(uint8_t(v));
    }
    void U32(uint32_t v) {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Signature(const char (&s)[5]) {
        for (int i = 0; i < 4; ++i) U8(uint8_t(s[i]));
    }
    // Fixed-point numbers as their stored words: value x 65536, rounded.
    void Fixed16(int32_t word) { U32(static_cast<uint32_t>(word)); }
    void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void Pad4() { Zeros((4 - bytes_.size() % 4) % 4); }
    void PutU32At(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    }
    size_t Size() const { return bytes_.size(); }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// A multi-localized Unicode text with one English (US) record.
void Text(ProfileWriter& w, const std::string& text) {
    w.Signature("mluc");
    w.Zeros(4);
    w.U32(1);   // records
    w.U32(12);  // record size
    w.U8('e');
    w.U8('n');
    w.U8('U');
    w.U8('S');
    w.U32(uint32_t(text.size() * 2));
    w.U32(28);                              // offset of the text from the tag's start
    for (char c : text) w.U16(uint8_t(c));  // ASCII text as UTF-16BE
}

void XYZ(ProfileWriter& w, int32_t x, int32_t y, int32_t z) {
    w.Signature("XYZ ");
    w.Zeros(4);
    w.Fixed16(x);
    w.Fixed16(y);
    w.Fixed16(z);
}

// D50 (0.9642, 1.0, 0.8249), the connection space's white.
constexpr int32_t kD50[3] = {0xF6D6, 0x10000, 0xD32D};

std::vector<uint8_t> MakeProfile() {
    ProfileWriter w;
    // Header.
    w.U32(0);  // size, filled in last
    w.Signature("lcms");
    w.U32(0x04300000);  // version 4.3
    w.Signature("mntr");
    w.Signature("RGB ");
    w.Signature("XYZ ");
    for (uint32_t v : {2020u, 1u, 18u, 15u, 43u, 47u}) w.U16(v);
    w.Signature("acsp");
    w.Signature("APPL");
    w.U32(0);    // flags
    w.U32(0);    // device manufacturer
    w.U32(0);    // device model
    w.Zeros(8);  // device attributes
    w.U32(0);    // rendering intent: perceptual
    for (int32_t v : kD50) w.Fixed16(v);
    w.Signature("lcms");
    w.Zeros(16);  // profile ID: not computed
    w.Zeros(28);

    // Tag table: signature, offset, size; rTRC, gTRC and bTRC share one curve.
    struct Tag {
        char signature[5];
        int data;  // index into the data blocks below
    };
    const Tag tags[] = {{"desc", 0}, {"cprt", 1}, {"wtpt", 2}, {"chad", 3}, {"rXYZ", 4}, {"bXYZ", 5},
                        {"gXYZ", 6}, {"rTRC", 7}, {"gTRC", 7}, {"bTRC", 7}, {"chrm", 8}};
    w.U32(static_cast<uint32_t>(std::size(tags)));
    const size_t table = w.Size();
    w.Zeros(std::size(tags) * 12);

    size_t offsets[9], sizes[9];
    auto block = [&](int index, auto&& write) {
        offsets[index] = w.Size();
        write();
        sizes[index] = w.Size() - offsets[index];
        w.Pad4();
    };
    block(0, [&] { Text(w, "sRGB built-in"); });
    block(1, [&] { Text(w, "No copyright, use freely"); });
    block(2, [&] { XYZ(w, kD50[0], kD50[1], kD50[2]); });
    block(3, [&] {  // Bradford adaptation from D65 to D50, row by row
        w.Signature("sf32");
        w.Zeros(4);
        for (int32_t v : {0x10C42, 0x5DE, -0xCDB, 0x793, 0xFD90, -0x45F, -0x25E, 0x3DC, 0xC06E}) w.Fixed16(v);
    });
    // The colorants: the sRGB primaries adapted to D50 (red 0.4361, 0.2225,
    // 0.0139; blue 0.1431, 0.0606, 0.7139; green 0.3851, 0.7169, 0.0971).
    block(4, [&] { XYZ(w, 0x6FA0, 0x38F5, 0x0390); });
    block(5, [&] { XYZ(w, 0x249F, 0x0F84, 0xB6C3); });
    block(6, [&] { XYZ(w, 0x6297, 0xB787, 0x18D9); });
    block(7, [&] {  // parametric curve, function type 3: gamma 2.4, 1/1.055, 0.055/1.055, 1/12.92, 0.04045
        w.Signature("para");
        w.Zeros(4);
        w.U16(3);
        w.Zeros(2);
        for (int32_t v : {0x26666, 0xF2A7, 0x0D59, 0x13D0, 0x0A5B}) w.Fixed16(v);
    });
    block(8, [&] {  // the primaries' chromaticities 0.64/0.33, 0.30/0.60, 0.15/0.06 (u16.16)
        w.Signature("chrm");
        w.Zeros(4);
        w.U16(3);  // channels
        w.U16(0);  // colorant type: given by the values
        for (int32_t v : {0xA3D7, 0x547B, 0x4CCD, 0x999A, 0x2666, 0x0F5C}) w.Fixed16(v);
    });
    for (size_t i = 0; i < std::size(tags); ++i) {
        const size_t at = table + i * 12;
        uint32_t signature = 0;
        for (int c = 0; c < 4; ++c) signature = signature << 8 | uint8_t(tags[i].signature[c]);
        w.PutU32At(at, signature);
        w.PutU32At(at + 4, uint32_t(offsets[tags[i].data]));
        w.PutU32At(at + 8, uint32_t(sizes[tags[i].data]));
    }
    w.PutU32At(0, uint32_t(w.Size()));
    return std::move(w.Bytes());
}

}  // namespace

const std::vector<uint8_t>& SRGBBuiltInProfile() {
    static const std::vector<uint8_t> profile = MakeProfile();
    return profile;
}
