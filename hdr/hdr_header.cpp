// The Radiance header: an optional "#?PROGRAM" line, variable lines up to a
// blank line (FORMAT must be among them), then the resolution line. Lines
// are read whole, however long, within a bound on the whole header.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "codecsupport/buffered_input.h"
#include "hdr/hdr_codec.h"

namespace {

constexpr size_t kHeaderLimit = 64 * 1024;

// The resolution strings, in the order they are tried; the orientation code is the index + 1.
constexpr const char* kResolutions[] = {"-Y %lld +X %lld", "-Y %lld -X %lld", "+Y %lld -X %lld", "+Y %lld +X %lld",
                                        "+X %lld -Y %lld", "+X %lld +Y %lld", "-X %lld +Y %lld", "-X %lld -Y %lld"};

bool FormatError(std::string* error, const char* detail) {
    *error = std::string("HDR bad file format: ") + detail + "\n";
    return false;
}

bool ReadError(std::string* error) {
    *error = "HDR read error";
    return false;
}

// The next header line, within what is left of the header's bound.
bool NextLine(BufferedInput& in, size_t* budget, std::string* line, std::string* error) {
    bool complete = true;
    *line = in.Line(*budget, &complete);
    if (!complete) return FormatError(error, "header too long");
    if (line->empty()) return ReadError(error);
    *budget -= line->size();
    return true;
}

// A positive, finite number after "NAME=", as %g reads it.
bool NumberAfter(const std::string& line, const char* name, float* value) {
    float v = 0;
    const std::string pattern = std::string(name) + "=%g";
    if (std::sscanf(line.c_str(), pattern.c_str(), &v) != 1) return false;
    *value = v;
    return true;
}

}  // namespace

bool RGBE_ReadHeader(BufferedInput& in, RGBEHeaderInfo* info, std::string* error) {
    *info = RGBEHeaderInfo{};
    size_t budget = kHeaderLimit;
    std::string line;
    if (!NextLine(in, &budget, &line, error)) return false;
    if (line.compare(0, 2, "#?") == 0) {
        info->valid |= RGBEHeaderInfo::kProgramType;
        size_t end = 2;
        while (end < line.size() && end < 17 && line[end] != '\0' &&
               !std::isspace(static_cast<unsigned char>(line[end])))
            ++end;
        info->programType = line.substr(2, end - 2);
        if (!NextLine(in, &budget, &line, error)) return false;
    }
    bool sawFormat = false;
    for (;;) {
        if (line[0] == '\n' || line[0] == '\0') {
            if (!sawFormat) return FormatError(error, "no FORMAT specifier found");
            if (line != "\n") return FormatError(error, "missing blank line after FORMAT specifier");
            if (!NextLine(in, &budget, &line, error)) return false;
            for (int i = 0; i < 8; ++i) {
                long long first = 0, second = 0;
                if (std::sscanf(line.c_str(), kResolutions[i], &first, &second) == 2) {
                    info->orientation = i + 1;
                    info->valid |= RGBEHeaderInfo::kOrientation;
                    info->scanlines = first;
                    info->scanlineLength = second;
                    return true;
                }
            }
            return FormatError(error, "missing image size specifier");
        }
        if (line == "FORMAT=32-bit_rle_rgbe\n") {
            sawFormat = true;
        } else if (float gamma = 0; NumberAfter(line, "GAMMA", &gamma)) {
            // A gamma that gives no positive finite Gamma property (zero,
            // negative, infinite, or so small or so large that 100 / gamma
            // overflows or rounds to 0) is ignored like an unknown line.
            const float property = gamma > 0.0f ? GammaProperty(gamma) : 0.0f;
            if (std::isfinite(gamma) && property > 0.0f && std::isfinite(property)) {
                info->gamma = gamma;
                info->valid |= RGBEHeaderInfo::kGamma;
            }
        } else if (float exposure = 0; NumberAfter(line, "EXPOSURE", &exposure)) {
            info->exposure = exposure;
            info->valid |= RGBEHeaderInfo::kExposure;
        }
        if (!NextLine(in, &budget, &line, error)) return false;
    }
}
