/*
 * Creates host Picture objects through the class and constructors looked up by name on first use.
 * These are cached in file-scope pointers that ResetPictureCaches clears. Construction runs under
 * the host's exception handler: a raised exception is raised again for the caller's user code, and
 * the half-made picture is released. Resolutions and image count are read by property name with
 * fallbacks. PictureLock remembers which picture it locked, so Unlock releases exactly that lock.
 */
#include "picture/picture_client.h"

#include "glue/plugin_glue.h"

namespace {

REALclassRef PictureRef = nullptr;
REALproc EPictureConstructorWithAlpha = nullptr;
REALproc EPictureConstructorWithDepth = nullptr;

constexpr const char* kWithAlpha = "Constructor(width as Integer, height as Integer)";
constexpr const char* kWithDepth = "Constructor(width as Integer, height as Integer, Depth as Integer)";

// Resolved once and returns null if the host has no Picture class.
REALobject NewPicture() {
    if (PictureRef == nullptr) PictureRef = REALGetClassRef("Picture");
    return PictureRef ? REALnewInstance(PictureRef) : nullptr;
}

// The constructor may raise (a refused size, no memory): the raise stays
// pending for the caller's user code, and the half-made picture is dropped.
struct ConstructorCall {
    REALproc routine;
    REALobject picture;
    RBInteger width;
    RBInteger height;
    RBInteger depth;
    bool withDepth;
};

// Trampoline run by REALCallFunctionWithExceptionHandler; withDepth selects the four-argument
// constructor signature instead of the three-argument one.
void CallConstructor(void* data) {
    auto* call = static_cast<ConstructorCall*>(data);
    if (call->withDepth)
        reinterpret_cast<void (*)(REALobject, RBInteger, RBInteger, RBInteger)>(call->routine)(
            call->picture, call->width, call->height, call->depth);
    else
        reinterpret_cast<void (*)(REALobject, RBInteger, RBInteger)>(call->routine)(call->picture, call->width,
                                                                                    call->height);
}

REALobject Construct(REALproc& cache, const char* declaration, RBInteger width, RBInteger height, RBInteger depth,
                     bool withDepth) {
    REALobject picture = NewPicture();
    if (picture == nullptr) return nullptr;
    // The cache is passed by reference, so the routine found on the first picture fills the
    // caller's static pointer for later calls.
    if (cache == nullptr) cache = REALLoadObjectMethod(picture, declaration);
    if (cache == nullptr) {
        REALUnlockObject(picture);
        return nullptr;
    }
    ConstructorCall call{cache, picture, width, height, depth, withDepth};
    // A non-null result is the raised exception. It is raised again, left pending, and both this
    // reference and the picture are released.
    if (REALobject raised = REALCallFunctionWithExceptionHandler(CallConstructor, &call)) {
        REALRaiseException(raised);
        REALUnlockObject(raised);
        REALUnlockObject(picture);
        return nullptr;
    }
    return picture;
}

}  // namespace

void ResetPictureCaches() {
    PictureRef = nullptr;
    EPictureConstructorWithAlpha = nullptr;
    EPictureConstructorWithDepth = nullptr;
}

REALobject CreatePictureWithAlpha(RBInteger width, RBInteger height) {
    return Construct(EPictureConstructorWithAlpha, kWithAlpha, width, height, 0, false);
}

REALobject CreatePlainPicture(RBInteger width, RBInteger height, RBInteger depth) {
    return Construct(EPictureConstructorWithDepth, kWithDepth, width, height, depth, true);
}

void ReadPictureResolutions(REALobject picture, RBInteger* horizontal, RBInteger* vertical) {
    if (!REALGetPropValueInteger(picture, "HorizontalResolution", horizontal)) *horizontal = 72;
    if (!REALGetPropValueInteger(picture, "VerticalResolution", vertical)) *vertical = 72;
}

void WritePictureResolutions(REALobject picture, RBInteger horizontal, RBInteger vertical) {
    REALSetPropValueInteger(picture, "HorizontalResolution", horizontal);
    REALSetPropValueInteger(picture, "VerticalResolution", vertical);
}

bool HasSeveralImages(REALobject picture) {
    // An unreadable ImageCount counts as a single image.
    RBInteger count = 1;
    return REALGetPropValueInteger(picture, "ImageCount", &count) && count > 1;
}

bool PictureLock::LockAs(REALobject picture, uint32_t pictureType) {
    // Any earlier lock is released first, so one PictureLock holds at most one description.
    Unlock();
    REALLockPictureDescription(picture, &description_, pictureType);
    // Success is judged by pictureData alone. picture_ is set only on success, so Unlock after a
    // failed lock does nothing.
    if (description_.pictureData == nullptr) return false;
    picture_ = picture;
    return true;
}

bool PictureLock::LockNative(REALobject picture) {
    Unlock();
    REALLockPictureDescriptionWithNativeType(picture, &description_);
    if (description_.pictureData == nullptr) return false;
    picture_ = picture;
    return true;
}

void PictureLock::Unlock() {
    // Clearing picture_ makes a second Unlock, such as the destructor's after an explicit call, a
    // no-op.
    if (picture_ != nullptr) REALUnlockPictureDescription(picture_);
    picture_ = nullptr;
}
