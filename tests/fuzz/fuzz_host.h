// The host a fuzz target runs every input in: made once, with the given
// deliverables, and MemoryBlocks capped so that large claims fail as out of
// memory instead of taking time. Released storage is not kept poisoned by the
// host: AddressSanitizer's own quarantine reports any use of it, without the
// host's filling of every released block. An input passes when it leaves the accounting
// as it found it and breaks no rule of the host.
#ifndef TESTS_FUZZ_FUZZ_HOST_H
#define TESTS_FUZZ_FUZZ_HOST_H

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "host/host.h"

inline host::Host& FuzzHost(std::initializer_list<const char*> deliverables) {
    static std::unique_ptr<host::Host> host = [&] {
        host::HostConfig config;
        config.memoryBlockLimit = int64_t{16} << 20;
        config.strict.quarantine = false;
        auto h = std::make_unique<host::Host>(config);
        for (const char* name : deliverables) h->Load(name);
        return h;
    }();
    return *host;
}

// Whether the accounting is back where `before` found it and no fault was recorded.
inline bool LeftAsFound(host::Host& h, const host::Accounting& before) {
    const host::Accounting after = h.Counts();
    return after.liveObjects == before.liveObjects && after.liveStrings == before.liveStrings &&
           after.doubleReleases == before.doubleReleases && h.Faults().empty();
}

#endif
