// RawBitmapDescription: importers fill its record, the host reads the fields.
#include "core/raw_bitmap.h"
#include "tests/host_fixture.h"

namespace {

using RawBitmapDescription = HostTest;

// A new description reads 0 and false. Once its record is overwritten, the properties show the new
// values, so they read the fields directly rather than a copy.
TEST_F(RawBitmapDescription, PropertiesReadTheRecordFields) {
    host::Value description = H().New("RawBitmapDescription");
    EXPECT_EQ(description.Get("Width").AsInteger(), 0);
    EXPECT_FALSE(description.Get("LossyFormat").AsBoolean());

    auto* record = static_cast<RawBitmapDescriptionData*>(H().PluginData(description, "RawBitmapDescription"));
    ASSERT_NE(record, nullptr);
    *record = RawBitmapDescriptionData{640, 480, true, 16, true, true};
    EXPECT_EQ(description.Get("Width").AsInteger(), 640);
    EXPECT_EQ(description.Get("Height").AsInteger(), 480);
    EXPECT_TRUE(description.Get("HasAlphaChannel").AsBoolean());
    EXPECT_EQ(description.Get("Depth").AsInteger(), 16);
    EXPECT_TRUE(description.Get("LossyFormat").AsBoolean());
    EXPECT_THROW(description.Set("Width", 5), host::UsageError);  // read-only
}

}  // namespace
