/*
 * File and memory byte sources and sinks. FileSource finds its size once, by seeking to the end
 * when it is built, and counts its position from the bytes it reads. MemorySource copies from a
 * fixed buffer. MemorySink holds its output in a malloc'd block that realloc enlarges.
 */
#include "codecsupport/byte_io.h"
#include <algorithm>
#include <climits>

#include <cstdlib>
#include <cstring>
#include <new>

FileSource::FileSource(std::FILE* file) : file_(file) {
    if (std::fseek(file_, 0, SEEK_END) == 0) {
        long end = std::ftell(file_);
        // If ftell fails, the size stays UINT64_MAX, meaning unknown.
        if (end >= 0) size_ = static_cast<uint64_t>(end);
    }
    // Rewinding always matches position_, which starts at 0.
    std::fseek(file_, 0, SEEK_SET);
}

size_t FileSource::Read(void* destination, size_t count) {
    size_t got = std::fread(destination, 1, count, file_);
    position_ += got;
    return got;
}

bool FileSource::Seek(uint64_t position) {
    // fseek takes a long, so positions above LONG_MAX are refused even when the size is unknown.
    if (position >= size_ || position > static_cast<uint64_t>(LONG_MAX)) return false;
    if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) return false;
    position_ = position;
    return true;
}

size_t MemorySource::Read(void* destination, size_t count) {
    // Clamped to what is left, so a read at the end returns 0.
    const size_t got = std::min(count, size_ - position_);
    if (got > 0) std::memcpy(destination, data_ + position_, got);
    position_ += got;
    return got;
}

bool MemorySource::Seek(uint64_t position) {
    if (position >= size_) return false;
    position_ = static_cast<size_t>(position);
    return true;
}

bool FileSink::Write(const void* source, size_t count) { return std::fwrite(source, 1, count, file_) == count; }

MemorySink::MemorySink(size_t capacity, size_t growth) : growth_(growth) {
    // At least one byte is allocated, so a zero capacity still leaves a non-null buffer.
    buffer_ = static_cast<uint8_t*>(std::malloc(capacity > 0 ? capacity : 1));
    if (buffer_ != nullptr) capacity_ = capacity;
}

MemorySink::~MemorySink() { std::free(buffer_); }

bool MemorySink::Write(const void* source, size_t count) {
    // Refuses a count whose end would overflow size_t.
    if (buffer_ == nullptr || count > SIZE_MAX - position_) return false;
    if (position_ + count > capacity_) {
        // Grows by the step or by half of what it holds, whichever is more,
        // so that a large output is not copied again for every step.
        size_t capacity = capacity_;
        while (capacity < position_ + count) {
            // With capacity 1000, growth 256 and 1700 bytes needed, the steps are 500 (to 1500),
            // then 750 (to 2250).
            const size_t step = std::max(growth_, capacity / 2);
            if (step > SIZE_MAX - capacity) return false;
            capacity += step;
        }
        auto* grown = static_cast<uint8_t*>(std::realloc(buffer_, capacity));
        if (grown == nullptr) return false;
        buffer_ = grown;
        capacity_ = capacity;
    }
    if (count > 0) std::memcpy(buffer_ + position_, source, count);
    position_ += count;
    return true;
}
