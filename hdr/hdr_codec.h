// The Radiance HDR importer and exporter: their instance records, the header
// they read, and the operations behind their entry points.
#ifndef HDR_HDR_CODEC_H
#define HDR_HDR_CODEC_H

#include <cmath>
#include <cstddef>
#include <string>

#include "codecsupport/byte_io.h"
#include "codecsupport/codec_common.h"

// Gamma, ErrorMessage (owned), LastError, DefaultImportFormat,
// ClippedSamples.
struct HDRImporterData {
    float Gamma;
    CodecErrorState error;
    RBInteger DefaultImportFormat;
    RBInteger ClippedSamples;  // components above 1 that the last display import clamped
};
// Gamma, ErrorMessage (owned), LastError.
struct HDRExporterData {
    float Gamma;
    CodecErrorState error;
};

REAL_CHECK_OFFSET(HDRImporterData, error, 8, 4, 8);
REAL_CHECK_OFFSET(HDRImporterData, DefaultImportFormat, 24, 16, 24);
REAL_CHECK_OFFSET(HDRImporterData, ClippedSamples, 32, 24, 32);
REAL_CHECK_SIZE(HDRImporterData, 40, 32, 40);
REAL_CHECK_SIZE(HDRExporterData, 24, 16, 24);

// The ImportFormat values, and the radiance import (stored values as RGBf,
// no curve, no clamp), which the radiance members ask for.
enum HDRImportFormat : RBInteger { kImportRGB = 0, kImportRRGGBB = 1, kImportRGBf = 2, kImportRadiance = 3 };

// What the header says (rgbe_header_info).
struct RGBEHeaderInfo {
    enum Flags { kProgramType = 1, kGamma = 2, kExposure = 4, kOrientation = 8 };
    int valid = 0;
    std::string programType;  // at most 15 characters
    float gamma = 1.0f;
    float exposure = 1.0f;
    int orientation = 0;         // 1 to 8, in the order of the resolution strings
    int64_t scanlines = 0;       // the resolution line's first number
    int64_t scanlineLength = 0;  // its second number: pixels per scanline
};

// The importer's Gamma for a header's GAMMA value: 100 / gamma rounded to
// hundredths (halves away from zero).
inline float GammaProperty(float headerGamma) { return std::round(100.0f / headerGamma) / 100.0f; }

class BufferedInput;

// Reads the header; false with the message in `error` ("HDR read error" or
// "HDR bad file format: DETAIL\n").
bool RGBE_ReadHeader(BufferedInput& in, RGBEHeaderInfo* info, std::string* error);

// Imports a Radiance image in the given ImportFormat (display values), or as
// the radiance it stores; null on failure with LastError and ErrorMessage set.
REALobject HDRImporter_Import(ByteSource& source, RBInteger format, HDRImporterData* state);
REALobject HDRImporter_ImportRadiance(ByteSource& source, HDRImporterData* state);

// How the exporter turns samples into RGBE: through the display decoding
// curve (every layout it takes), or as radiance (RGBf values as they are).
enum class HDRExportValues { kDisplay, kRadiance };

// Checks what can be checked before a destination is touched; false with the error set.
bool HDRExporter_Check(REALobject image, HDRExporterData* state, HDRExportValues values);

// Writes a checked image; false with the error set.
bool HDRExporter_Write(REALobject image, ByteSink& sink, HDRExporterData* state, HDRExportValues values);

// One plane of `n` bytes coded with the byte run-length coder into `out`
// (at most n + n / 128 + 1 bytes); answers the end of what it wrote.
uint8_t* RGBE_WriteBytes_RLE(const uint8_t* plane, size_t n, uint8_t* out);

#endif
