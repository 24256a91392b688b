// The ICC colour profile attached to a RawBitmap: private copies of a name and
// of the profile bytes, allocated from the C heap that every deliverable shares.
#ifndef CORE_ICC_PROFILE_H
#define CORE_ICC_PROFILE_H

#include "core/raw_bitmap.h"

// Slot 4 of every operation table. Replaces name and data with copies; a null
// name or data clears that part.
void SetICCProfile(RawBitmapData* bitmap, const char* name, const void* data, uint32_t length);

// Frees name and data and zeroes every profile field.
void ClearICCProfile(RawBitmapData* bitmap);

// Host members.
void RawBitmap_CopyICCColorProfileFrom(REALobject self, REALobject source);
void RawBitmap_ClearICCColorProfile(REALobject self);
RBBoolean RawBitmap_HasICCColorProfile(REALobject self, intptr_t);
REALstring RawBitmap_ICCColorProfileName(REALobject self, intptr_t);
REALstring RawBitmap_ICCProfileData(REALobject self, intptr_t);

#endif
