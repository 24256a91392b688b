// The records behind the handles the host gives plugins: objects (a header,
// then the instance records of their classes), strings and arrays, each
// marked so that a released or foreign handle is recognised.
#ifndef HOST_OBJECT_RECORDS_H
#define HOST_OBJECT_RECORDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "glue/plugin_api.h"

namespace host {

struct ClassInfo;

// Every host object starts with this header; the instance records of its
// classes follow at the offsets the registry assigned.
struct ObjectHeader {
    uint32_t magic;
    int32_t references;
    ClassInfo* cls;
};

struct StringRecord {
    uint32_t magic;
    int32_t references;
    uint32_t encoding;
    std::string bytes;
};

struct ArrayRecord {
    uint32_t magic;
    int32_t references;
    int32_t elementKind;
    std::vector<REALstring> items;
};

constexpr uint32_t kObjectMagic = 0x4F424A31;    // "OBJ1"
constexpr uint32_t kArrayMagic = 0x41525231;     // "ARR1"
constexpr uint32_t kStringMagic = 0x53545231;    // "STR1"
constexpr uint32_t kReleasedMagic = 0xDEADD0D0;  // a released object, array or string in quarantine
constexpr unsigned char kReleasedFill = 0xDD;    // what a released record is filled with

}  // namespace host

#endif
