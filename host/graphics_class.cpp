// The host's Graphics class, as far as plugins and user code draw pictures:
// DrawPicture composites a picture (with its alpha channel or its mask) over
// the pixels of the picture the Graphics belongs to. Hosts from 2018.02 take
// Double coordinates; older ones take Integers, and also offer the routine
// by name ("RuntimeGraphicsDrawPicture"). The compositing is pixman's.
#include <pixman.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "host/pictures.h"
#include "host/runtime.h"

namespace host {

namespace {

// Instance data of a Graphics object, found at the class's dataOffset inside the object; it ties
// the Graphics to the picture it draws on.
struct GraphicsData {
    REALobject picture;  // one reference held
};

// Declared ahead so GraphicsOf can read dataOffset; its method table is filled in by
// RegisterGraphicsClass.
extern REALclassDefinition GraphicsClass;

GraphicsData* GraphicsOf(REALobject self) {
    return reinterpret_cast<GraphicsData*>(reinterpret_cast<char*>(self) + GraphicsClass.dataOffset);
}

// Only premultiplied ARGB32 pictures composite with their alpha; every other type maps to
// x8r8g8b8, whose top byte pixman ignores, so such pictures draw as opaque.
pixman_format_code_t PixmanFormat(const PictureStore& store) {
    return store.type == kREALPictureTypeARGB32Premultiplied ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8;
}

// pixman wraps the store's buffer without copying, so drawing writes straight into the picture;
// the caller must unref the image while the store is still alive.
pixman_image_t* ImageOf(const PictureStore& store) {
    return pixman_image_create_bits(PixmanFormat(store), store.width, store.height,
                                    reinterpret_cast<uint32_t*>(store.pixels), store.stride);
}

// A mask picture as coverage: black shows the picture, white hides it.
pixman_image_t* CoverageOf(const PictureStore& mask, std::vector<uint8_t>& storage) {
    // pixman needs a row stride that is a multiple of 4 bytes: a mask 5 pixels wide gets 8-byte
    // rows with the padding left at 0.
    const int stride = (mask.width + 3) / 4 * 4;
    storage.assign(static_cast<size_t>(stride) * mask.height, 0);
    // Each coverage byte is 255 minus the byte at offset 2 of the mask's 4-byte pixel, so 0 there
    // gives full coverage and 255 none.
    for (int32_t y = 0; y < mask.height; ++y)
        for (int32_t x = 0; x < mask.width; ++x)
            storage[static_cast<size_t>(y) * stride + x] =
                static_cast<uint8_t>(255 - mask.pixels[static_cast<size_t>(y) * mask.stride + 4 * x + 2]);
    // The image borrows storage, so the caller keeps the vector alive until compositing is done.
    return pixman_image_create_bits(PIXMAN_a8, mask.width, mask.height, reinterpret_cast<uint32_t*>(storage.data()),
                                    stride);
}

// Releases the reference NewGraphicsObject took on the picture; clearing the field makes a second
// call do nothing.
void Graphics_Destroy(REALobject self) {
    GraphicsData* data = GraphicsOf(self);
    if (data->picture != nullptr) Runtime::Current().Unlock(data->picture);
    data->picture = nullptr;
}

void Graphics_Constructor(REALobject) {}

// Null when the Graphics has no picture, so Width and Height answer 0 and drawing does nothing.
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

void Draw(REALobject self, REALobject image, double x, double y, double w1, double h1, double sx, double sy,
          double w2, double h2) {
    Runtime& rt = Runtime::Current();
    // A nil picture raises NilObjectException in user code instead of faulting; the reference from
    // creating the exception is dropped after Raise.
    if (image == nullptr) {
        REALobject exception = rt.NewException("NilObjectException", "DrawPicture was given no picture", 0);
        rt.Raise(exception);
        rt.Unlock(exception);
        return;
    }
    PictureStore* target = TargetOf(self);
    if (target != nullptr) DrawPictureInto(rt, *target, image, x, y, w1, h1, sx, sy, w2, h2);
}

void Graphics_DrawPictureDouble(REALobject self, REALobject image, double x, double y, double w1, double h1,
                                double sx, double sy, double w2, double h2) {
    Draw(self, image, x, y, w1, h1, sx, sy, w2, h2);
}

// Integer coordinates widen to Double so both signatures share one drawing path.
void Graphics_DrawPictureInteger(REALobject self, REALobject image, RBInteger x, RBInteger y, RBInteger w1,
                                 RBInteger h1, RBInteger sx, RBInteger sy, RBInteger w2, RBInteger h2) {
    Draw(self, image, static_cast<double>(x), static_cast<double>(y), static_cast<double>(w1), static_cast<double>(h1),
         static_cast<double>(sx), static_cast<double>(sy), static_cast<double>(w2), static_cast<double>(h2));
}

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

// methods and methodCount are set by RegisterGraphicsClass before the class is registered.
REALclassDefinition GraphicsClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "Graphics",
    .dataSize = sizeof(GraphicsData),
    .destructor = Graphics_Destroy,
    .properties = kProperties,
    .propertyCount = std::size(kProperties),
};

}  // namespace

// x, y, w1, h1 place the drawing in the target, sx, sy, w2, h2 pick the source rectangle, and
// w2/w1 and h2/h1 give the scale.
void DrawPictureInto(Runtime& runtime, PictureStore& target, REALobject source, double x, double y, double w1,
                     double h1, double sx, double sy, double w2, double h2) {
    PictureStore* from = PictureStoreOf(source);
    if (from == nullptr) {
        runtime.Fault("DrawPicture: given something that is not a Picture");
        return;
    }
    // Written as !(w > 0) so NaN sizes are rejected along with zero and negative ones.
    if (from->pixels == nullptr || target.pixels == nullptr || from->console != nullptr || !(w1 > 0) || !(h1 > 0) ||
        !(w2 > 0) || !(h2 > 0))
        return;
    pixman_image_t* src = ImageOf(*from);
    pixman_image_t* dst = ImageOf(target);
    std::vector<uint8_t> coverage;
    PictureStore* maskStore = from->mask ? PictureStoreOf(from->mask) : nullptr;
    pixman_image_t* mask = maskStore && maskStore->pixels ? CoverageOf(*maskStore, coverage) : nullptr;
    const double scaleX = w2 / w1;
    const double scaleY = h2 / h1;
    // pixman transforms map destination space into source space: w1 100 with w2 200 reads every
    // second source pixel. The mask gets the same transform so it stays aligned with the source.
    if (scaleX != 1.0 || scaleY != 1.0) {
        pixman_transform_t transform;
        pixman_transform_init_scale(&transform, pixman_double_to_fixed(scaleX), pixman_double_to_fixed(scaleY));
        pixman_image_set_transform(src, &transform);
        pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
        if (mask != nullptr) {
            pixman_image_set_transform(mask, &transform);
            pixman_image_set_filter(mask, PIXMAN_FILTER_NEAREST, nullptr, 0);
        }
    }
    // Only the source rectangle is drawn: clip the source to it.
    pixman_region32_t clip;
    // The clip lies in source coordinates, rounded to whole pixels; with source clipping on,
    // source pixels outside it are not drawn.
    pixman_region32_init_rect(&clip, static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy)),
                              static_cast<unsigned>(std::lround(w2)), static_cast<unsigned>(std::lround(h2)));
    pixman_image_set_clip_region32(src, &clip);
    pixman_image_set_has_client_clip(src, 1);
    pixman_image_set_source_clipping(src, 1);
    // The composite origin is untransformed, so the source corner is divided by the scale: w1 100
    // with w2 50 gives 0.5, and sx 10 becomes 20, which the transform maps back to 10.
    const auto sourceX = static_cast<int32_t>(std::lround(sx / scaleX));
    const auto sourceY = static_cast<int32_t>(std::lround(sy / scaleY));
    // OVER blends onto the target; the mask shares the source's origin.
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, sourceX, sourceY, sourceX, sourceY,
                             static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)),
                             static_cast<int32_t>(std::lround(w1)), static_cast<int32_t>(std::lround(h1)));
    pixman_region32_fini(&clip);
    if (mask != nullptr) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// Answers null for an unregistered class, a non-picture, a picture without pixels, or failed
// allocation; otherwise the Graphics holds one picture reference until Graphics_Destroy.
REALobject NewGraphicsObject(Runtime& runtime, REALobject picture) {
    ClassInfo* cls = runtime.FindClass("Graphics");
    PictureStore* store = PictureStoreOf(picture);
    if (cls == nullptr || store == nullptr || store->pixels == nullptr) return nullptr;
    REALobject graphics = runtime.NewObject(cls);
    if (graphics == nullptr) return nullptr;
    runtime.Lock(picture);
    GraphicsOf(graphics)->picture = picture;
    return graphics;
}

// Both objects are checked first, and a non-Graphics is reported with Fault rather than raised in
// user code.
void DrawPictureIntegerService(REALobject graphics, REALobject picture, RBInteger x, RBInteger y, RBInteger w1,
                               RBInteger h1, RBInteger sx, RBInteger sy, RBInteger w2, RBInteger h2) {
    Runtime& rt = Runtime::Current();
    if (!rt.CheckObject(graphics, "RuntimeGraphicsDrawPicture") || !rt.CheckObject(picture, "RuntimeGraphicsDrawPicture"))
        return;
    if (graphics == nullptr || !rt.IsA(rt.ClassOf(graphics), rt.FindClass("Graphics"))) {
        rt.Fault("RuntimeGraphicsDrawPicture: given something that is not a Graphics");
        return;
    }
    Graphics_DrawPictureInteger(graphics, picture, x, y, w1, h1, sx, sy, w2, h2);
}

void RegisterGraphicsClass(Runtime& runtime) {
    // The version decides which DrawPicture signature is visible, and must be chosen before
    // RegisterClass reads the tables.
    const bool doubles = runtime.config.version >= kHostVersion2018r2;
    GraphicsClass.methods = doubles ? kMethodsDouble : kMethodsInteger;
    GraphicsClass.methodCount = doubles ? std::size(kMethodsDouble) : std::size(kMethodsInteger);
    runtime.RegisterClass(&GraphicsClass, nullptr);
}

}  // namespace host
