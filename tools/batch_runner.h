// Runs independent jobs in child processes, a few at a time: how pixeltool
// converts many files on every core. Each job runs in a process of its own
// (forked after the deliverables are loaded), so one file's failure or
// crash touches no other, and the host needs no threads.
#ifndef TOOLS_BATCH_RUNNER_H
#define TOOLS_BATCH_RUNNER_H

#include <functional>
#include <string>
#include <vector>

namespace tool {

struct BatchJob {
    std::string name;  // shown in the summary ("photos/a.bmp")
};

struct BatchResult {
    size_t done = 0;
    std::vector<std::string> failed;  // names of the jobs whose status was not 0
};

// Runs `run(i)` for every job in a child process, at most `parallel` at
// once, in order of starting; a job's result is its exit status (a signal
// counts as failure). With `progress`, a bar over the jobs is drawn on
// standard error as they end.
BatchResult RunBatch(const std::vector<BatchJob>& jobs, int parallel, bool progress,
                     const std::function<int(size_t index)>& run);

// The number of processors this process may use.
int ProcessorCount();

}  // namespace tool

#endif
