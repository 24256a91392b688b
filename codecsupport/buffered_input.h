// Bytes of a source handed out in pieces, for decoders that read a few
// bytes at a time. Bytes already in memory (a String) are handed out in
// place; a file is read ahead in blocks; a stream is asked for exactly what
// the decoder needs.
#ifndef CODECSUPPORT_BUFFERED_INPUT_H
#define CODECSUPPORT_BUFFERED_INPUT_H

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "codecsupport/byte_io.h"

class BufferedInput {
public:
    explicit BufferedInput(ByteSource& source) : source_(source) {
        const uint64_t size = source.Size();
        if (size != UINT64_MAX && size >= source.Position()) {
            const size_t rest = static_cast<size_t>(size - source.Position());
            if (const uint8_t* view = source.View(rest)) {
                next_ = view;
                end_ = view + rest;
                inMemory_ = true;
                return;
            }
        }
        readAhead_ = size != UINT64_MAX;
    }

    // The next `count` bytes, or null when the source has fewer.
    const uint8_t* Take(size_t count) {
        if (static_cast<size_t>(end_ - next_) >= count) {
            const uint8_t* p = next_;
            next_ += count;
            return p;
        }
        return inMemory_ ? nullptr : TakeAfterFill(count);
    }
    // The bytes up to and including the next line feed (or to the end of the
    // data), at most `limit` of them; empty at the end of the data. `complete`
    // tells whether the line fitted within the limit.
    std::string Line(size_t limit, bool* complete) {
        std::string line;
        *complete = true;
        for (;;) {
            const uint8_t* b = Take(1);
            if (b == nullptr) return line;
            if (line.size() == limit) {
                *complete = false;
                return line;
            }
            line += static_cast<char>(*b);
            if (*b == '\n') return line;
        }
    }
    // Up to `want` of the next bytes without taking them, for a decoder that
    // walks them itself and then Consumes what it used: *got tells how many
    // (fewer only at the end of the data). Null for a stream, which is only
    // asked for what the decoder takes, and when memory runs out.
    const uint8_t* Window(size_t want, size_t* got) {
        *got = 0;
        if (!inMemory_ && static_cast<size_t>(end_ - next_) < want) {
            if (!readAhead_ || !Fill(want)) return nullptr;
        }
        *got = std::min(want, static_cast<size_t>(end_ - next_));
        return next_;
    }
    void Consume(size_t count) { next_ += count; }

    // Bytes left in the source, when it knows its size.
    uint64_t Remaining() const {
        const uint64_t held = static_cast<uint64_t>(end_ - next_);
        if (inMemory_) return held;
        const uint64_t size = source_.Size();
        if (size == UINT64_MAX) return UINT64_MAX;
        return size - std::min(size, source_.Position()) + held;
    }

private:
    // Moves what is held to the buffer's start and reads more after it, so
    // that `count` bytes are held unless the source ends first; false when
    // memory runs out.
    bool Fill(size_t count) {
        const size_t have = static_cast<size_t>(end_ - next_);
        const size_t offset = next_ == nullptr ? 0 : static_cast<size_t>(next_ - buffer_.data());
        if (have > 0 && offset > 0) std::memmove(buffer_.data(), buffer_.data() + offset, have);
        const size_t want = readAhead_ ? std::max(count - have, kReadAhead) : count - have;
        try {
            if (buffer_.size() < have + want) buffer_.resize(have + want);
        } catch (const std::bad_alloc&) {
            return false;
        }
        const size_t got = source_.Read(buffer_.data() + have, want);
        next_ = buffer_.data();
        end_ = next_ + have + got;
        return true;
    }

    const uint8_t* TakeAfterFill(size_t count) {
        if (!Fill(count)) return nullptr;
        return static_cast<size_t>(end_ - next_) >= count ? Take(count) : nullptr;
    }

    static constexpr size_t kReadAhead = 64 * 1024;

    ByteSource& source_;
    bool inMemory_ = false;
    bool readAhead_ = false;
    std::vector<uint8_t> buffer_;
    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;
};

// The bytes of a BufferedInput's Window handed out as Take hands them out,
// for decoders written once for both.
struct WindowPieces {
    const uint8_t* next;
    const uint8_t* end;
    const uint8_t* Take(size_t count) {
        if (static_cast<size_t>(end - next) < count) return nullptr;
        const uint8_t* p = next;
        next += count;
        return p;
    }
};

#endif
