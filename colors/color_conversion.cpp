// RGB to CMYK and back, on the 16-bit components; 8-bit twins follow.
#include <algorithm>

#include "colors/color_classes.h"

// The inverted channels give c, m and y in 0 to 1, and key is the smallest of them. Each ink is
// what remains above key, scaled to 1 - key. White gives all zeros; black gives key 65535 and no
// ink.
void ConvertRGBToCMYK(const RGBColorData* from, CMYKColorData* to) {
    const float c = 1.0f - from->Red16 / 65535.0f;
    const float m = 1.0f - from->Green16 / 65535.0f;
    const float y = 1.0f - from->Blue16 / 65535.0f;
    // Since c is never above 1, this starts k at c.
    float k = std::min(c, 1.0f);
    if (m < k) k = m;
    if (y < k) k = y;
    auto ink = [k](float v) { return static_cast<uint16_t>(static_cast<double>((v - k) / (1.0f - k)) * 65535.0); };
    // With k at 1 (pure black), 1 - k would be zero, so the inks are set to 0 instead of dividing.
    if (k == 1.0f) {
        to->Cyan16 = to->Magenta16 = to->Yellow16 = 0;
    } else {
        to->Cyan16 = ink(c);
        to->Magenta16 = ink(m);
        to->Yellow16 = ink(y);
    }
    to->Key16 = static_cast<uint16_t>(static_cast<double>(k) * 65535.0);
    to->Alpha16 = from->Alpha16;
    // The 8-bit twins are derived from the rounded 16-bit results, never computed separately.
    to->Cyan8 = EightBitTwin(to->Cyan16);
    to->Magenta8 = EightBitTwin(to->Magenta16);
    to->Yellow8 = EightBitTwin(to->Yellow16);
    to->Key8 = EightBitTwin(to->Key16);
    to->Alpha8 = EightBitTwin(to->Alpha16);
}

// Each channel is 1 minus the coverage k + ink (1 - k). Cyan 65535 with key 0 gives red 0, and key
// 65535 gives black whatever the inks.
void ConvertCMYKToRGB(const CMYKColorData* from, RGBColorData* to) {
    const float c = from->Cyan16 / 65535.0f, m = from->Magenta16 / 65535.0f, y = from->Yellow16 / 65535.0f;
    const float k = from->Key16 / 65535.0f, t = 1.0f - k;
    auto channel = [k, t](float ink) {
        const float covered = k + ink * t;
        const double value = (1.0 - static_cast<double>(covered)) * 65535.0;
        // The clamp keeps float rounding from leaving the 16-bit range before the cast.
        return static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0));
    };
    to->Red16 = channel(c);
    to->Green16 = channel(m);
    to->Blue16 = channel(y);
    to->Alpha16 = from->Alpha16;
    to->Red8 = EightBitTwin(to->Red16);
    to->Green8 = EightBitTwin(to->Green16);
    to->Blue8 = EightBitTwin(to->Blue16);
    to->Alpha8 = EightBitTwin(to->Alpha16);
}
