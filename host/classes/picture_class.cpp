// The host's Picture class. Desktop, web and mobile hosts have pictures with
// an alpha channel (native type 16, premultiplied blue-green-red-alpha words)
// and opaque old-style pictures made with a depth (type 24), drawn through
// Graphics; console hosts have their own image records (type 10) with a
// 7-bit transparency per pixel. Both open and save PNG files.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "host/classes/host_classes.h"
#include "host/classes/pictures.h"
#include "host/engine.h"

namespace host {

namespace {

// Returns the engine whose classes and objects every routine in this file works with.
Engine& RT() { return Engine::Current(); }

// Builds an exception of the named class, raises it, then releases the reference NewException
// handed back; callers return right after calling it, often as "return RaiseNew(...)".
void RaiseNew(const char* className, const std::string& message) {
    Engine& rt = RT();
    REALobject exception = rt.NewException(className, message, 0);
    rt.Raise(exception);
    rt.Unlock(exception);
}

bool IsConsoleHost() { return RT().config.target == Target::Console; }

PictureStore& StoreOf(REALobject self) { return *PictureStoreOf(self); }

// The Picture class data is a single pointer (dataSize is sizeof(PictureStore*)), so the store
// lives outside the object and this returns the address of that pointer.
PictureStore** StoreSlot(REALobject self) {
    Engine& rt = RT();
    return static_cast<PictureStore**>(rt.ClassData(self, rt.FindClass("Picture")));
}

// Every new Picture starts with an empty store, which a constructor then fills through Allocate.
void Picture_Initialize(REALobject self) { *StoreSlot(self) = NewPictureStore(); }

// Frees the pixels, mask and image references, then nulls the slot so the object no longer points
// at a deleted store.
void Picture_Destroy(REALobject self) {
    PictureStore** slot = StoreSlot(self);
    DeletePictureStore(RT(), *slot);
    *slot = nullptr;
}

// Makes the pixels of a new picture, raising what the host language raises
// for a refused size or a lack of memory.
void Allocate(REALobject self, RBInteger width, RBInteger height, bool withAlpha) {
    Engine& rt = RT();
    // RBInteger can be wider than int32_t, so sizes above INT32_MAX are refused here before the
    // casts below; a width of 0 or -5 raises InvalidArgumentException.
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return RaiseNew("InvalidArgumentException", "a Picture needs a width and height of at least 1");
    // The pixels are built in a separate store and swapped in only after success, so a refused or
    // failed call leaves the picture's old pixels as they were.
    PictureStore fresh;
    const bool made =
        IsConsoleHost()
            ? AllocateConsolePicture(fresh, withAlpha, static_cast<int32_t>(width), static_cast<int32_t>(height), self)
            : AllocateDesktopPicture(fresh, withAlpha ? kREALPictureTypeARGB32Premultiplied : kREALPictureTypeRGB24,
                                     static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (!made) return RaiseNew("OutOfMemoryException", "not enough memory for a Picture of this size");
    // The old store is freed only now, which also reports it if a deliverable still holds a
    // description lock on it.
    PictureStore& store = StoreOf(self);
    FreePictureStore(rt, store);
    store = fresh;
}

void Picture_ConstructorWithAlpha(REALobject self, RBInteger width, RBInteger height) {
    Allocate(self, width, height, true);
}

void Picture_ConstructorWithDepth(REALobject self, RBInteger width, RBInteger height, RBInteger depth) {
    // Every listed depth gives the same opaque picture without alpha channel; the depth is checked
    // but not kept, so Depth later reports 32.
    switch (depth) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32: return Allocate(self, width, height, false);
        default: return RaiseNew("InvalidArgumentException", "a Picture's depth is 1, 2, 4, 8, 16, 24 or 32");
    }
}

RBInteger Picture_Width(REALobject self, intptr_t) { return StoreOf(self).width; }
RBInteger Picture_Height(REALobject self, intptr_t) { return StoreOf(self).height; }
// Reports 32 for any picture with pixels and 0 for an empty one, whatever depth the constructor
// was given.
RBInteger Picture_Depth(REALobject self, intptr_t) { return StoreOf(self).pixels ? 32 : 0; }
RBBoolean Picture_HasAlphaChannel(REALobject self, intptr_t) { return StoreOf(self).hasAlpha; }
// A store without an images list is one image, the picture itself, so the count is never below 1.
RBInteger Picture_ImageCount(REALobject self, intptr_t) {
    const PictureStore& store = StoreOf(self);
    return store.images.empty() ? 1 : static_cast<RBInteger>(store.images.size());
}
RBInteger Picture_HorizontalResolution(REALobject self, intptr_t) { return StoreOf(self).horizontalResolution; }
RBInteger Picture_VerticalResolution(REALobject self, intptr_t) { return StoreOf(self).verticalResolution; }
void Picture_SetHorizontalResolution(REALobject self, intptr_t, RBInteger value) {
    StoreOf(self).horizontalResolution = value;
}
void Picture_SetVerticalResolution(REALobject self, intptr_t, RBInteger value) {
    StoreOf(self).verticalResolution = value;
}

REALobject Picture_IndexedImage(REALobject self, RBInteger index) {
    Engine& rt = RT();
    PictureStore& store = StoreOf(self);
    const RBInteger count = store.images.empty() ? 1 : static_cast<RBInteger>(store.images.size());
    // With the same count rule, a single-image picture accepts only index 0, and that index
    // returns the picture itself.
    if (index < 0 || index >= count) {
        RaiseNew("OutOfBoundsException", "no image " + std::to_string(index) + " in this Picture");
        return nullptr;
    }
    REALobject image = store.images.empty() ? self : store.images[static_cast<size_t>(index)];
    // The caller receives a locked reference, for the picture itself as well as for a listed
    // image.
    rt.Lock(image);
    return image;
}

// A nil file gives an empty path; otherwise the file is locked before AdoptObject wraps it, and
// its NativePath property is read as the path.
std::string PathOf(REALobject file) {
    if (file == nullptr) return {};
    Engine& rt = RT();
    rt.Lock(file);
    return Value::AdoptObject(file).Get("NativePath").AsString();
}

REALobject Picture_Open(REALobject file) {
    // A nil file raises NilObjectException; a failed read raises IOException as path and reason,
    // for example "/tmp/a.png: no such file".
    if (file == nullptr) {
        RaiseNew("NilObjectException", "Picture.Open was given no file");
        return nullptr;
    }
    PictureStore store;
    std::string reason;
    const std::string path = PathOf(file);
    if (!ReadPngFile(path, IsConsoleHost(), store, reason)) {
        RaiseNew("IOException", path + ": " + reason);
        return nullptr;
    }
    // NewPictureObject takes the pixels over and frees them itself when it cannot make the object.
    REALobject picture = NewPictureObject(RT(), std::move(store));
    if (picture == nullptr) RaiseNew("OutOfMemoryException", "not enough memory for a Picture");
    return picture;
}

void Picture_Save(REALobject self, REALobject file) {
    if (file == nullptr) return RaiseNew("NilObjectException", "Picture.Save was given no file");
    const std::string path = PathOf(file);
    // WritePngFile returns an empty string on success and a reason otherwise.
    std::string problem = WritePngFile(path, StoreOf(self));
    if (!problem.empty()) RaiseNew("IOException", path + ": " + problem);
}

// Desktop: the mask of an opaque picture; black shows, white hides.
void Picture_SetMask(REALobject self, REALobject mask) {
    Engine& rt = RT();
    PictureStore& store = StoreOf(self);
    // A nil mask only clears the current one; a non-nil mask is checked for alpha, size and
    // self-reference, in that order.
    if (mask != nullptr) {
        PictureStore* maskStore = PictureStoreOf(mask);
        if (store.hasAlpha) return RaiseNew("InvalidArgumentException", "a Picture with an alpha channel has no mask");
        if (maskStore == nullptr || maskStore->width != store.width || maskStore->height != store.height)
            return RaiseNew("InvalidArgumentException", "a mask has the size of its Picture");
        if (mask == self) return RaiseNew("InvalidArgumentException", "a Picture cannot be its own mask");
        // The new mask is locked before the old one is unlocked, so assigning the current mask
        // again never drops its count to zero in between.
        rt.Lock(mask);
    }
    if (store.mask != nullptr) rt.Unlock(store.mask);
    store.mask = mask;
}

// Console: the mask of a picture without alpha channel, made on request.
REALobject Picture_Mask(REALobject self, RBBoolean create) {
    Engine& rt = RT();
    PictureStore& store = StoreOf(self);
    // Pictures with an alpha channel or no pixels have no mask; nil is returned without creating
    // one, whatever Create says.
    if (store.hasAlpha || store.pixels == nullptr) return nullptr;
    if (store.mask == nullptr && create) {
        PictureStore mask;
        // The mask has the picture's size and no alpha; its owner is filled in by
        // NewPictureObject.
        if (!AllocateConsolePicture(mask, false, store.width, store.height, nullptr)) {
            RaiseNew("OutOfMemoryException", "not enough memory for a mask");
            return nullptr;
        }
        // A new mask is opaque black: the whole picture shows.
        std::memset(mask.pixels, 0, static_cast<size_t>(mask.stride) * mask.height);
        // The store keeps the reference NewPictureObject returns, and FreePictureStore releases it
        // later.
        store.mask = NewPictureObject(rt, std::move(mask));
        if (store.mask == nullptr) return nullptr;
        // Links the picture's console record to the mask's record, so the mask pixels are
        // reachable from the image record itself.
        StoreOf(self).console->mask = PictureStoreOf(store.mask)->console;
    }
    // An extra lock for the caller, so the store and the caller each hold one reference.
    if (store.mask != nullptr) rt.Lock(store.mask);
    return store.mask;
}

// Each read of the Graphics property makes a new Graphics object for this picture.
REALobject Picture_Graphics(REALobject self, intptr_t) { return NewGraphicsObject(RT(), self); }

// Desktop members carry no flags; every console member and the console class carry
// REALconsoleSafe.
constexpr uint32_t kDesktop = 0;
constexpr uint32_t kConsole = REALconsoleSafe;

// Properties both hosts share; only the two resolutions have setters.
#define PICTURE_COMMON_PROPERTIES(flags)                                                        \
    {"Width", "Integer", flags, AsProcHost(Picture_Width), nullptr, 0},                         \
        {"Height", "Integer", flags, AsProcHost(Picture_Height), nullptr, 0},                   \
        {"Depth", "Integer", flags, AsProcHost(Picture_Depth), nullptr, 0},                     \
        {"HasAlphaChannel", "Boolean", flags, AsProcHost(Picture_HasAlphaChannel), nullptr, 0}, \
        {"ImageCount", "Integer", flags, AsProcHost(Picture_ImageCount), nullptr, 0},           \
        {"HorizontalResolution",                                                                \
         "Integer",                                                                             \
         flags,                                                                                 \
         AsProcHost(Picture_HorizontalResolution),                                              \
         AsProcHost(Picture_SetHorizontalResolution),                                           \
         0},                                                                                    \
    {                                                                                           \
        "VerticalResolution", "Integer", flags, AsProcHost(Picture_VerticalResolution),         \
            AsProcHost(Picture_SetVerticalResolution), 0                                        \
    }

// Methods both hosts share: the two constructors, IndexedImage and Save.
#define PICTURE_COMMON_METHODS(flags)                                                                               \
    {AsProcHost(Picture_ConstructorWithAlpha), nullptr, "Constructor(width as Integer, height as Integer)", flags}, \
        {AsProcHost(Picture_ConstructorWithDepth), nullptr,                                                         \
         "Constructor(width as Integer, height as Integer, Depth as Integer)", flags},                              \
        {AsProcHost(Picture_IndexedImage), nullptr, "IndexedImage(index as Integer) as Picture", flags}, {          \
        AsProcHost(Picture_Save), nullptr, "Save(file as FolderItem)", flags                                        \
    }

// The desktop adds the Graphics property and an assign-only Mask.
const REALproperty kDesktopProperties[] = {
    PICTURE_COMMON_PROPERTIES(kDesktop),
    {"Graphics", "Graphics", kDesktop, AsProcHost(Picture_Graphics), nullptr, 0},
};
const REALmethodDefinition kDesktopMethods[] = {
    PICTURE_COMMON_METHODS(kDesktop),
    {AsProcHost(Picture_SetMask), nullptr, "Mask(assigns newMask as Picture)", kDesktop},
};
const REALproperty kConsoleProperties[] = {PICTURE_COMMON_PROPERTIES(kConsole)};
// The console instead has Mask(Create), which returns and can make the mask.
const REALmethodDefinition kConsoleMethods[] = {
    PICTURE_COMMON_METHODS(kConsole),
    {AsProcHost(Picture_Mask), nullptr, "Mask(Create as Boolean) as Picture", kConsole},
};
// Open is a shared method, called on the class and returning a new Picture.
const REALmethodDefinition kDesktopShared[] = {
    {AsProcHost(Picture_Open), nullptr, "Open(file as FolderItem) as Picture", kDesktop}};
const REALmethodDefinition kConsoleShared[] = {
    {AsProcHost(Picture_Open), nullptr, "Open(file as FolderItem) as Picture", kConsole}};

// Both definitions are named Picture; RegisterPictureClasses registers exactly one of them for a
// host.
REALclassDefinition DesktopPictureClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "Picture",
    .dataSize = sizeof(PictureStore*),
    .initializer = Picture_Initialize,
    .destructor = Picture_Destroy,
    .properties = kDesktopProperties,
    .propertyCount = std::size(kDesktopProperties),
    .methods = kDesktopMethods,
    .methodCount = std::size(kDesktopMethods),
    .sharedMethods = kDesktopShared,
    .sharedMethodCount = std::size(kDesktopShared),
};

REALclassDefinition ConsolePictureClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "Picture",
    .dataSize = sizeof(PictureStore*),
    .initializer = Picture_Initialize,
    .destructor = Picture_Destroy,
    .properties = kConsoleProperties,
    .propertyCount = std::size(kConsoleProperties),
    .methods = kConsoleMethods,
    .methodCount = std::size(kConsoleMethods),
    .sharedMethods = kConsoleShared,
    .sharedMethodCount = std::size(kConsoleShared),
    .flags = kConsole,
};

}  // namespace

// Builds a picture whose own pixels copy the first image and whose images list holds every given
// image, each locked once until the store is freed; for [a, b], ImageCount is 2 and
// IndexedImage(0) is a.
Value NewMultiImagePicture(Host& host, const std::vector<Value>& images) {
    Engine& rt = host.Inner();
    // An empty list, or any entry that is not a Picture with pixels, throws UsageError.
    if (images.empty()) throw UsageError("a multi-image picture needs images");
    std::vector<PictureStore*> stores;
    for (const Value& image : images) {
        PictureStore* store = PictureStoreOf(image.AsObject());
        if (store == nullptr || store->pixels == nullptr) throw UsageError("not a Picture with pixels");
        stores.push_back(store);
    }
    const PictureStore& first = *stores.front();
    PictureStore copy;
    // The copy takes the first image's kind: a console record gives a console store with the same
    // alpha, otherwise the same desktop type; equal width and type give equal strides, so copy_n
    // fits.
    const bool made = first.console != nullptr
                          ? AllocateConsolePicture(copy, first.hasAlpha, first.width, first.height, nullptr)
                          : AllocateDesktopPicture(copy, first.type, first.width, first.height);
    if (!made) throw UsageError("no memory for the picture");
    std::copy_n(first.pixels, static_cast<size_t>(first.stride) * first.height, copy.pixels);
    for (const Value& image : images) {
        rt.Lock(image.AsObject());
        copy.images.push_back(image.AsObject());
    }
    return Value::AdoptObject(NewPictureObject(rt, std::move(copy)));
}

void RegisterPictureClasses(Engine& runtime) {
    // A host gets one Picture class; on desktop the Graphics class is registered first, since
    // Picture's Graphics property is of that class.
    if (runtime.config.target == Target::Console) {
        runtime.RegisterClass(&ConsolePictureClass, nullptr);
    } else {
        RegisterGraphicsClass(runtime);
        runtime.RegisterClass(&DesktopPictureClass, nullptr);
    }
}

}  // namespace host
