// Fields of the task and token records that the worker thread and the host's
// thread both touch. The done flag hands the result over with release and
// acquire ordering; progress values and cancel flags are single relaxed words
// (a stale read only delays progress or cancellation).
#ifndef RUNTIME_TASK_FLAGS_H
#define RUNTIME_TASK_FLAGS_H

#include <atomic>

template <typename T>
inline T LoadRelaxed(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

template <typename T>
inline void StoreRelaxed(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

template <typename T>
inline T LoadAcquire(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}

template <typename T>
inline void StoreRelease(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

#endif
