// The "sRGB built-in" profile, written out field by field: a header, eleven
// tags (description, copyright, white point, chromatic adaptation, the three
// colorants, one parametric curve shared by the three channels, the
// chromaticities) and their data, big-endian as ICC profiles are.
#include "hdr/srgb_profile.h"

#include <cmath>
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
    void S15Fixed16(double v) { U32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536.0)))); }
    void U16Fixed16(double v) { U32(static_cast<uint32_t>(std::lround(v * 65536.0))); }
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
    w.U32(28);  // offset of the text from the tag's start
    for (char c : text) w.U16(uint8_t(c));  // ASCII text as UTF-16BE
}

void XYZ(ProfileWriter& w, double x, double y, double z) {
    w.Signature("XYZ ");
    w.Zeros(4);
    w.S15Fixed16(x);
    w.S15Fixed16(y);
    w.S15Fixed16(z);
}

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
    w.S15Fixed16(0.9642);  // D50
    w.S15Fixed16(1.0);
    w.S15Fixed16(0.8249);
    w.Signature("lcms");
    w.Zeros(16);  // profile ID: not computed
    w.Zeros(28);

    // Tag table: signature, offset, size; rTRC, gTRC and bTRC share one curve.
    struct Tag {
        char signature[5];
        int data;  // index into the data blocks below
    };
    const Tag tags[] = {{"desc", 0}, {"cprt", 1}, {"wtpt", 2}, {"chad", 3}, {"rXYZ", 4}, {"gXYZ", 5},
                        {"bXYZ", 6}, {"rTRC", 7}, {"gTRC", 7}, {"bTRC", 7}, {"chrm", 8}};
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
    block(2, [&] { XYZ(w, 0.9642, 1.0, 0.8249); });
    block(3, [&] {  // Bradford adaptation from D65 to D50
        w.Signature("sf32");
        w.Zeros(4);
        for (double v : {1.047882, 0.022918, -0.050217, 0.029586, 0.990478, -0.017075, -0.009247, 0.015061, 0.751678})
            w.S15Fixed16(v);
    });
    block(4, [&] { XYZ(w, 0.436066, 0.222488, 0.013916); });
    block(5, [&] { XYZ(w, 0.385147, 0.716873, 0.097076); });
    block(6, [&] { XYZ(w, 0.143066, 0.060608, 0.714096); });
    block(7, [&] {  // parametric curve, function type 3
        w.Signature("para");
        w.Zeros(4);
        w.U16(3);
        w.Zeros(2);
        for (double v : {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}) w.S15Fixed16(v);
    });
    block(8, [&] {
        w.Signature("chrm");
        w.Zeros(4);
        w.U16(3);  // channels
        w.U16(0);  // colorant type: given by the values
        for (double v : {0.64, 0.33, 0.30, 0.60, 0.15, 0.06}) w.U16Fixed16(v);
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
