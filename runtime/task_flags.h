// Fields of the task and token records that the worker thread and the host's
// thread both touch. The done flag hands the result over with release and
// acquire ordering; progress values and cancel flags are single relaxed words
// (a stale read only delays progress or cancellation).
#ifndef RUNTIME_TASK_FLAGS_H
#define RUNTIME_TASK_FLAGS_H

// The compilers' atomic built-ins (GCC and Clang alike) rather than
// std::atomic_ref, which not every C++ library the deliverables are built
// with provides yet.

template <typename T>
inline T LoadRelaxed(const T& field) {
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}

template <typename T>
inline void StoreRelaxed(T& field, T value) {
    __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}

template <typename T>
inline T LoadAcquire(const T& field) {
    return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}

template <typename T>
inline void StoreRelease(T& field, T value) {
    __atomic_store_n(&field, value, __ATOMIC_RELEASE);
}

#endif
