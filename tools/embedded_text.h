// Files the tool carries inside itself, made into byte arrays at build time
// (cmake/embed_text.cmake).
#ifndef TOOLS_EMBEDDED_TEXT_H
#define TOOLS_EMBEDDED_TEXT_H

#include <cstddef>

namespace tool {

struct EmbeddedText {
    const char* path;  // relative to the source tree
    const unsigned char* bytes;
    size_t size;
};

// The description files of the registered classes (reference.md beside each
// deliverable's code).
extern const EmbeddedText kReferenceTexts[];
extern const size_t kReferenceTextCount;

}  // namespace tool

#endif
