// The host's Graphics class, as far as plugins and user code draw pictures:
// DrawPicture composites a picture (with its alpha channel or its mask) over
// the pixels of the picture the Graphics belongs to. Hosts from 2018.02 take
// Double coordinates; older ones take Integers, and also offer the routine
// by name ("RuntimeGraphicsDrawPicture"). The compositing is pixman's.
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "host/classes/host_classes.h"
#include "host/classes/pictures.h"
#include "host/engine.h"

namespace host {

namespace {

// The reference is taken in NewGraphicsObject and given back in Graphics_Destroy; null means no
// target, and drawing does nothing.
struct GraphicsData {
    REALobject picture;  // one reference held
};

extern REALclassDefinition GraphicsClass;

GraphicsData* GraphicsOf(REALobject self) {
    return reinterpret_cast<GraphicsData*>(reinterpret_cast<char*>(self) + GraphicsClass.dataOffset);
}

// Only premultiplied ARGB pictures composite with their alpha; any other type is drawn as opaque
// x8r8g8b8.
pixman_format_code_t PixmanFormat(const PictureStore& store) {
    return store.type == kREALPictureTypeARGB32Premultiplied ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8;
}

// A view of a w x h rectangle of a picture's pixels from (x, y).
pixman_image_t* ViewOf(const PictureStore& store, int32_t x, int32_t y, int32_t w, int32_t h) {
    // Skips y rows of stride bytes and 4 bytes per pixel: x = 3, y = 2 and stride 400 start 812
    // bytes in. The pixman image shares the picture's memory and copies nothing.
    auto* first = store.pixels + static_cast<size_t>(y) * store.stride + 4 * static_cast<size_t>(x);
    return pixman_image_create_bits(PixmanFormat(store), w, h, reinterpret_cast<uint32_t*>(first), store.stride);
}

// A rectangle of a mask picture as coverage: black shows the picture, white hides it.
pixman_image_t* CoverageOf(const PictureStore& mask, int32_t x0, int32_t y0, int32_t w, int32_t h,
                           std::vector<uint8_t>& storage) {
    // pixman needs a8 rows padded to a multiple of 4 bytes: w = 5 gives a stride of 8.
    const int32_t stride = (w + 3) / 4 * 4;
    storage.assign(static_cast<size_t>(stride) * h, 0);
    // Reads the byte at offset 2 of each 4-byte mask pixel and inverts it, so 0 gives full
    // coverage and 255 none. storage backs the image and must outlive it.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            storage[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(
                255 - mask.pixels[static_cast<size_t>(y0 + y) * mask.stride + 4 * static_cast<size_t>(x0 + x) + 2]);
    return pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<uint32_t*>(storage.data()), stride);
}

// Pixman's images are at most 32767 pixels on a side: large pictures are
// composited in tiles.
constexpr int32_t kTile = 16384;

// Draws at full size: source rectangle (sx, sy, w, h) to (dx, dy), clipped to both pictures.
void DrawUnscaled(PictureStore& target, const PictureStore& from, const PictureStore* mask, int64_t dx, int64_t dy,
                  int64_t sx, int64_t sy, int64_t w, int64_t h) {
    // u0 to u1 and v0 to v1 are the part of the requested rectangle that lies inside both
    // pictures. With dx = −10, sx = 0, w = 100 and both pictures 200 wide, u0 = 10 and u1 = 100,
    // so columns 10 to 99 land at target columns 0 to 89; an empty range skips the loops.
    const int64_t u0 = std::max<int64_t>({0, -sx, -dx});
    const int64_t u1 = std::min<int64_t>({w, from.width - sx, target.width - dx});
    const int64_t v0 = std::max<int64_t>({0, -sy, -dy});
    const int64_t v1 = std::min<int64_t>({h, from.height - sy, target.height - dy});
    std::vector<uint8_t> coverage;
    // Tiles of kTile pixels keep each pixman image under its side limit; the last tile in a row or
    // column takes what is left.
    for (int64_t v = v0; v < v1; v += kTile)
        for (int64_t u = u0; u < u1; u += kTile) {
            const auto tw = static_cast<int32_t>(std::min<int64_t>(kTile, u1 - u));
            const auto th = static_cast<int32_t>(std::min<int64_t>(kTile, v1 - v));
            // These int32 casts hold because DrawPictureInto rejects coordinates beyond 1e9.
            const auto fx = static_cast<int32_t>(sx + u), fy = static_cast<int32_t>(sy + v);
            pixman_image_t* src = ViewOf(from, fx, fy, tw, th);
            pixman_image_t* dst = ViewOf(target, static_cast<int32_t>(dx + u), static_cast<int32_t>(dy + v), tw, th);
            // The mask is read at the source's coordinates, so it must be at least as large as the
            // source rectangle; coverage is refilled for each tile.
            pixman_image_t* shade = mask ? CoverageOf(*mask, fx, fy, tw, th, coverage) : nullptr;
            pixman_image_composite32(PIXMAN_OP_OVER, src, shade, dst, 0, 0, 0, 0, 0, 0, tw, th);
            if (shade != nullptr) pixman_image_unref(shade);
            pixman_image_unref(src);
            pixman_image_unref(dst);
        }
}

// Draws scaled, nearest neighbour; pictures of up to 32767 pixels a side.
void DrawScaled(PictureStore& target, const PictureStore& from, const PictureStore* mask, double x, double y, double w1,
                double h1, double sx, double sy, double w2, double h2) {
    // Pictures above pixman's side limit are not drawn at all on the scaled path.
    if (std::max({target.width, target.height, from.width, from.height}) > 32767) return;
    pixman_image_t* src = ViewOf(from, 0, 0, from.width, from.height);
    pixman_image_t* dst = ViewOf(target, 0, 0, target.width, target.height);
    std::vector<uint8_t> coverage;
    pixman_image_t* shade = mask ? CoverageOf(*mask, 0, 0, mask->width, mask->height, coverage) : nullptr;
    // The scale is source pixels per destination pixel: w2 = 200 and w1 = 100 give 2, so each
    // destination pixel samples every second source pixel.
    const double scaleX = w2 / w1;
    const double scaleY = h2 / h1;
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(scaleX), pixman_double_to_fixed(scaleY));
    // The mask gets the same transform as the source, so the two stay aligned.
    for (pixman_image_t* image : {src, shade}) {
        if (image == nullptr) continue;
        pixman_image_set_transform(image, &transform);
        pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    // Only the source rectangle is drawn: clip the source to it.
    pixman_region32_t clip;
    // The clip is in source coordinates, so pixels outside the source rectangle never reach the
    // target.
    pixman_region32_init_rect(&clip, static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy)),
                              static_cast<unsigned>(std::lround(w2)), static_cast<unsigned>(std::lround(h2)));
    pixman_image_set_clip_region32(src, &clip);
    pixman_image_set_has_client_clip(src, 1);
    pixman_image_set_source_clipping(src, 1);
    // The transform multiplies the source origin by the scale, so it is given divided by it: sx =
    // 50 with scale 2 gives 25, which maps back to source column 50.
    const auto sourceX = static_cast<int32_t>(std::lround(sx / scaleX));
    const auto sourceY = static_cast<int32_t>(std::lround(sy / scaleY));
    // The mask uses the same origin as the source.
    pixman_image_composite32(PIXMAN_OP_OVER, src, shade, dst, sourceX, sourceY, sourceX, sourceY,
                             static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)),
                             static_cast<int32_t>(std::lround(w1)), static_cast<int32_t>(std::lround(h1)));
    pixman_region32_fini(&clip);
    if (shade != nullptr) pixman_image_unref(shade);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// Gives back the picture reference, if any, and nulls the field.
void Graphics_Destroy(REALobject self) {
    GraphicsData* data = GraphicsOf(self);
    if (data->picture != nullptr) Engine::Current().Unlock(data->picture);
    data->picture = nullptr;
}

void Graphics_Constructor(REALobject) {}

PictureStore* TargetOf(REALobject self) {
    REALobject picture = GraphicsOf(self)->picture;
    return picture ? PictureStoreOf(picture) : nullptr;
}

RBInteger Graphics_Width(REALobject self, intptr_t) {
    PictureStore* target = TargetOf(self);
    return target ? target->width : 0;
}
RBInteger Graphics_Height(REALobject self, intptr_t) {
    PictureStore* target = TargetOf(self);
    return target ? target->height : 0;
}

// No image raises NilObjectException; a Graphics without a target draws nothing and raises
// nothing.
void Draw(REALobject self, REALobject image, double x, double y, double w1, double h1, double sx, double sy, double w2,
          double h2) {
    Engine& rt = Engine::Current();
    if (image == nullptr) {
        REALobject exception = rt.NewException("NilObjectException", "DrawPicture was given no picture", 0);
        rt.Raise(exception);
        rt.Unlock(exception);
        return;
    }
    PictureStore* target = TargetOf(self);
    if (target != nullptr) DrawPictureInto(rt, *target, image, x, y, w1, h1, sx, sy, w2, h2);
}

void Graphics_DrawPictureDouble(REALobject self, REALobject image, double x, double y, double w1, double h1, double sx,
                                double sy, double w2, double h2) {
    Draw(self, image, x, y, w1, h1, sx, sy, w2, h2);
}

// Integer coordinates become doubles, so both signatures share one drawing path.
void Graphics_DrawPictureInteger(REALobject self, REALobject image, RBInteger x, RBInteger y, RBInteger w1,
                                 RBInteger h1, RBInteger sx, RBInteger sy, RBInteger w2, RBInteger h2) {
    Draw(self, image, static_cast<double>(x), static_cast<double>(y), static_cast<double>(w1), static_cast<double>(h1),
         static_cast<double>(sx), static_cast<double>(sy), static_cast<double>(w2), static_cast<double>(h2));
}

// Unlike the other host classes, these carry no REALconsoleSafe flag.
const REALproperty kProperties[] = {
    {"Width", "Integer", 0, AsProcHost(Graphics_Width), nullptr, 0},
    {"Height", "Integer", 0, AsProcHost(Graphics_Height), nullptr, 0},
};

// Graphics objects come from Picture.Graphics only.
const REALmethodDefinition kMethodsDouble[] = {
    {AsProcHost(Graphics_Constructor), nullptr, "Constructor()", REALnotPublic},
    {AsProcHost(Graphics_DrawPictureDouble), nullptr,
     "DrawPicture(image as Picture,x as Double,y as Double,w1 as Double,h1 as Double,sx as Double,sy as Double,"
     "w2 as Double,h2 as Double)",
     0},
};
const REALmethodDefinition kMethodsInteger[] = {
    {AsProcHost(Graphics_Constructor), nullptr, "Constructor()", REALnotPublic},
    {AsProcHost(Graphics_DrawPictureInteger), nullptr,
     "DrawPicture(image as Picture,x as Integer,y as Integer,w1 as Integer,h1 as Integer,sx as Integer,"
     "sy as Integer,w2 as Integer,h2 as Integer)",
     0},
};

// Has no methods here: RegisterGraphicsClass sets them before registering the class.
REALclassDefinition GraphicsClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "Graphics",
    .dataSize = sizeof(GraphicsData),
    .destructor = Graphics_Destroy,
    .properties = kProperties,
    .propertyCount = std::size(kProperties),
};

}  // namespace

// A non-picture source is a Fault. Missing pixels, a console picture, a size below 1 or a
// coordinate beyond 1e9 return silently; the !(w >= 1) form rejects NaN as well. Exact size
// equality picks the unscaled path, so w1 = w2 = 100 with x = 2.6 draws unscaled at x = 3.
void DrawPictureInto(Engine& runtime, PictureStore& target, REALobject source, double x, double y, double w1, double h1,
                     double sx, double sy, double w2, double h2) {
    PictureStore* from = PictureStoreOf(source);
    if (from == nullptr) {
        runtime.Fault("DrawPicture: given something that is not a Picture");
        return;
    }
    if (from->pixels == nullptr || target.pixels == nullptr || from->console != nullptr || !(w1 >= 1) || !(h1 >= 1) ||
        !(w2 >= 1) || !(h2 >= 1) ||
        std::max({std::fabs(x), std::fabs(y), w1, h1, std::fabs(sx), std::fabs(sy), w2, h2}) > 1e9)
        return;
    PictureStore* maskStore = from->mask ? PictureStoreOf(from->mask) : nullptr;
    // A mask without pixels is ignored, and the picture is drawn with no mask.
    if (maskStore != nullptr && maskStore->pixels == nullptr) maskStore = nullptr;
    if (w1 == w2 && h1 == h2)
        DrawUnscaled(target, *from, maskStore, std::llround(x), std::llround(y), std::llround(sx), std::llround(sy),
                     std::llround(w1), std::llround(h1));
    else
        DrawScaled(target, *from, maskStore, x, y, w1, h1, sx, sy, w2, h2);
}

// Returns null when there is no Graphics class or the picture has no pixels. The Graphics locks
// the picture to keep it alive until Graphics_Destroy; the new object's reference belongs to the
// caller.
REALobject NewGraphicsObject(Engine& runtime, REALobject picture) {
    ClassInfo* cls = runtime.FindClass("Graphics");
    PictureStore* store = PictureStoreOf(picture);
    if (cls == nullptr || store == nullptr || store->pixels == nullptr) return nullptr;
    REALobject graphics = runtime.NewObject(cls);
    if (graphics == nullptr) return nullptr;
    runtime.Lock(picture);
    GraphicsOf(graphics)->picture = picture;
    return graphics;
}

// Checks both objects, then that graphics is non-null and is a Graphics, before drawing through
// the Integer routine.
void DrawPictureIntegerService(REALobject graphics, REALobject picture, RBInteger x, RBInteger y, RBInteger w1,
                               RBInteger h1, RBInteger sx, RBInteger sy, RBInteger w2, RBInteger h2) {
    Engine& rt = Engine::Current();
    if (!rt.CheckObject(graphics, "RuntimeGraphicsDrawPicture") ||
        !rt.CheckObject(picture, "RuntimeGraphicsDrawPicture"))
        return;
    if (graphics == nullptr || !rt.IsA(rt.ClassOf(graphics), rt.FindClass("Graphics"))) {
        rt.Fault("RuntimeGraphicsDrawPicture: given something that is not a Graphics");
        return;
    }
    Graphics_DrawPictureInteger(graphics, picture, x, y, w1, h1, sx, sy, w2, h2);
}

void RegisterGraphicsClass(Engine& runtime) {
    // GraphicsClass is a single shared definition, so each registration sets its methods again
    // from the configured host version.
    const bool doubles = runtime.config.version >= kHostVersion2018r2;
    GraphicsClass.methods = doubles ? kMethodsDouble : kMethodsInteger;
    GraphicsClass.methodCount = doubles ? std::size(kMethodsDouble) : std::size(kMethodsInteger);
    runtime.RegisterClass(&GraphicsClass, nullptr);
}

}  // namespace host
