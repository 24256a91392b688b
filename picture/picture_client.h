// How the picture bridges reach the host's Picture class: the class and its
// constructors found by name on first use, resolutions read and written by
// property name. Each bridge keeps its own caches; PluginEntry clears them.
#ifndef PICTURE_PICTURE_CLIENT_H
#define PICTURE_PICTURE_CLIENT_H

#include "glue/plugin_api.h"

void ResetPictureCaches();

// A new picture with an alpha channel, "Constructor(width as Integer, height
// as Integer)"; one reference for the caller, or null.
REALobject CreatePictureWithAlpha(RBInteger width, RBInteger height);
// A new picture without alpha channel of the given depth, "Constructor(width
// as Integer, height as Integer, Depth as Integer)"; or null.
REALobject CreatePlainPicture(RBInteger width, RBInteger height, RBInteger depth);

// The picture's "HorizontalResolution" and "VerticalResolution"; 72 where a
// value cannot be read.
void ReadPictureResolutions(REALobject picture, RBInteger* horizontal, RBInteger* vertical);
void WritePictureResolutions(REALobject picture, RBInteger horizontal, RBInteger vertical);

// "ImageCount" above 1: a picture of several images, which no bridge converts.
bool HasSeveralImages(REALobject picture);

// The description lock of one picture, released by its destructor unless
// handed over with Release().
class PictureLock {
public:
    PictureLock() = default;
    PictureLock(const PictureLock&) = delete;
    PictureLock& operator=(const PictureLock&) = delete;
    ~PictureLock() { Unlock(); }
    // Locks with pixels of the given type; false (and no lock) when the
    // picture cannot give them.
    bool LockAs(REALobject picture, uint32_t pictureType);
    // Locks in the picture's own type; false when it gives no pixels.
    bool LockNative(REALobject picture);
    void Unlock();
    const REALpictureDescription& Description() const { return description_; }

private:
    REALobject picture_ = nullptr;
    REALpictureDescription description_{};
};

#endif
