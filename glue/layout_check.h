// Compile-time checks of record layouts shared between separately built
// deliverables and the host: every offset and size is stated for 64-bit
// pointers and for 32-bit pointers (i386, where 64-bit integers align to 4).
#ifndef GLUE_LAYOUT_CHECK_H
#define GLUE_LAYOUT_CHECK_H

#include <cstddef>

#define REAL_LAYOUT_PICK(off64, off32) (sizeof(void*) == 8 ? (off64) : (off32))
#define REAL_CHECK_OFFSET(type, field, off64, off32)                            \
    static_assert(offsetof(type, field) == REAL_LAYOUT_PICK(off64, off32),      \
                  "shared record layout changed: " #type "." #field)
#define REAL_CHECK_SIZE(type, size64, size32)                                   \
    static_assert(sizeof(type) == REAL_LAYOUT_PICK(size64, size32),            \
                  "shared record size changed: " #type)

#endif
