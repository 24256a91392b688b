// The BMP importer and exporter: their shared instance record and the
// operations behind their entry points, over any byte source or sink.
#ifndef BMP_BMP_CODEC_H
#define BMP_BMP_CODEC_H

#include <cstddef>

#include "codecsupport/byte_io.h"
#include "codecsupport/codec_common.h"

// The record of RawBMPImporter and RawBMPExporter: ErrorMessage, LastError,
// ProgressHandler, Aborted.
struct BMPCodecData {
    CodecErrorState error;
    REALobject ProgressHandler;
    RBBoolean Aborted;
};
using BMPImporterData = BMPCodecData;
using BMPExporterData = BMPCodecData;

static_assert(offsetof(BMPCodecData, error) == 0);

// How many rows go by between two calls of the progress delegate.
constexpr int64_t kProgressRows = 20;

// Imports a BMP image; null on failure with the error set on `state`.
REALobject BMPImporter_Open(ByteSource& source, BMPCodecData* state);

// Reads only the headers into a new RawBitmapDescription; null on failure.
REALobject BMPImporter_ReadHeader(ByteSource& source, BMPCodecData* state);

// Checks what can be checked before a destination is touched; false with the error set.
bool BMPExporter_PreChecks(REALobject image, BMPCodecData* state);

// Writes the image; false with the error set.
bool BMPExporter_Write(REALobject image, ByteSink& sink, BMPCodecData* state);

#endif
