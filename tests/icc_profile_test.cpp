// ICC profiles: attached the way another deliverable attaches one (private
// heap copies written into the record), then copied, cleared and read.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/raw_bitmap.h"
#include "tests/host_fixture.h"

namespace {

using host::Value;

// Attaches a profile as the Radiance reader does: heap blocks in fields 20 to 22.
void AttachProfile(RawBitmapData* record, const char* name, const std::string& data) {
    // One extra byte for the terminator, since the name is a C string.
    record->iccProfileName = static_cast<char*>(std::malloc(std::strlen(name) + 1));
    std::strcpy(record->iccProfileName, name);
    // The data is not terminated; its size lives only in iccProfileLength, so embedded zero bytes
    // are allowed.
    record->iccProfileData = static_cast<uint8_t*>(std::malloc(data.size()));
    std::memcpy(record->iccProfileData, data.data(), data.size());
    record->iccProfileLength = static_cast<uint32_t>(data.size());
}

class ICCProfiles : public HostTest {
protected:
    // The two-integer constructor, giving a bitmap with no profile.
    Value NewBitmap() { return H().Make("RawBitmap", 4, 4); }
    RawBitmapData* Record(const Value& bitmap) {
        // Returns the bitmap's own record, so writes through it are seen by the bitmap's profile
        // properties and methods.
        return static_cast<RawBitmapData*>(H().PluginData(bitmap, "RawBitmap"));
    }

    // Built with an explicit length of 12 so the zero bytes inside stay part of the string instead
    // of ending it.
    const std::string profile_ = std::string("\x00\x01\x02sRGB\xff\x00tail", 12);
};

TEST_F(ICCProfiles, ABitmapWithoutProfileReadsEmpty) {
    Value bitmap = NewBitmap();
    EXPECT_FALSE(bitmap.Get("HasICCColorProfile").AsBoolean());
    EXPECT_EQ(bitmap.Get("ICCColorProfileName").AsString(), "");
    Value data = bitmap.Get("ICCProfileData");
    EXPECT_EQ(data.AsString(), "");
    // Encoding 0 marks a string with no text encoding, the same as for a present profile further
    // down.
    EXPECT_EQ(data.Encoding(), 0u);
}

TEST_F(ICCProfiles, ProfileDataIsABinaryStringAndTheNameIsUTF8) {
    Value bitmap = NewBitmap();
    // The name holds non-ASCII UTF-8 bytes so the test can tell a UTF-8 string from a binary one.
    AttachProfile(Record(bitmap), "Display P3 \xc3\xa9", profile_);
    EXPECT_TRUE(bitmap.Get("HasICCColorProfile").AsBoolean());
    Value name = bitmap.Get("ICCColorProfileName");
    EXPECT_EQ(name.AsString(), "Display P3 \xc3\xa9");
    EXPECT_EQ(name.Encoding(), static_cast<uint32_t>(kREALEncodingUTF8));
    Value data = bitmap.Get("ICCProfileData");
    // Compared as std::string, so the bytes after a zero byte are checked too.
    EXPECT_EQ(data.AsString(), profile_);  // embedded NULs survive
    EXPECT_EQ(data.Encoding(), 0u);
}

TEST_F(ICCProfiles, CopyMakesSeparatelyOwnedEqualBytes) {
    Value source = NewBitmap();
    Value target = NewBitmap();
    AttachProfile(Record(source), "sRGB", profile_);
    target.Call("CopyICCColorProfileFrom", {source});
    EXPECT_TRUE(target.Get("HasICCColorProfile").AsBoolean());
    EXPECT_EQ(target.Get("ICCProfileData").AsString(), profile_);
    EXPECT_EQ(target.Get("ICCColorProfileName").AsString(), "sRGB");
    // Different pointers with equal contents show the copy allocated its own blocks, so each
    // bitmap can free its own.
    EXPECT_NE(Record(target)->iccProfileData, Record(source)->iccProfileData);
    EXPECT_NE(Record(target)->iccProfileName, Record(source)->iccProfileName);

    source.Call("ClearICCColorProfile");  // the copy does not depend on the source
    EXPECT_FALSE(source.Get("HasICCColorProfile").AsBoolean());
    EXPECT_EQ(target.Get("ICCProfileData").AsString(), profile_);
}

// Nil and self leave the profile as it was, but a source that has no profile clears the target.
TEST_F(ICCProfiles, CopyFromNilOrSelfKeepsTheProfileAndFromNoProfileClears) {
    Value bitmap = NewBitmap();
    AttachProfile(Record(bitmap), "mine", profile_);
    bitmap.Call("CopyICCColorProfileFrom", {Value::Nil()});
    EXPECT_EQ(bitmap.Get("ICCProfileData").AsString(), profile_);
    bitmap.Call("CopyICCColorProfileFrom", {bitmap});
    EXPECT_EQ(bitmap.Get("ICCProfileData").AsString(), profile_);
    EXPECT_EQ(bitmap.Get("ICCColorProfileName").AsString(), "mine");

    Value plain = NewBitmap();
    bitmap.Call("CopyICCColorProfileFrom", {plain});
    EXPECT_FALSE(bitmap.Get("HasICCColorProfile").AsBoolean());
    EXPECT_EQ(bitmap.Get("ICCColorProfileName").AsString(), "");
}

TEST_F(ICCProfiles, ClearZeroesEveryProfileField) {
    Value bitmap = NewBitmap();
    // The record pointer is kept across Clear so the fields can be inspected after it.
    RawBitmapData* record = Record(bitmap);
    AttachProfile(record, "x", profile_);
    // The reserved fields are set to non-zero values so the test can see Clear reset them as well.
    record->profileReservedFlag = 1;
    record->profileReservedWord = 0xDEAD;
    bitmap.Call("ClearICCColorProfile");
    EXPECT_EQ(record->iccProfileName, nullptr);
    EXPECT_EQ(record->iccProfileData, nullptr);
    EXPECT_EQ(record->iccProfileLength, 0u);
    EXPECT_EQ(record->profileReservedFlag, 0);
    EXPECT_EQ(record->profileReservedWord, 0u);
    // The fields are null after the first clear, so the second must cope with nothing to free.
    bitmap.Call("ClearICCColorProfile");  // twice is harmless
}

TEST_F(ICCProfiles, CopyRejectsAnObjectThatIsNoBitmap) {
    Value bitmap = NewBitmap();
    Value block = H().Make("MemoryBlock", 8);
    // A MemoryBlock passes as an object but is not a RawBitmap, so it is refused rather than read
    // as a bitmap record.
    EXPECT_THROW(bitmap.Call("CopyICCColorProfileFrom", {block}), host::UsageError);
}

}  // namespace
