// The host is as strict as the real one: a deliverable that breaks a rule
// (wrong result type, use after release, a host call from a worker, a
// malformed declaration) is reported with a fault that names the rule, and
// user code passes only what a declaration accepts. Also the user-code
// facilities plugins meet: user classes with interfaces, exceptions raised
// from callables, modules, constants, typed Nil and enum values.
#include <algorithm>
#include <functional>
#include <stdexcept>

#include "tests/host_fixture.h"

namespace {

using host::Value;

const std::vector<std::string> kRogueDeliverables = {"pixelcore", "ifacedecl", "bmpcodec", "rogueprobe"};

// Each member of RogueProbe breaks one rule. These tests break the rules on
// purpose, so they read the accounting themselves instead of the fixture.
TEST(StrictHost, ReportsEveryRuleBreakOfADeliverable) {
    struct Case {
        const char* member;
        std::vector<std::string> faults;
        int64_t liveObjects;
        int64_t doubleReleases;
    };
    const Case cases[] = {
        {"WrongResult", {"RogueProbe.WrongResult() as RawBitmap gave a MemoryBlock where RawBitmap is declared"}, 0, 0},
        {"ObjectAfterRelease", {"PluginGetPluginData: use after release of a MemoryBlock object"}, 0, 0},
        {"StringAfterRelease", {"StringGetCString: use after release of a string"}, 0, 0},
        // The leak stays a leak and the stale release stays a double release:
        // the released address is not handed to the leaked block.
        {"LeakAndStaleRelease", {"REALUnlockObject: use after release of a MemoryBlock object"}, 1, 1},
        {"CallFromWorker",
         {"REALBuildStringWithEncoding called from a thread other than the host's",
          "REALUnlockString called from a thread other than the host's"},
         0,
         0},
        {"RaiseBlock", {"RuntimeRaiseException: given a MemoryBlock, not an exception"}, 0, 0},
        // The host's own reference does not count; the one the deliverable kept does.
        {"KeepApplication", {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        host::Host h;
        for (const std::string& name : kRogueDeliverables) h.Load(name);
        ASSERT_EQ(h.RegistrationErrors(), std::vector<std::string>{});
        h.CallShared("RogueProbe", c.member);
        EXPECT_EQ(h.Faults(), c.faults);
        EXPECT_EQ(h.Counts().liveObjects, c.liveObjects);
        EXPECT_EQ(h.Counts().doubleReleases, c.doubleReleases);
        EXPECT_EQ(h.Counts().liveStrings, 0);
    }
}

TEST(StrictHost, AnArgumentReleasedByTheDeliverableIsReportedWhenUserCodeDropsIt) {
    host::Host h;
    for (const std::string& name : kRogueDeliverables) h.Load(name);
    {
        Value block = h.Make("MemoryBlock", 8);
        h.CallShared("RogueProbe", "ReleaseArgument", {block});
    }
    EXPECT_EQ(h.Counts().doubleReleases, 1);
    EXPECT_EQ(h.Faults(), std::vector<std::string>{"REALUnlockObject: use after release of a MemoryBlock object"});
}

// The routine behind "Echo(value as Int32)" takes a 64-bit parameter. A host
// that widened the argument cleanly would hide that; this one poisons the
// upper half (x86-64), and on 32-bit targets the widths differ on the stack.
TEST(StrictHost, ARoutineWiderThanItsDeclarationReadsAWrongValue) {
    {
        host::Host h;
        for (const std::string& name : kRogueDeliverables) h.Load(name);
        EXPECT_NE(h.CallShared("RogueProbe", "Echo", {21}).AsInteger(), 21);
    }
#if defined(__x86_64__) || defined(__aarch64__)
    host::HostConfig lenient;
    lenient.strict.types = false;
    host::Host h(lenient);
    for (const std::string& name : kRogueDeliverables) h.Load(name);
    EXPECT_EQ(h.CallShared("RogueProbe", "Echo", {21}).AsInteger(), 21) << "the lenient host hides the fault";
#endif
}

TEST(StrictHost, RegistrationNamesEachMalformedDeclaration) {
    host::HostConfig config;
    config.version = host::kHostVersion2018r2;  // before target flags
    host::Host h(config);
    h.Load("pixelcore");
    h.Load("badregistryprobe");
    const std::vector<std::string> expected = {
        "badregistryprobe: BadFlags: \"DesktopOnly()\": target flags 0x200 are unknown to a host of version 2018.02",
        "badregistryprobe: BadFlags: \"Strange()\": unknown flag bits 0x1000",
        "badregistryprobe: BadFlags: \"Hidden()\": flag 0x80 belongs only to a parameterless Constructor()",
        "badregistryprobe: enum BadEnums.Spacing: entry \"A=1\" is not of the form \"name = value\"",
        "badregistryprobe: enum BadEnums.Spacing: entry \"B = 010\" has a value that is not an integer literal",
        "badregistryprobe: enum BadEnums.Spacing: entry \"C = 7junk\" has a value that is not an integer literal",
        "badregistryprobe: enum BadEnums.Typed: underlying type \"Integr\" is not an integer type",
        "badregistryprobe: BadAssigns: \"Store(Assigns value as Integer, index as Integer)\": only the last parameter "
        "may "
        "be Assigns",
        "badregistryprobe: BadConstant: constant \"Limit as Integer = ten\": value \"ten\" is not a literal of type "
        "Integer",
        "badregistryprobe: class BadNoSuchInterface: implements \"INoSuchInterface\", which is not a registered "
        "interface",
        "badregistryprobe: class BadIncompleteReader: implements IRawBitmapReader but has no method "
        "\"OpenFromFile(f as FolderItem) as RawBitmap\"",
        "badregistryprobe: class BadIncompleteReader: implements IRawBitmapReader but has no method "
        "\"OpenFromString(data as String) as RawBitmap\"",
        "badregistryprobe: BadTypeName: \"Listen(d as RawBitmap.ProgresDelegate)\": unknown type "
        "\"RawBitmap.ProgresDelegate\"",
        "badregistryprobe: BadDefault: \"Flag(b as Boolean = fals)\": default value \"fals\" of b is not a Boolean",
        "badregistryprobe: BadOffset: property Beyond: field at 8 of 8 bytes lies outside the record of 8 bytes",
    };
    std::vector<std::string> errors = h.RegistrationErrors();
    std::sort(errors.begin(), errors.end());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(errors, sorted);
}

class StrictTypes : public HostTest {
protected:
    std::vector<std::string> Deliverables() const override { return kRogueDeliverables; }
};

TEST_F(StrictTypes, UserCodePassesOnlyWhatTheDeclarationAccepts) {
    Value importer = H().New("RawBMPImporter");
    Value bitmap = H().Make("RawBitmap", 4, 4);
    Value block = H().Make("MemoryBlock", 4);
    Value taskDone =
        H().MakeDelegate("VantorelRuntime.Task.TaskCompletedDelegate", [](std::vector<Value>&) { return Value(); });
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a RawBitmap as a progress delegate", [&] { importer.Set("ProgressHandler", bitmap); }},
        {"a delegate of another type", [&] { importer.Set("ProgressHandler", taskDone); }},
        {"the host's Delegate class", [&] { H().New("Delegate"); }},
        {"the host's Application class", [&] { H().New("Application"); }},
        {"Nil as a String", [&] { importer.Call("OpenFromString", {Value::Nil()}); }},
        {"an Integer as an enum", [&] { bitmap.Call("Convert", {3}); }},
        {"an enum as an Integer",
         [&] {
             bitmap.Call("Pixel", {Format("RGB"), 0});
         }},
        {"an enum of another type", [&] { bitmap.Call("Convert", {H().Enum("RawBitmap.ColorSpaces", "RGB")}); }},
        {"a MemoryBlock as a RawBitmap", [&] { bitmap.Call("CopyICCColorProfileFrom", {block}); }},
        {"Nil cast to an unrelated class", [&] { bitmap.Call("CopyICCColorProfileFrom", {H().NilOf("MemoryBlock")}); }},
        {"an object that does not implement the interface",
         [&] {
             H().CallShared("RogueProbe", "ReadFrom", {block, 3});
         }},
        {"the value of a method that gives none", [&] { bitmap.Get("ClearICCColorProfile"); }},
        {"an Assigns method called without assignment",
         [&] {
             H().New("RogueProbe").Call("Label", {1, "x"});
         }},
        {"Nil where two object overloads fit", [&] { H().CallShared("RogueProbe", "Which", {Value::Nil()}); }},
    };
    for (const auto& [what, call] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(call(), host::UsageError);
    }
}

TEST_F(StrictTypes, NilReachesTheObjectOverloadAndTypedValuesChooseOverloads) {
    // With Nil no longer a String, ReadHeader(Nil) reaches the FolderItem form.
    Value importer = H().New("RawBMPImporter");
    EXPECT_TRUE(importer.Call("ReadHeader", {Value::Nil()}).IsNil());
    EXPECT_EQ(importer.Get("LastError").AsInteger(), H().EnumValue("RawBMPImporter.ErrorValues", "INVALID_PARAMETER"));
    EXPECT_EQ(importer.Get("LastError").TypeName(), "RawBMPImporter.ErrorValues");

    EXPECT_EQ(H().CallShared("RogueProbe", "Which", {H().NilOf("MemoryBlock")}).AsString(), "block");
    EXPECT_EQ(H().CallShared("RogueProbe", "Which", {H().NilOf("RawBitmap")}).AsString(), "bitmap");

    Value bitmap = H().Make("RawBitmap", Value::Nil(), 2, 2, 0, Format("BGRA"));
    Value format = bitmap.Get("ImageFormat");
    EXPECT_EQ(format.GetKind(), Value::Kind::Enum);
    EXPECT_EQ(format.TypeName(), "RawBitmap.RawBitmapFormat");
    EXPECT_EQ(format.AsInteger(), 7);
    EXPECT_EQ(bitmap.Call("Convert", {format}).Get("ImageFormat").AsInteger(), 7);
}

TEST_F(StrictTypes, ModulesConstantsGlobalsAndAssigns) {
    EXPECT_EQ(H().CallModule("RogueTools", "Sum", {2, 3}).AsInteger(), 5);
    EXPECT_EQ(H().CallShared("RogueTools", "Sum", {2, 3}).AsInteger(), 5);
    EXPECT_EQ(H().Constant("RogueTools.Answer").AsInteger(), 42);
    EXPECT_EQ(H().Constant("RogueTools.Greeting").AsString(), "hello");
    EXPECT_EQ(H().Constant("RawBMPImporter.Version").AsDouble(), 10.5);
    EXPECT_THROW(H().Constant("RogueTools.Missing"), host::UsageError);
    EXPECT_EQ(H().CallGlobal("LenB", {"abc"}).AsInteger(), 3);
    EXPECT_THROW(H().CallGlobal("DoEvents", {1}), host::UsageError) << "the application's method, not a global";

    Value probe = H().New("RogueProbe");
    probe.Call("Label=", {2, "abcd"});
    EXPECT_EQ(probe.Call("Stored").AsInteger(), 204);
}

TEST_F(StrictTypes, PluginCodeCallsAUserClassThroughItsInterface) {
    int reads = 0;
    auto body = [&reads](const Value&, std::vector<Value>& arguments) -> Value {
        ++reads;
        const int64_t count = arguments.at(0).AsInteger();
        if (count < 0) throw host::RaisedException("InvalidArgumentException", "negative count", 7);
        return std::string(static_cast<size_t>(count), 'x');
    };
    auto constant = [](Value v) { return [v](const Value&, std::vector<Value>&) { return v; }; };
    H().DefineClass({"ChunkReader",
                     "",
                     {"IBinaryStreamReader"},
                     {{"Read(count as Integer) as String", body},
                      {"EOF() as Boolean", constant(false)},
                      {"LastError() as Integer", constant(0)}}});
    Value reader = H().New("ChunkReader");
    EXPECT_EQ(H().CallShared("RogueProbe", "ReadFrom", {reader, 3}).AsString(), "xxx");

    // Raised inside the method: the deliverable sees a neutral result and
    // returns; the exception reaches user code when control is back.
    try {
        H().CallShared("RogueProbe", "ReadFrom", {reader, -1});
        ADD_FAILURE() << "no exception";
    } catch (const host::RaisedException& e) {
        EXPECT_EQ(e.ClassName(), "InvalidArgumentException");
        EXPECT_EQ(e.Message(), "negative count");
        EXPECT_EQ(e.Code(), 7);
    }
    EXPECT_EQ(reads, 2);

    // A class that lacks a method of its interface is refused.
    EXPECT_THROW(H().DefineClass({"HalfReader", "", {"IBinaryStreamReader"}, {{"EOF() as Boolean", constant(true)}}}),
                 host::UsageError);
}

TEST_F(StrictTypes, DelegatesWriteByRefArgumentsAndRaise) {
    Value handler = H().MakeDelegate("RawBitmap.ProgressDelegate", [](std::vector<Value>& arguments) -> Value {
        if (arguments.at(0).AsInteger() > 50) throw host::RaisedException("RuntimeException", "stop", 1);
        arguments.at(3) = true;
        return Value();
    });
    EXPECT_TRUE(H().CallShared("RogueProbe", "CallProgress", {handler, 10}).AsBoolean());
    EXPECT_THROW(H().CallShared("RogueProbe", "CallProgress", {handler, 60}), host::RaisedException);
    // A callable's own C++ error comes back to user code as it was thrown.
    Value broken = H().MakeDelegate("RawBitmap.ProgressDelegate",
                                    [](std::vector<Value>&) -> Value { throw std::out_of_range("test's own error"); });
    EXPECT_THROW(H().CallShared("RogueProbe", "CallProgress", {broken, 1}), std::out_of_range);
}

}  // namespace
