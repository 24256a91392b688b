// The image record behind a console picture (native pixel type 10), as the
// host lends it through a picture description. The console picture bridge
// finds the rows through the table of row pointers; everything before that
// table is the host's own. The table's position is a contract: 7256 bytes
// into the record with 64-bit pointers, 7244 with 32-bit ones.
#ifndef GLUE_CONSOLE_IMAGE_H
#define GLUE_CONSOLE_IMAGE_H

#include <stdint.h>

#include "glue/plugin_api.h"

// A console pixel: blue, green, red, then transparency from 0 (opaque) to
// 127 (fully transparent). Colour is not premultiplied.
enum { kConsoleTransparent = 127 };

typedef struct ConsoleImageRecord {
    uint32_t magic;
    int32_t width;
    int32_t height;
    int32_t depth;
    uint8_t* pixels;  // the block the rows lie in
    void* mask;       // the host's mask image, or null
    void* owner;      // the host object this record belongs to
    int32_t rowBytes;
    int32_t flags;
    uint32_t palette[256];
    uint8_t hostPrivate[6184];  // the host's working storage for drawing and file formats
    uint8_t** rows;             // row y starts at rows[y]
} ConsoleImageRecord;

#ifdef __cplusplus
#include "glue/layout_check.h"
REAL_CHECK_OFFSET(ConsoleImageRecord, pixels, 16, 16);
REAL_CHECK_OFFSET(ConsoleImageRecord, rowBytes, 40, 28);
REAL_CHECK_OFFSET(ConsoleImageRecord, palette, 48, 36);
REAL_CHECK_OFFSET(ConsoleImageRecord, rows, 7256, 7244);
REAL_CHECK_SIZE(ConsoleImageRecord, 7264, 7248);
#endif

#endif
