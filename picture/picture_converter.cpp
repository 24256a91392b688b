// picbridge: RawBitmapConverter converts between RawBitmap and the host's
// Picture on desktop and mobile targets, at once or as a VantorelRuntime.Task
// whose work runs on a worker thread. Pictures are read and written as
// premultiplied blue-green-red-alpha pixels (native type 16); a picture of
// another type is first drawn into one of that type.
#include <iterator>
#include <memory>

#include "codecsupport/rawbitmap_client.h"
#include "glue/plugin_glue.h"
#include "picture/picture_client.h"
#include "picture/picture_rows.h"

namespace {

constexpr uint32_t kTargets = REALdesktopTarget | REALmobileTarget;  // 0x600
constexpr double kVersionDoubleDrawing = 2018.02;
constexpr double kVersionTargetFlags = 2020.02;
constexpr RBInteger kFormatRGBA = 5;

double g_XojoVersion = 0.0;
RuntimeGraphicsDrawPictureProc gDrawPictureByName = nullptr;

constexpr const char* kDrawPicture =
    "DrawPicture(image as Picture,x as Double,y as Double,w1 as Double,h1 as Double,sx as Double,sy as Double,"
    "w2 as Double,h2 as Double)";

// Rows of type-16 pictures: 4 x width bytes rounded up to 32.
RBInteger PictureRowBytes(RBInteger width) { return (width * 4 + 31) / 32 * 32; }

// What one conversion holds. The synchronous methods keep it for the call; a
// task owns it as user data until its completion routine frees it.
struct ConversionContext {
    REALobject source = nullptr;         // the object converted, one reference
    REALobject destination = nullptr;    // the picture or bitmap made, one reference until handed over
    REALobject pixelsPicture = nullptr;  // FromPicture: the type-16 picture read, one reference
    PictureLock lock;                    // the description of the picture side
    RawBitmapData* bitmap = nullptr;     // the record of the bitmap side
    RBInteger horizontalResolution = 72;
    RBInteger verticalResolution = 72;
    PixelWalk walk;
    TaskData* task = nullptr;

    ConversionContext() = default;
    ConversionContext(const ConversionContext&) = delete;
    ConversionContext& operator=(const ConversionContext&) = delete;
    ~ConversionContext() {
        lock.Unlock();
        if (destination != nullptr) REALUnlockObject(destination);
        if (pixelsPicture != nullptr) REALUnlockObject(pixelsPicture);
        if (source != nullptr) REALUnlockObject(source);
    }
    // Hands the made object to the caller.
    REALobject TakeDestination() {
        REALobject made = destination;
        destination = nullptr;
        return made;
    }
};

// ---- bitmap to picture ------------------------------------------------------------------

// The bitmap's record when it can become a picture: valid, with pixels, not CMYK.
RawBitmapData* ConvertibleBitmap(REALobject image) {
    if (image == nullptr) return nullptr;
    RawBitmapData* bitmap = GetRawBitmapData(image);
    if (bitmap == nullptr || !bitmap->IsValid || bitmap->pixels == nullptr || IsCMYKFormat(bitmap->ImageFormat))
        return nullptr;
    return bitmap;
}

// Makes the picture and locks its pixels; sets up the walk over the rows.
bool PrepareToPicture(ConversionContext& context, RawBitmapData* bitmap) {
    context.bitmap = bitmap;
    context.destination = CreatePictureWithAlpha(bitmap->Width, bitmap->Height);
    if (context.destination == nullptr) return false;
    if (!context.lock.LockAs(context.destination, kREALPictureTypeARGB32Premultiplied)) return false;
    const REALpictureDescription& picture = context.lock.Description();
    if (picture.width != bitmap->Width || picture.height != bitmap->Height) return false;
    context.walk.row = ChooseBitmapToPictureRow(bitmap);
    context.walk.bitmap = bitmap;
    context.walk.source = bitmap->pixels;
    context.walk.sourceRowBytes = bitmap->RowBytes;
    context.walk.destination = static_cast<uint8_t*>(picture.pictureData);
    context.walk.destinationRowBytes = PictureRowBytes(bitmap->Width);
    context.walk.width = bitmap->Width;
    context.walk.height = bitmap->Height;
    return true;
}

REALobject RawBitmapConverter_ToPicture(REALobject image, RBBoolean) {
    RawBitmapData* bitmap = ConvertibleBitmap(image);
    if (bitmap == nullptr) return nullptr;
    ConversionContext context;
    if (!PrepareToPicture(context, bitmap)) return nullptr;
    WalkRows(context.walk, nullptr, nullptr, nullptr);
    context.lock.Unlock();
    WritePictureResolutions(context.destination, bitmap->HorizontalResolution, bitmap->VerticalResolution);
    return context.TakeDestination();
}

// ---- tasks ------------------------------------------------------------------------------

// A new Task and its record, found by class name; null (nothing held) when
// the host has no such class or cannot make one.
REALobject NewTask(TaskData** record) {
    REALclassRef taskClass = REALGetClassRef("VantorelRuntime.Task");
    REALobject task = taskClass ? REALnewInstance(taskClass) : nullptr;
    if (task == nullptr) return nullptr;
    *record = static_cast<TaskData*>(REALGetPluginData(task, taskClass));
    if (*record == nullptr) {
        REALUnlockObject(task);
        return nullptr;
    }
    (*record)->Target = nullptr;
    return task;
}

int64_t ConversionWork(REALobject, void* userData, void* progressObject, TaskProgressProc progress) {
    auto* context = static_cast<ConversionContext*>(userData);
    WalkRows(context->walk, context->task, progressObject, progress);
    return 0;
}

void StoreResult(TaskData* task, REALobject result) {
    task->resultKind = kTaskResultObject;
    task->result = static_cast<int64_t>(reinterpret_cast<intptr_t>(result));
}

// Runs once on the host's thread: the picture gets the bitmap's resolutions
// and becomes the task's result. The bitmap's record is read before the
// bitmap is let go, since the task may have held its last reference.
void ToPictureTask_Cleanup(TaskData* task, void* userData) {
    std::unique_ptr<ConversionContext> context(static_cast<ConversionContext*>(userData));
    task->userData = nullptr;
    if (!context) return;
    const RBInteger horizontal = context->bitmap->HorizontalResolution;
    const RBInteger vertical = context->bitmap->VerticalResolution;
    context->lock.Unlock();
    WritePictureResolutions(context->destination, horizontal, vertical);
    StoreResult(task, context->TakeDestination());
}

REALobject RawBitmapConverter_ToPictureTask(REALobject image, RBBoolean) {
    RawBitmapData* bitmap = ConvertibleBitmap(image);
    if (bitmap == nullptr) return nullptr;
    TaskData* record = nullptr;
    REALobject task = NewTask(&record);
    if (task == nullptr) return nullptr;
    auto context = std::make_unique<ConversionContext>();
    REALLockObject(image);
    context->source = image;
    if (!PrepareToPicture(*context, bitmap)) {
        context.reset();
        REALUnlockObject(task);
        return nullptr;
    }
    context->task = record;
    record->work = ConversionWork;
    record->completion = ToPictureTask_Cleanup;
    record->userData = context.release();
    return task;
}

// ---- picture to bitmap ------------------------------------------------------------------

// The picture itself when its pixels are premultiplied words (one more
// reference), else a new alpha picture it was drawn into; null on failure.
REALobject EnsurePictureBits(REALobject picture) {
    RBInteger width = 0;
    RBInteger height = 0;
    {
        PictureLock lock;
        if (!lock.LockNative(picture)) return nullptr;
        if (lock.Description().pictureType == kREALPictureTypeARGB32Premultiplied) {
            REALLockObject(picture);
            return picture;
        }
        width = lock.Description().width;
        height = lock.Description().height;
    }
    REALobject copy = CreatePictureWithAlpha(width, height);
    if (copy == nullptr) return nullptr;
    REALobject graphics = nullptr;
    if (!REALGetPropValueObject(copy, "Graphics", &graphics) || graphics == nullptr) {
        REALUnlockObject(copy);
        return nullptr;
    }
    bool drawn = false;
    if (g_XojoVersion >= kVersionDoubleDrawing) {
        using DrawPicture =
            void (*)(REALobject, REALobject, double, double, double, double, double, double, double, double);
        if (auto draw = reinterpret_cast<DrawPicture>(REALLoadObjectMethod(graphics, kDrawPicture))) {
            const auto w = static_cast<double>(width);
            const auto h = static_cast<double>(height);
            draw(graphics, picture, 0, 0, w, h, 0, 0, w, h);
            drawn = true;
        }
    } else {
        if (gDrawPictureByName == nullptr)
            gDrawPictureByName =
                reinterpret_cast<RuntimeGraphicsDrawPictureProc>(HCallResolver("RuntimeGraphicsDrawPicture"));
        if (gDrawPictureByName != nullptr) {
            gDrawPictureByName(graphics, picture, 0, 0, width, height, 0, 0, width, height);
            drawn = true;
        }
    }
    REALUnlockObject(graphics);
    if (!drawn) {
        REALUnlockObject(copy);
        return nullptr;
    }
    return copy;
}

// Takes the pixels of `image` into the context, locks them and makes the
// RGBA bitmap; the resolutions are the given picture's own.
bool PrepareFromPicture(ConversionContext& context, REALobject image) {
    ReadPictureResolutions(image, &context.horizontalResolution, &context.verticalResolution);
    if (!context.lock.LockAs(context.pixelsPicture, kREALPictureTypeARGB32Premultiplied)) return false;
    const REALpictureDescription& picture = context.lock.Description();
    context.destination =
        CreateRawBitmapRaising(picture.width, picture.height, 4 * RBInteger{picture.width}, kFormatRGBA);
    if (context.destination == nullptr) return false;
    context.bitmap = GetRawBitmapData(context.destination);
    if (context.bitmap == nullptr || context.bitmap->pixels == nullptr) return false;
    context.walk.row = UnpremultiplyPictureRow;
    context.walk.bitmap = context.bitmap;
    context.walk.source = static_cast<const uint8_t*>(picture.pictureData);
    context.walk.sourceRowBytes = PictureRowBytes(picture.width);
    context.walk.destination = context.bitmap->pixels;
    context.walk.destinationRowBytes = context.bitmap->RowBytes;
    context.walk.width = picture.width;
    context.walk.height = picture.height;
    return true;
}

void StoreResolutions(const ConversionContext& context) {
    context.bitmap->HorizontalResolution = context.horizontalResolution;
    context.bitmap->VerticalResolution = context.verticalResolution;
}

REALobject RawBitmapConverter_FromPicture(REALobject image) {
    if (image == nullptr || HasSeveralImages(image)) return nullptr;
    ConversionContext context;
    context.pixelsPicture = EnsurePictureBits(image);
    if (context.pixelsPicture == nullptr || !PrepareFromPicture(context, image)) return nullptr;
    WalkRows(context.walk, nullptr, nullptr, nullptr);
    context.lock.Unlock();
    StoreResolutions(context);
    return context.TakeDestination();
}

// Runs once on the host's thread. It owns everything the context holds and
// copes with a bitmap that was never made (a task released after a failure).
void FromPictureTask_Cleanup(TaskData* task, void* userData) {
    std::unique_ptr<ConversionContext> context(static_cast<ConversionContext*>(userData));
    task->userData = nullptr;
    if (!context) return;
    context->lock.Unlock();
    if (context->bitmap != nullptr && context->destination != nullptr) {
        StoreResolutions(*context);
        StoreResult(task, context->TakeDestination());
    }
}

REALobject RawBitmapConverter_FromPictureTask(REALobject image) {
    if (image == nullptr || HasSeveralImages(image)) return nullptr;
    REALobject pixels = EnsurePictureBits(image);
    if (pixels == nullptr) return nullptr;
    TaskData* record = nullptr;
    REALobject task = NewTask(&record);
    if (task == nullptr) {
        REALUnlockObject(pixels);
        return nullptr;
    }
    auto* context = new ConversionContext;
    context->pixelsPicture = pixels;
    context->task = record;
    record->userData = context;
    record->completion = FromPictureTask_Cleanup;
    REALLockObject(image);
    context->source = image;
    if (!PrepareFromPicture(*context, image)) {
        REALUnlockObject(task);  // its completion routine releases the context
        return nullptr;
    }
    record->work = ConversionWork;
    return task;
}

// ---- declaration ------------------------------------------------------------------------

void RawBitmapConverter_Initialize(REALobject) {}
void RawBitmapConverter_Destroy(REALobject) {}

REALmethodDefinition gSharedMethods[] = {
    {AsProc(RawBitmapConverter_ToPicture), nullptr,
     "ToPicture(image as RawBitmap, favorAlphaChannelOverMask as Boolean = false) as Picture", kTargets},
    {AsProc(RawBitmapConverter_ToPictureTask), nullptr,
     "ToPictureTask(image as RawBitmap, favorAlphaChannelOverMask as Boolean = false) as VantorelRuntime.Task",
     kTargets},
    {AsProc(RawBitmapConverter_FromPicture), nullptr, "FromPicture(image as Picture) as RawBitmap", kTargets},
    {AsProc(RawBitmapConverter_FromPictureTask), nullptr, "FromPictureTask(image as Picture) as VantorelRuntime.Task",
     kTargets},
};

REALclassDefinition RawBitmapConverterClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "RawBitmapConverter",
    .dataSize = 1,
    .initializer = RawBitmapConverter_Initialize,
    .destructor = RawBitmapConverter_Destroy,
    .sharedMethods = gSharedMethods,
    .sharedMethodCount = std::size(gSharedMethods),
    .flags = kTargets,
};

}  // namespace

void PluginEntry() {
    ResetPictureCaches();
    gDrawPictureByName = nullptr;
    g_XojoVersion = REALGetRBVersion();
    // Hosts before 2020.02 know no target bits: the class and all its
    // methods are then declared for every target.
    const uint32_t flags = g_XojoVersion < kVersionTargetFlags ? 0 : kTargets;
    RawBitmapConverterClass.flags = flags;
    for (REALmethodDefinition& method : gSharedMethods) method.flags = flags;
    InitializeRawBitmapSupport();
    REALRegisterClass(&RawBitmapConverterClass);
}
