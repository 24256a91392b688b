/*
 * Runs jobs in forked children with no more than a set number at once, reaps them with waitpid,
 * and records failure by job index, then names the failed jobs in job order. A progress bar on
 * standard error is redrawn after each child ends. ProcessorCount counts the processors in the
 * affinity mask, falling back to the online count and then to 1.
 */
#include "tools/batch_runner.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>

namespace tool {

namespace {

void DrawFiles(size_t finished, size_t total, size_t failed, bool last) {
    constexpr int kWidth = 30;
    // For example, 5 of 20 finished fills 5*30/20 = 7 cells. With no jobs, the whole bar is
    // filled.
    const int filled = total == 0 ? kWidth : static_cast<int>(finished * kWidth / total);
    // "%.*s" prints the first `filled` hashes and "%*s" pads the remaining cells with spaces. The
    // temporary string from to_string lives until the call returns.
    std::fprintf(stderr, "\r  files [%.*s%*s] %zu/%zu%s%s", filled, "##############################", kWidth - filled,
                 "", finished, total, failed ? ", failed " : "", failed ? std::to_string(failed).c_str() : "");
    if (last) std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

int ProcessorCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

BatchResult RunBatch(const std::vector<BatchJob>& jobs, int parallel, bool progress,
                     const std::function<int(size_t index)>& run) {
    BatchResult result;
    std::map<pid_t, size_t> running;
    std::vector<bool> failed(jobs.size(), false);
    size_t next = 0;
    // Output a child inherits must not be written twice.
    std::fflush(stdout);
    std::fflush(stderr);
    while (next < jobs.size() || !running.empty()) {
        while (next < jobs.size() && running.size() < static_cast<size_t>(parallel)) {
            const pid_t child = fork();
            // _exit skips stdio's own flushing, so the child flushes here or its output would be
            // lost.
            if (child == 0) {
                const int status = run(next);
                std::fflush(stdout);
                std::fflush(stderr);
                _exit(status);
            }
            // A failed fork counts the job as done and failed without drawing progress, and
            // starting goes on with the next job.
            if (child < 0) {
                failed[next] = true;
                ++result.done;
                ++next;
                continue;
            }
            running[child] = next++;
        }
        int status = 0;
        const pid_t ended = waitpid(-1, &status, 0);
        if (ended < 0) break;
        auto found = running.find(ended);
        // A child this loop did not start is ignored.
        if (found == running.end()) continue;
        // Death by a signal or any nonzero exit status counts as failure.
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        failed[found->second] = !ok;
        running.erase(found);
        ++result.done;
        if (progress) {
            size_t failures = 0;
            for (bool f : failed) failures += f;
            DrawFiles(result.done, jobs.size(), failures, result.done == jobs.size());
        }
    }
    for (size_t i = 0; i < jobs.size(); ++i)
        if (failed[i]) result.failed.push_back(jobs[i].name);
    return result;
}

}  // namespace tool
