// The pixel stores of host pictures and the description locks deliverables
// take on them. A lock lends the pixels until the matching unlock; the host
// counts locks per picture, so an unlock without a lock, or a picture
// released while locked, is reported.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "host/classes/pictures.h"
#include "host/engine.h"

namespace host {

namespace {

// Every store of a live picture, for the lock count user code can ask for.
std::unordered_set<PictureStore*>& LiveStores() {
    // A function-local static, built on first use.
    static std::unordered_set<PictureStore*> stores;
    return stores;
}

// Written into the magic field of every console image record made here.
constexpr uint32_t kConsoleImageMagic = 0x434F4E53;  // "CONS"

// Capping width at INT32_MAX/4 keeps the stride within int32, so stride*height stays below 2^62 in
// int64; the total must also fit memoryBlockLimit and PTRDIFF_MAX.
bool SizeAllowed(Engine& rt, int64_t width, int64_t height, int64_t stride) {
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int32_t>::max() / 4) return false;
    return stride * height <= rt.config.memoryBlockLimit &&
           static_cast<uint64_t>(stride * height) <= static_cast<uint64_t>(PTRDIFF_MAX);
}

}  // namespace

// Rounds the row bytes up to a multiple of 32: width 10 gives 40, rounded to 64; width 8 gives
// exactly 32.
int32_t DesktopPictureStride(int32_t width) { return static_cast<int32_t>((int64_t{width} * 4 + 31) / 32 * 32); }

bool AllocateDesktopPicture(PictureStore& store, int32_t type, int32_t width, int32_t height) {
    Engine& rt = Engine::Current();
    // The extra 8 keeps width*4+31 within int32; a stride of 0 marks a refused width.
    const int32_t stride =
        width > 0 && width <= std::numeric_limits<int32_t>::max() / 4 - 8 ? DesktopPictureStride(width) : 0;
    if (stride == 0 || !SizeAllowed(rt, width, height, stride)) return false;
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    auto* pixels = static_cast<uint8_t*>(std::malloc(bytes));
    if (pixels == nullptr) return false;
    // Alpha pictures start transparent, opaque ones white.
    std::memset(pixels, type == kREALPictureTypeARGB32Premultiplied ? 0x00 : 0xFF, bytes);
    // The fields are set only after success, and the store passed in is not freed, so callers pass
    // a fresh or emptied store.
    store.type = type;
    store.width = width;
    store.height = height;
    store.stride = stride;
    store.pixels = pixels;
    store.hasAlpha = type == kREALPictureTypeARGB32Premultiplied;
    return true;
}

bool AllocateConsolePicture(PictureStore& store, bool hasAlpha, int32_t width, int32_t height, void* owner) {
    Engine& rt = Engine::Current();
    if (width <= 0 || width > std::numeric_limits<int32_t>::max() / 4 ||
        !SizeAllowed(rt, width, height, 4 * int64_t{width}))
        return false;
    const size_t rowBytes = 4 * static_cast<size_t>(width);
    auto* pixels = static_cast<uint8_t*>(std::malloc(rowBytes * static_cast<size_t>(height)));
    auto* record = static_cast<ConsoleImageRecord*>(std::calloc(1, sizeof(ConsoleImageRecord)));
    auto* rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * static_cast<size_t>(height)));
    // If any of the three allocations fails, all are freed (free of null does nothing) and the
    // store is left untouched.
    if (pixels == nullptr || record == nullptr || rows == nullptr) {
        std::free(pixels);
        std::free(record);
        std::free(rows);
        return false;
    }
    // Alpha pictures start fully transparent black, plain ones opaque white.
    for (size_t i = 0; i < rowBytes / 4 * static_cast<size_t>(height); ++i) {
        uint8_t* p = pixels + 4 * i;
        p[0] = p[1] = p[2] = hasAlpha ? 0 : 255;
        p[3] = hasAlpha ? kConsoleTransparent : 0;
    }
    // The rows table points at each row: row y starts y*4*width bytes in.
    for (int32_t y = 0; y < height; ++y) rows[y] = pixels + rowBytes * static_cast<size_t>(y);
    record->magic = kConsoleImageMagic;
    record->width = width;
    record->height = height;
    record->depth = 32;
    record->pixels = pixels;
    record->owner = owner;
    record->rowBytes = static_cast<int32_t>(rowBytes);
    record->rows = rows;
    store.type = kREALPictureTypeConsoleImage;
    store.width = width;
    store.height = height;
    store.stride = static_cast<int32_t>(rowBytes);
    store.pixels = pixels;
    store.console = record;
    store.hasAlpha = hasAlpha;
    return true;
}

void FreePictureStore(Engine& runtime, PictureStore& store) {
    // Still-held locks are reported through Fault, but the memory is freed anyway.
    if (store.locks > 0)
        runtime.Fault("Picture released while its description is locked (" + std::to_string(store.locks) +
                      (store.locks == 1 ? " lock)" : " locks)"));
    if (store.console != nullptr) {
        std::free(store.console->rows);
        std::free(store.console);
    }
    std::free(store.pixels);
    // Releases the mask reference and the reference of every listed image.
    if (store.mask != nullptr) runtime.Unlock(store.mask);
    for (REALobject image : store.images) runtime.Unlock(image);
    store = PictureStore{};
}

PictureStore* NewPictureStore() {
    auto* store = new PictureStore;
    // Only stores made here enter the set, and DeletePictureStore removes them; a null store is
    // ignored there.
    LiveStores().insert(store);
    return store;
}

void DeletePictureStore(Engine& runtime, PictureStore* store) {
    if (store == nullptr) return;
    FreePictureStore(runtime, *store);
    LiveStores().erase(store);
    delete store;
}

PictureStore* PictureStoreOf(REALobject picture) {
    Engine& rt = Engine::Current();
    ClassInfo* cls = rt.FindClass("Picture");
    // Gives null for nil, a missing Picture class, a dead object or an object of another class;
    // subclasses of Picture pass the IsA test.
    if (picture == nullptr || cls == nullptr || !rt.IsLive(picture) || !rt.IsA(rt.ClassOf(picture), cls))
        return nullptr;
    return *static_cast<PictureStore**>(rt.ClassData(picture, cls));
}

// Consumes store on every path: on failure it is freed and the half-made object unlocked, so the
// caller never frees it.
REALobject NewPictureObject(Engine& runtime, PictureStore&& store) {
    ClassInfo* cls = runtime.FindClass("Picture");
    REALobject picture = cls ? runtime.NewObject(cls) : nullptr;
    PictureStore* target = PictureStoreOf(picture);
    if (target == nullptr) {
        FreePictureStore(runtime, store);
        if (picture) runtime.Unlock(picture);
        return nullptr;
    }
    // The object's initial empty store is freed here, with its record's owner cleared first; after
    // the move, the record's owner becomes the new object.
    if (target->console != nullptr) target->console->owner = nullptr;
    FreePictureStore(runtime, *target);
    *target = store;
    store = PictureStore{};
    if (target->console != nullptr) target->console->owner = picture;
    return picture;
}

// ---- description locks -----------------------------------------------------------

namespace {

PictureStore* LockablePicture(REALobject picture, const char* service) {
    Engine& rt = Engine::Current();
    // A live object that is not a Picture is reported through Fault and gives null.
    if (!rt.CheckObject(picture, service) || picture == nullptr) return nullptr;
    PictureStore* store = PictureStoreOf(picture);
    if (store == nullptr) rt.Fault(std::string(service) + ": given a " + rt.ClassOf(picture)->name + ", not a Picture");
    return store;
}

// Depth is always 32; console pictures lend their image record and others their raw pixels, and
// each description counts one lock until its unlock.
void Describe(PictureStore& store, REALpictureDescription* out) {
    out->pictureType = store.type;
    out->width = store.width;
    out->height = store.height;
    out->depth = 32;
    out->pictureData = store.console != nullptr ? static_cast<void*>(store.console) : store.pixels;
    ++store.locks;
}

}  // namespace

void LockPictureDescriptionService(REALobject picture, REALpictureDescription* out, uint32_t pictureType) {
    if (out == nullptr) return;
    *out = REALpictureDescription{};
    PictureStore* store = LockablePicture(picture, "REALLockPictureDescription");
    // Pixels are lent only in the picture's own type; a picture of another
    // type gives none (the caller draws it into one of the wanted type).
    if (store == nullptr || store->pixels == nullptr || static_cast<uint32_t>(store->type) != pictureType) return;
    Describe(*store, out);
}

// Unlike the typed service, this one lends pixels of any type.
void LockPictureNativeService(REALobject picture, REALpictureDescription* out) {
    if (out == nullptr) return;
    *out = REALpictureDescription{};
    PictureStore* store = LockablePicture(picture, "lockPictureDescription");
    if (store == nullptr || store->pixels == nullptr) return;
    Describe(*store, out);
}

void UnlockPictureDescriptionService(REALobject picture) {
    PictureStore* store = LockablePicture(picture, "unlockPictureDescription");
    if (store == nullptr) return;
    // An unlock without a lock is reported, and the count never goes below 0.
    if (store->locks == 0) {
        Engine::Current().Fault("unlockPictureDescription: the picture's description is not locked");
        return;
    }
    --store->locks;
}

// ---- user code of the test host -------------------------------------------------

PictureBytes ReadPictureBytes(const Value& picture) {
    // Copies the raw bytes with their layout; a picture without pixels gives an empty byte list.
    PictureBytes out;
    PictureStore* store = PictureStoreOf(picture.AsObject());
    if (store == nullptr) throw UsageError("not a Picture");
    out.type = store->type;
    out.width = store->width;
    out.height = store->height;
    out.rowBytes = store->stride;
    if (store->pixels != nullptr)
        out.bytes.assign(store->pixels, store->pixels + static_cast<size_t>(store->stride) * store->height);
    return out;
}

void WritePictureBytes(const Value& picture, const PictureBytes& bytes) {
    PictureStore* store = PictureStoreOf(picture.AsObject());
    if (store == nullptr) throw UsageError("not a Picture");
    // The shape must match exactly: a 10 by 2 desktop picture needs rowBytes 64 and 128 bytes.
    if (bytes.width != store->width || bytes.height != store->height || bytes.rowBytes != store->stride ||
        bytes.bytes.size() != static_cast<size_t>(store->stride) * store->height)
        throw UsageError("the bytes are not of this picture's shape");
    if (!bytes.bytes.empty()) std::memcpy(store->pixels, bytes.bytes.data(), bytes.bytes.size());
}

// Sums the locks over every live store; 0 means every lock was matched by an unlock.
int64_t LockedPictureDescriptions(Host&) {
    int64_t locks = 0;
    for (PictureStore* store : LiveStores()) locks += store->locks;
    return locks;
}

}  // namespace host
