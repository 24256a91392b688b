/*
 * Saves a bitmap as a PNG through the host's own Picture class rather than libspng.
 * PicturesAvailable checks that the needed classes and method exist. SaveThroughPicture asks
 * RawBitmapConverter for a picture, retrying once with an RGB or RGBA copy when the first attempt
 * gives Nil, then saves it to the folder item for the path.
 */
#include "tools/picture_io.h"

#include <cstdio>

#include "tools/tool_common.h"

namespace tool {

bool PicturesAvailable(host::Host& h) {
    return h.HasClass("Picture") && h.HasClass("RawBitmapConverter") &&
           h.HasMethod("RawBitmapConverter", "FromPicture");
}

std::string SaveThroughPicture(host::Host& h, const host::Value& bitmap, const std::string& path,
                               const std::string& shownName) {
    host::Value picture = h.CallShared("RawBitmapConverter", "ToPicture", {bitmap, true});
    if (picture.IsNil()) {
        const char* target = bitmap.Get("HasAlphaChannel").AsBoolean() ? "RGBA" : "RGB";
        host::Value converted = bitmap.Call("Convert", {h.Enum("RawBitmap.RawBitmapFormat", target)});
        if (!converted.IsNil() && converted.Get("IsValid").AsBoolean()) {
            std::fprintf(
                stderr, "pixeltool: %s: pictures do not hold %s bitmaps; converting to %s\n", shownName.c_str(),
                h.EnumEntryName("RawBitmap.RawBitmapFormat", bitmap.Get("ImageFormat").AsInteger()).c_str(), target);
            picture = h.CallShared("RawBitmapConverter", "ToPicture", {converted, true});
        }
    }
    if (picture.IsNil()) return "the bitmap cannot be converted to a picture";
    // Save may raise a host exception; its message becomes the returned reason, so callers get one
    // string either way.
    try {
        picture.Call("Save", {FolderItemFor(h, path)});
    } catch (const host::RaisedException& e) {
        return e.Message();
    }
    return {};
}

}  // namespace tool
