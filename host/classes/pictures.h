// Host pictures: the pixel stores behind the desktop and console Picture
// classes, the description locks that deliverables take on them, and what
// user code of the test host may inspect.
#ifndef HOST_PICTURES_H
#define HOST_PICTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "glue/console_image.h"
#include "glue/plugin_api.h"
#include "host/host.h"

namespace host {

class Engine;

// The pixels of one picture. Desktop pictures (types 16 and 24) keep one
// block of rows, each 4 x width bytes rounded up to 32; console pictures
// (type 10) keep their image record, whose row table points into its block.
struct PictureStore {
    int32_t type = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    uint8_t* pixels = nullptr;
    ConsoleImageRecord* console = nullptr;
    bool hasAlpha = false;
    int locks = 0;  // description locks not yet released
    RBInteger horizontalResolution = 72;
    RBInteger verticalResolution = 72;
    REALobject mask = nullptr;       // one reference held
    std::vector<REALobject> images;  // a multi-image picture's images, one reference each
};

// The row length of desktop pictures: 4 x width rounded up to 32 bytes.
int32_t DesktopPictureStride(int32_t width);

// Allocates the pixels; false when the size is refused or memory runs out.
// Alpha pictures start fully transparent, the others opaque white.
bool AllocateDesktopPicture(PictureStore& store, int32_t type, int32_t width, int32_t height);
bool AllocateConsolePicture(PictureStore& store, bool hasAlpha, int32_t width, int32_t height, void* owner);
void FreePictureStore(Engine& runtime, PictureStore& store);
// The store a Picture object's record points to, made by its initializer.
PictureStore* NewPictureStore();
void DeletePictureStore(Engine& runtime, PictureStore* store);

// The store of a Picture object (desktop or console, whichever this host
// registered), or null for anything else.
PictureStore* PictureStoreOf(REALobject picture);

// A new Picture object owning `store`'s contents (moved), or null.
REALobject NewPictureObject(Engine& runtime, PictureStore&& store);

// Reads and writes PNG files (picture_files.cpp). Read answers false with a
// reason; Write answers an empty string on success, else the reason.
bool ReadPngFile(const std::string& path, bool console, PictureStore& store, std::string& reason);
std::string WritePngFile(const std::string& path, const PictureStore& store);

// Draws `source` (w2 x h2 from sx, sy) into `target` at (x, y, w1, h1) with
// the source's alpha (or mask), as Graphics.DrawPicture does.
void DrawPictureInto(Engine& runtime, PictureStore& target, REALobject source, double x, double y, double w1, double h1,
                     double sx, double sy, double w2, double h2);

// A new Graphics object drawing into `picture` (holding a reference to it).
REALobject NewGraphicsObject(Engine& runtime, REALobject picture);
void RegisterGraphicsClass(Engine& runtime);

// Services of the description locks and of the drawing routine by name.
void LockPictureDescriptionService(REALobject picture, REALpictureDescription* out, uint32_t pictureType);
void LockPictureNativeService(REALobject picture, REALpictureDescription* out);
void UnlockPictureDescriptionService(REALobject picture);
void DrawPictureIntegerService(REALobject graphics, REALobject picture, RBInteger x, RBInteger y, RBInteger w1,
                               RBInteger h1, RBInteger sx, RBInteger sy, RBInteger w2, RBInteger h2);

// Registers Picture (and Graphics on targets with a screen), as the
// target and the host version give them.
void RegisterPictureClasses(Engine& runtime);

// ---- for user code of the test host (tests, tools) ----------------------------

// A copy of a picture's pixels as the host keeps them: `rowBytes` bytes per
// row, four per pixel (for console pictures blue, green, red, transparency).
struct PictureBytes {
    int32_t type = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    std::vector<uint8_t> bytes;
    uint8_t* Pixel(int32_t x, int32_t y) { return bytes.data() + static_cast<size_t>(y) * rowBytes + 4 * x; }
};
PictureBytes ReadPictureBytes(const Value& picture);
// Overwrites a picture's pixels (the same shape ReadPictureBytes gives),
// as a foreign writer of pixels would: nothing is checked or premultiplied.
void WritePictureBytes(const Value& picture, const PictureBytes& bytes);
// A picture of several images, as the host makes from a set of resolutions;
// the first image gives its size and pixels.
Value NewMultiImagePicture(Host& host, const std::vector<Value>& images);
// Description locks held on live pictures.
int64_t LockedPictureDescriptions(Host& host);

}  // namespace host

#endif
