// The host configuration benchmarks run under: the plugins' own speed is
// measured, so the host keeps no quarantine of released storage (which would
// turn every large allocation into fresh pages); every other check stays.
#ifndef BENCH_BENCH_HOST_H
#define BENCH_BENCH_HOST_H

#include "host/host.h"

inline host::HostConfig BenchmarkHostConfig() {
    host::HostConfig config;
    config.strict.quarantine = false;
    return config;
}

#endif
