// Byte sources and sinks for the codecs, so each format's logic is written
// once for files and for host Strings. Reads report how much they got (a
// short read is visible, never padded); writes report failure.
#ifndef CODECSUPPORT_BYTE_IO_H
#define CODECSUPPORT_BYTE_IO_H

#include <cstdint>
#include <cstdio>
#include <vector>

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `count` bytes; returns how many were read.
    virtual size_t Read(void* destination, size_t count) = 0;
    // Moves to an absolute position inside the data; false (position kept) when outside.
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t Position() const = 0;
    // Total size in bytes, or UINT64_MAX when unknown.
    virtual uint64_t Size() const = 0;

    // True when exactly `count` bytes were read.
    bool ReadExactly(void* destination, size_t count) { return Read(destination, count) == count; }
    // Where the source's bytes stay in memory: the next `count` bytes in
    // place (and the position moves past them), without a copy. Null when
    // the source has no such view or fewer bytes; nothing moves then.
    virtual const uint8_t* View(size_t count) {
        (void)count;
        return nullptr;
    }
};

class FileSource final : public ByteSource {
public:
    explicit FileSource(std::FILE* file);
    size_t Read(void* destination, size_t count) override;
    bool Seek(uint64_t position) override;
    uint64_t Position() const override { return position_; }
    uint64_t Size() const override { return size_; }

private:
    std::FILE* file_;
    uint64_t position_ = 0;
    uint64_t size_ = UINT64_MAX;
};

// A view of bytes that stay alive (a locked host String) while it is used.
class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Read(void* destination, size_t count) override;
    const uint8_t* View(size_t count) override {
        if (count > size_ - position_) return nullptr;
        const uint8_t* p = data_ + position_;
        position_ += count;
        return p;
    }
    bool Seek(uint64_t position) override;
    uint64_t Position() const override { return position_; }
    uint64_t Size() const override { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all `count` bytes or reports false.
    virtual bool Write(const void* source, size_t count) = 0;
};

class FileSink final : public ByteSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    bool Write(const void* source, size_t count) override;

private:
    std::FILE* file_;
};

// A growable buffer: starts at `capacity` bytes and grows by `growth` bytes
// or by half its size, whichever is more.
class MemorySink final : public ByteSink {
public:
    MemorySink(size_t capacity, size_t growth);
    ~MemorySink() override;
    MemorySink(const MemorySink&) = delete;
    MemorySink& operator=(const MemorySink&) = delete;
    bool Write(const void* source, size_t count) override;
    bool Allocated() const { return buffer_ != nullptr; }
    const uint8_t* Data() const { return buffer_; }
    size_t Size() const { return position_; }

private:
    uint8_t* buffer_ = nullptr;  // malloc'd: grown by realloc, never cleared first
    size_t capacity_ = 0;
    size_t position_ = 0;
    size_t growth_;
};

#endif
