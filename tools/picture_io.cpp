#include "tools/picture_io.h"

#include <cstdio>
#include <fstream>

#include "tools/tool_common.h"

namespace tool {

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

uint32_t BigEndian32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

bool PicturesAvailable(host::Host& h) {
    return h.HasClass("Picture") && h.HasClass("RawBitmapConverter") &&
           h.HasMethod("RawBitmapConverter", "FromPicture");
}

bool IsPngFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    return in.read(head, sizeof head) && std::equal(head, head + 8, kPngSignature);
}

bool HasPngExtension(const std::string& path) {
    if (path.size() < 4) return false;
    std::string extension = path.substr(path.size() - 4);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".png";
}

bool PngDeclaredSize(const std::string& path, int64_t* width, int64_t* height) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    if (std::string(reinterpret_cast<char*>(head + 12), 4) != "IHDR") return false;
    *width = BigEndian32(head + 16);
    *height = BigEndian32(head + 20);
    return true;
}

host::Value ReadPngBitmap(host::Host& h, const std::string& path, std::string* problem) {
    host::Value picture;
    try {
        picture = h.CallShared("Picture", "Open", {FolderItemFor(h, path)});
    } catch (const host::RaisedException& e) {
        *problem = e.Message();
        return {};
    }
    host::Value bitmap = h.CallShared("RawBitmapConverter", "FromPicture", {picture});
    if (bitmap.IsNil()) *problem = "the picture cannot be converted to a bitmap";
    return bitmap;
}

std::string WritePngBitmap(host::Host& h, const host::Value& bitmap, const std::string& path,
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
    try {
        picture.Call("Save", {FolderItemFor(h, path)});
    } catch (const host::RaisedException& e) {
        return e.Message();
    }
    return {};
}

}  // namespace tool
