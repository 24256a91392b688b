// The TGA importer and exporter: their instance record and the operations
// behind their entry points, over any byte source or sink.
#ifndef TGA_TGA_CODEC_H
#define TGA_TGA_CODEC_H

#include <cstddef>

#include "codecsupport/byte_io.h"
#include "codecsupport/codec_common.h"

// The record of RawTgaImporter and RawTgaExporter: LastError,
// ProgressHandler (an IProgressHandlerV2 object, owned), RLECompressed.
struct RawTGACodecData {
    RBInteger LastError;
    REALobject ProgressHandler;
    RBBoolean RLECompressed;
};
using RawTGAImporterData = RawTGACodecData;
using RawTGAExporterData = RawTGACodecData;

REAL_CHECK_OFFSET(RawTGACodecData, ProgressHandler, 8, 8);
REAL_CHECK_OFFSET(RawTGACodecData, RLECompressed, 16, 12);
REAL_CHECK_SIZE(RawTGACodecData, 24, 16);

// Imports a TGA image; null on failure with LastError set. A cancelled
// import returns the bitmap as far as it got, with LastError CANCELED.
REALobject TGAImporter_DecompressTGAImage(ByteSource& source, RawTGAImporterData* state);

// What the exporter checks before a destination is touched.
enum class TGAExportCheck { kWrite, kNothingToWrite, kRefused };
TGAExportCheck TGAExporter_Check(REALobject image, RawTGAExporterData* state);

// Writes a checked image; false with LastError set (CANCELED included).
bool TGAExporter_CompressTGAImage(REALobject image, ByteSink& sink, RawTGAExporterData* state);

// One row of output pixels run-length encoded: `pixels` of `pixelBytes` (3
// or 4) each, with at least one readable byte after them; writes the
// packets to `out` (at least 5 bytes per pixel) and returns their length.
size_t TGA_RLEncodeRow(const uint8_t* row, size_t pixels, size_t pixelBytes, uint8_t* out);

#endif
