/*
 * Keeps a bitmap record's ICC profile as heap copies of a name and of the profile bytes with their
 * length, replaced together by SetICCProfile and freed together by ClearICCProfile. The host
 * members reach the record through RawBitmapRecord, and a profile counts as present exactly when
 * its data pointer is non-null.
 */
#include "core/icc_profile.h"

#include <cstdlib>
#include <cstring>

#include "core/raw_bitmap_class.h"
#include "glue/plugin_glue.h"

void SetICCProfile(RawBitmapData* bitmap, const char* name, const void* data, uint32_t length) {
    // Copy first: the source may be this bitmap's own profile.
    char* nameCopy = nullptr;
    if (name != nullptr) {
        size_t size = std::strlen(name) + 1;
        nameCopy = static_cast<char*>(std::malloc(size));
        if (nameCopy != nullptr) std::memcpy(nameCopy, name, size);
    }
    uint8_t* dataCopy = nullptr;
    if (data != nullptr) {
        // A zero length still allocates one byte, so a profile that is given but empty keeps a
        // non-null pointer and reads as present.
        dataCopy = static_cast<uint8_t*>(std::malloc(length > 0 ? length : 1));
        if (dataCopy != nullptr && length > 0) std::memcpy(dataCopy, data, length);
    }
    std::free(bitmap->iccProfileName);
    std::free(bitmap->iccProfileData);
    bitmap->iccProfileName = nameCopy;
    bitmap->iccProfileData = dataCopy;
    // When no data is given or the copy could not be allocated, the length is stored as 0, so a
    // null pointer never pairs with a non-zero length.
    bitmap->iccProfileLength = dataCopy != nullptr ? length : 0;
}

void ClearICCProfile(RawBitmapData* bitmap) {
    std::free(bitmap->iccProfileName);
    std::free(bitmap->iccProfileData);
    bitmap->iccProfileName = nullptr;
    bitmap->iccProfileData = nullptr;
    bitmap->iccProfileLength = 0;
    bitmap->profileReservedFlag = 0;
    bitmap->profileReservedWord = 0;
}

void RawBitmap_CopyICCColorProfileFrom(REALobject self, REALobject source) {
    if (source == nullptr || source == self) return;
    const RawBitmapData* from = RawBitmapRecord(source);
    SetICCProfile(RawBitmapRecord(self), from->iccProfileName, from->iccProfileData, from->iccProfileLength);
}

void RawBitmap_ClearICCColorProfile(REALobject self) { ClearICCProfile(RawBitmapRecord(self)); }

RBBoolean RawBitmap_HasICCColorProfile(REALobject self, intptr_t) {
    return RawBitmapRecord(self)->iccProfileData != nullptr;
}

REALstring RawBitmap_ICCColorProfileName(REALobject self, intptr_t) {
    const char* name = RawBitmapRecord(self)->iccProfileName;
    if (name == nullptr) name = "";
    return REALBuildStringWithEncoding(name, std::strlen(name), kREALEncodingUTF8);
}

REALstring RawBitmap_ICCProfileData(REALobject self, intptr_t) {
    const RawBitmapData* bitmap = RawBitmapRecord(self);
    const void* data = bitmap->iccProfileData;
    // Null data always has length 0 here, so the builder gets a valid pointer and reads no bytes
    // from it.
    if (data == nullptr) data = "";
    return REALBuildStringWithEncoding(data, bitmap->iccProfileLength, kREALEncodingNone);
}
