// What the host stand-in enforces on user code and on deliverables: targets,
// hidden constructors, declaration texts matched as written, exceptions, and
// the accounting that catches leaks and double releases.
#include "tests/host_fixture.h"

namespace {

using host::Value;

// Adds the bindingprobe deliverable, which supplies the BindingProbe class whose shared methods
// (HasMethod, CreateBitmap, LeakString, ReleaseTwice) let a test act as another deliverable would.
class HostRules : public HostTest {
protected:
    std::vector<std::string> Deliverables() const override { return {"pixelcore", "bindingprobe"}; }
};

class ConsoleTarget : public HostRules {
protected:
    // Only the target changes from the default configuration, so any difference between these
    // tests and the HostRules ones comes from the console target alone.
    host::HostConfig Configuration() const override {
        host::HostConfig config;
        config.target = host::Target::Console;
        return config;
    }
};

TEST_F(ConsoleTarget, SeesThePixelcoreClasses) {
    // The five arguments line up with the MemoryBlock-taking constructor listed in the lookup
    // cases below, here with Nil as the block and 0 as the row byte count.
    Value bitmap = H().Make("RawBitmap", Value::Nil(), 2, 2, 0, Format("RGB"));
    EXPECT_TRUE(bitmap.Get("IsValid").AsBoolean());
    bitmap.Call("ClearICCColorProfile");
    Value description = H().New("RawBitmapDescription");
    EXPECT_EQ(description.Get("Depth").AsInteger(), 0);
}

TEST_F(ConsoleTarget, RefusesMembersOfOtherTargets) {
    Value probe = H().New("BindingProbe");
    // The same call succeeds under the default target in DesktopSeesDesktopMembers, so the refusal
    // comes from the target, not from the method.
    EXPECT_THROW(probe.Call("DesktopOnly"), host::UsageError);
}

TEST_F(HostRules, DesktopSeesDesktopMembers) {
    Value probe = H().New("BindingProbe");
    EXPECT_NO_THROW(probe.Call("DesktopOnly"));
}

TEST_F(HostRules, TheHiddenConstructorIsRefusedToUserCode) {
    // The parameterless constructor is hidden from user code, so New must be refused, not merely
    // return an unusable object.
    EXPECT_THROW(H().New("RawBitmapException"), host::UsageError);
    // Its inherited constructor is reached by plugins through the declaration
    // text, never by user code past the class's own constructor.
    EXPECT_THROW(H().Make("RawBitmapException", "message", 3), host::UsageError);
}

TEST_F(HostRules, UnknownNamesAndMismatchedArgumentsAreUsageErrors) {
    EXPECT_THROW(H().New("NoSuchClass"), host::UsageError);
    // Two strings fit no RawBitmap constructor, whereas the two integers on the next line select
    // one.
    EXPECT_THROW(H().Make("RawBitmap", "ten", "ten"), host::UsageError);
    Value bitmap = H().Make("RawBitmap", 1, 1);
    EXPECT_THROW(bitmap.Call("NoSuchMethod"), host::UsageError);
    EXPECT_THROW(bitmap.Get("NoSuchProperty"), host::UsageError);
    // Width can be read but not assigned, so Set is a usage error rather than a silent no-op.
    EXPECT_THROW(bitmap.Set("Width", 3), host::UsageError);  // read-only
}

// HasMethod compares the whole declaration text as written: the spacing after each comma, the
// RawBitmap. qualifier on the enum and the empty parentheses must all match, as the paired true
// and false cases show.
TEST_F(HostRules, MethodLookupMatchesTheQualifiedDeclarationText) {
    Value bitmap = H().Make("RawBitmap", 1, 1);
    struct Case {
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {"Constructor(srcBlock as MemoryBlock, width as Integer,height as Integer,rowBytes as Integer,imageFormat as "
         "RawBitmap.RawBitmapFormat)",
         true},
        {"Constructor(srcBlock as MemoryBlock, width as Integer,height as Integer,rowBytes as Integer,imageFormat as "
         "RawBitmapFormat)",
         false},
        {"Constructor(srcBlock as MemoryBlock,width as Integer,height as Integer,rowBytes as Integer,imageFormat as "
         "RawBitmap.RawBitmapFormat)",
         false},
        {"Constructor(width as Integer,height as Integer,channels as Integer)", true},
        {"Constructor(width as Integer, height as Integer, channels as Integer)", false},
        {"CopyICCColorProfileFrom(source as RawBitmap)", true},
        {"ClearICCColorProfile()", true},
        {"ClearICCColorProfile", false},
    };
    for (const Case& c : cases) {
        // Labels each failure with the declaration text, since every case runs the same assertion.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(H().CallShared("BindingProbe", "HasMethod", {bitmap, c.text}).AsBoolean(), c.found);
    }
    // The two-argument constructor is found on RuntimeException, so lookup also covers
    // constructors a class declares or inherits.
    Value exception = H().New("RuntimeException");
    EXPECT_TRUE(
        H().CallShared("BindingProbe", "HasMethod", {exception, "Constructor(message as String, errorCode as Integer)"})
            .AsBoolean());
}

TEST_F(HostRules, AnotherDeliverableCreatesABitmapThroughTheHost) {
    // The bitmap comes from another deliverable's code, but it must be an ordinary RawBitmap with
    // its properties readable from user code.
    Value bitmap = H().CallShared("BindingProbe", "CreateBitmap", {5, 3, Format("BGRA")});
    ASSERT_FALSE(bitmap.IsNil());
    EXPECT_EQ(bitmap.ClassName(), "RawBitmap");
    EXPECT_TRUE(bitmap.Get("IsValid").AsBoolean());
    EXPECT_EQ(bitmap.Get("ImageFormat").AsInteger(), Format("BGRA").AsInteger());
    // Five BGRA pixels at four bytes each give 5 × 4 = 20 row bytes.
    EXPECT_EQ(bitmap.Get("RowBytes").AsInteger(), 20);
    EXPECT_EQ(bitmap.Get("HorizontalResolution").AsInteger(), 300);
    // The two resolutions differ, so a mix-up between horizontal and vertical would fail.
    EXPECT_EQ(bitmap.Get("VerticalResolution").AsInteger(), 72);
}

TEST_F(HostRules, ExceptionsCarryClassMessageAndCode) {
    Value block = H().Make("MemoryBlock", 4);
    try {
        // The block holds four bytes, so offsets 0 to 3 are valid and 4 is the first one outside
        // it.
        block.Call("UInt8Value", {4});
        // Reached only when the call returns normally, so a missing exception is reported instead
        // of passing.
        ADD_FAILURE() << "no exception";
    } catch (const host::RaisedException& e) {
        EXPECT_EQ(e.ClassName(), "OutOfBoundsException");
        EXPECT_EQ(e.Message(), "offset outside the MemoryBlock");
    }
    Value exception = H().Make("RuntimeException", "boom", 42);
    EXPECT_EQ(exception.Get("Message").AsString(), "boom");
    EXPECT_EQ(exception.Get("ErrorNumber").AsInteger(), 42);
}

// These two load a deliverable that breaks the rules on purpose, so they
// check the accounting themselves instead of the fixture.
TEST(HostAccounting, ALeakedStringIsCounted) {
    // A plain host, not the fixture, since its TearDown would fail on the deliberate leak.
    host::Host h;
    h.Load("bindingprobe");
    h.CallShared("BindingProbe", "LeakString");
    EXPECT_EQ(h.Counts().liveStrings, 1);
}

TEST(HostAccounting, ADoubleReleaseIsCountedAndDoesNoHarm) {
    host::Host h;
    h.Load("bindingprobe");
    h.CallShared("BindingProbe", "ReleaseTwice");
    EXPECT_EQ(h.Counts().doubleReleases, 1);
    EXPECT_EQ(h.Counts().liveObjects, 0);
    // The double release is logged as one fault but leaves no live object behind.
    EXPECT_EQ(h.Faults().size(), 1u);
}

}  // namespace
