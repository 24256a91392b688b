// The hand-written descriptions of the registered classes and members, kept
// beside the code of each deliverable (reference.md) and carried inside the
// tool. A description file is Markdown with two kinds of headings:
//
//   # class RawBitmap                  a class, module or interface, by its
//                                      qualified name; the text under it
//                                      describes the whole
//   ## Width As Integer (read-only)    a member of the section above, by its
//                                      declaration text exactly as registered
//                                      (enums and constants by their name)
//
// Several member headings in a row share the text that follows them. Text
// may hold examples: a ```script block and the ```output block it prints.
#ifndef TOOLS_API_REFERENCE_H
#define TOOLS_API_REFERENCE_H

#include <string>
#include <vector>

#include "host/host.h"

namespace tool {

struct ReferenceEntry {
    std::string section;            // qualified class, module or interface name
    std::vector<std::string> keys;  // member keys; empty for the section's own text
    std::string text;               // Markdown, examples included
    std::string where;              // "core/reference.md:12"
};

struct Reference {
    std::vector<ReferenceEntry> entries;
    std::vector<std::string> problems;  // malformed headings, sections given twice
};

// Every description the tool carries, parsed; with $PIXELTOOL_REFERENCE_DIR
// set, the description files of that source tree instead.
const Reference& LoadedReference();

// The qualified name of a class, module or interface item
// ("VantorelColors.RGBColor" for "VantorelColors.RGBColor Inherits GenericColor").
std::string SectionName(const host::DeclaredItem& item);
// The key under which a member is described: its declaration text, or the
// name of an enum or constant.
std::string MemberKey(const host::DeclaredItem& item);
// A member's bare name: "FloodFill", "Width", "RawBitmapFormat".
std::string MemberName(const host::DeclaredItem& item);

bool IsSectionKind(const std::string& kind);

// How problems name an entry: "RawBitmap" or "RawBitmap: Width As Integer (read-only)".
std::string EntryName(const std::string& section, const std::string& key);

// Whether a text holds a runnable example (a ```script block, or a
// ```script console block that runs as a console program).
bool HasExample(const std::string& text);

}  // namespace tool

#endif
