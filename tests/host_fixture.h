// The fixture every test runs under: a fresh host with the deliverables
// loaded, and a check when the test ends that nothing leaked, nothing was
// released twice and no rule of the host was broken.
#ifndef TESTS_HOST_FIXTURE_H
#define TESTS_HOST_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

class HostTest : public ::testing::Test {
protected:
    // Deliverables loaded for every test; a test class may load more.
    virtual std::vector<std::string> Deliverables() const { return {"pixelcore"}; }
    virtual host::HostConfig Configuration() const { return {}; }

    void SetUp() override {
        host_ = std::make_unique<host::Host>(Configuration());
        for (const std::string& name : Deliverables()) host_->Load(name);
        ASSERT_EQ(host_->RegistrationErrors(), std::vector<std::string>{});
    }

    void TearDown() override {
        host::Accounting counts = host_->Counts();
        EXPECT_EQ(counts.liveObjects, 0) << "objects leaked";
        EXPECT_EQ(counts.liveStrings, 0) << "strings leaked";
        EXPECT_EQ(counts.doubleReleases, 0) << "references released twice";
        EXPECT_EQ(host_->Faults(), std::vector<std::string>{});
        host_.reset();
    }

    host::Host& H() { return *host_; }

    // RawBitmap.RawBitmapFormat.<name>, as user code writes it.
    host::Value Format(const char* name) { return host_->Enum("RawBitmap.RawBitmapFormat", name); }

    std::unique_ptr<host::Host> host_;
};

#endif
