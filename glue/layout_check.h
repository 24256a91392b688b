// Compile-time checks of record layouts shared between separately built
// deliverables and the host: every offset and size is stated for 64-bit
// pointers and for 32-bit pointers (i386, where 64-bit integers align to 4),
// and, where it differs, for 32-bit Windows (where they align to 8).
#ifndef GLUE_LAYOUT_CHECK_H
#define GLUE_LAYOUT_CHECK_H

#include <cstddef>

constexpr size_t RealLayoutPick(size_t off64, size_t off32, size_t offWindows32 = static_cast<size_t>(-1)) {
    if (sizeof(void*) == 8) return off64;
#if defined(_WIN32)
    if (offWindows32 != static_cast<size_t>(-1)) return offWindows32;
#endif
    (void)offWindows32;
    return off32;
}

#define REAL_CHECK_OFFSET(type, field, off64, ...)                             \
    static_assert(offsetof(type, field) == RealLayoutPick(off64, __VA_ARGS__), \
                  "shared record layout changed: " #type "." #field)
#define REAL_CHECK_SIZE(type, size64, ...) \
    static_assert(sizeof(type) == RealLayoutPick(size64, __VA_ARGS__), "shared record size changed: " #type)

#endif
