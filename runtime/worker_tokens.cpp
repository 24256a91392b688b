// The tokens kept alive for running workers (see worker_tokens.h). Few tasks
// run at once and tokens are rarely swapped, so a plain list serves.
#include "runtime/worker_tokens.h"

#include <vector>

#include "runtime/task_class.h"
#include "runtime/task_flags.h"

namespace {

// One running task and the tokens replaced on it since its worker began, each still holding the
// reference it came with.
struct KeptTokens {
    const TaskData* task;
    std::vector<REALobject> tokens;
};

// Built on first use and never freed; only the host's thread calls in, so no lock guards it.
std::vector<KeptTokens>& RunningWorkers() {
    static std::vector<KeptTokens> workers;
    return workers;
}

KeptTokens* Find(const TaskData* task) {
    for (KeptTokens& entry : RunningWorkers())
        if (entry.task == task) return &entry;
    return nullptr;
}

}  // namespace

void BeginWorkerTokens(const TaskData* task) {
    // A second Begin for the same task keeps the one entry and the tokens already in it.
    if (Find(task) == nullptr) RunningWorkers().push_back({task, {}});
}

bool KeepTokenForWorker(const TaskData* task, REALobject token) {
    KeptTokens* entry = Find(task);
    if (entry == nullptr) return false;
    entry->tokens.push_back(token);
    return true;
}

bool EndWorkerTokens(const TaskData* task) {
    std::vector<KeptTokens>& workers = RunningWorkers();
    for (auto it = workers.begin(); it != workers.end(); ++it) {
        if (it->task != task) continue;
        // The tokens are moved out before the entry is erased, so they outlive the erase; every
        // token is still unlocked after one is found cancelled, because || skips only the read.
        std::vector<REALobject> tokens = std::move(it->tokens);
        workers.erase(it);
        bool cancelled = false;
        for (REALobject token : tokens) {
            cancelled = cancelled || LoadRelaxed(CancellationTokenRecord(token)->cancelled) != 0;
            REALUnlockObject(token);
        }
        return cancelled;
    }
    return false;
}
