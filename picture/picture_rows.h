// The pixel loops of the picture bridge: one routine per row, chosen once per
// conversion from the bitmap's channels and depth, and the walk over the
// rows that checks for cancellation between them. Nothing here calls the
// host, so the walk may run on a task's worker thread.
#ifndef PICTURE_PICTURE_ROWS_H
#define PICTURE_PICTURE_ROWS_H

#include "core/raw_bitmap.h"
#include "runtime/task_record.h"

// Converts `width` pixels of one row from `in` to `out`.
typedef void (*PictureRowProc)(const RawBitmapData* bitmap, const uint8_t* in, uint8_t* out, RBInteger width);

// The routine that writes a bitmap row as premultiplied blue, green, red,
// alpha picture pixels; null for layouts that have none (CMYK).
PictureRowProc ChooseBitmapToPictureRow(const RawBitmapData* bitmap);

// Premultiplied picture pixels into an RGBA bitmap row (Unpremultiply below).
void UnpremultiplyPictureRow(const RawBitmapData* bitmap, const uint8_t* in, uint8_t* out, RBInteger width);

// The arithmetic of the rows, correctly rounded both ways, so that a colour
// taken to a picture and back moves by at most half a premultiplied step,
// and a second round trip changes nothing: c x a / 255 to the nearest
// integer (255 x a / 255 is never a half), and back p x 255 / a to the
// nearest (halves up), never above 255. Alpha 255 keeps every colour; alpha
// 0 holds no colour, and gives 0 back.
constexpr uint8_t Premultiply(uint32_t c, uint32_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }
constexpr uint8_t Unpremultiply(uint32_t c, uint32_t a) {
    if (a == 0) return 0;
    const uint32_t v = (c * 255 + a / 2) / a;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}
// A record that lets a bitmap's row copiers write four-byte blue, green,
// red, alpha (or transparency) pixels: the copiers read only the pixel size
// and the offsets.
inline RawBitmapData BGRAPixelRecord() {
    RawBitmapData record{};
    record.PixelBytes = 4;
    record.Channels = 4;
    record.Depth = 8;
    record.redOffset = 2;
    record.greenOffset = 1;
    record.blueOffset = 0;
    record.alphaOffset = 3;
    record.channelOffsets[0] = 2;
    record.channelOffsets[1] = 1;
    record.channelOffsets[2] = 0;
    record.channelOffsets[3] = 3;
    return record;
}

inline uint8_t Narrow16(uint16_t v) { return static_cast<uint8_t>(static_cast<int32_t>(v / 257.0)); }

struct PixelWalk {
    PictureRowProc row = nullptr;
    const RawBitmapData* bitmap = nullptr;
    const uint8_t* source = nullptr;
    RBInteger sourceRowBytes = 0;
    uint8_t* destination = nullptr;
    RBInteger destinationRowBytes = 0;
    RBInteger width = 0;
    RBInteger height = 0;
};

// Runs the row routine over every row. Before each row it reports progress
// (rows done of all) through `progress` when there is one, then checks the
// cancellation token set on `task` (null: none); a cancel from either
// stops the walk, leaving the remaining rows as they are. Answers the rows done.
RBInteger WalkRows(const PixelWalk& walk, const TaskData* task, void* progressObject, TaskProgressProc progress);

#endif
