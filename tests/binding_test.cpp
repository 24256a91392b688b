// Lazy binding as a deliverable sees it. The wrapper slots live as long as the
// process, so each test here drives a wrapper no other test in this program uses.
#include <gtest/gtest.h>

#include "host/host.h"

namespace {

// Asks the probe's shared FindClass method whether the host resolves a class by this name, read
// back as a Boolean.
host::Value FindClass(host::Host& h, const char* name) { return h.CallShared("BindingProbe", "FindClass", {name}); }

TEST(Binding, AWithdrawnServiceGivesTheNeutralResultAndIsAskedForAgain) {
    host::HostConfig config;
    config.withdrawnServices = {"pluginObjectType"};
    host::Host h(config);
    h.Load("pixelcore");
    h.Load("bindingprobe");

    EXPECT_FALSE(FindClass(h, "RawBitmap").AsBoolean());
    // A withdrawn service is not remembered as missing: the second call makes exactly one more
    // resolver lookup.
    int asked = h.ResolverLookups("pluginObjectType");
    EXPECT_FALSE(FindClass(h, "RawBitmap").AsBoolean());
    EXPECT_EQ(h.ResolverLookups("pluginObjectType"), asked + 1);

    // Once the service is offered again it binds on the next call; an unknown class still answers
    // false, and no host strings stay alive after these lookups.
    h.Config().withdrawnServices.clear();
    EXPECT_TRUE(FindClass(h, "RawBitmap").AsBoolean());
    EXPECT_FALSE(FindClass(h, "NoSuchClass").AsBoolean());
    asked = h.ResolverLookups("pluginObjectType");
    EXPECT_TRUE(FindClass(h, "RawBitmapDescription").AsBoolean());
    EXPECT_EQ(h.ResolverLookups("pluginObjectType"), asked);  // bound once, kept
    EXPECT_EQ(h.Counts().liveStrings, 0);
}

TEST(Binding, AHostWithoutVersionServiceReadsAsVersionZero) {
    {
        host::HostConfig config;
        // Without the version service the answer is 0.0, and asking twice shows it stays so on
        // repeat calls.
        config.offersVersion = false;
        host::Host h(config);
        h.Load("bindingprobe");
        EXPECT_EQ(h.CallShared("BindingProbe", "HostVersion").AsDouble(), 0.0);
        EXPECT_EQ(h.CallShared("BindingProbe", "HostVersion").AsDouble(), 0.0);
    }
    {
        host::HostConfig config;
        config.version = host::kHostVersion2013r4;
        host::Host h(config);
        h.Load("bindingprobe");
        // The 2013r4 host version reads back as the double 2013.04.
        EXPECT_EQ(h.CallShared("BindingProbe", "HostVersion").AsDouble(), 2013.04);
    }
}

TEST(Binding, ClassDataNeedsNoHostService) {
    host::Host h;
    h.Load("bindingprobe");
    host::Value probe = h.New("BindingProbe");
    // Storing 2^40 round-trips a value wider than 32 bits, and the unchanged lookup count shows
    // class data is reached without asking the resolver.
    int asked = h.ResolverLookups();
    EXPECT_EQ(probe.Call("Store", {int64_t{1} << 40}).AsInteger(), int64_t{1} << 40);
    EXPECT_EQ(h.ResolverLookups(), asked);
}

}  // namespace
