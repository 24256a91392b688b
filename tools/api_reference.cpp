/*
 * Parses the Markdown description files into one Reference of entries and problems, and derives
 * from a registered item the same keys that the headings use. ParseAll hands each carried text, or
 * the file of that name under the directory in the environment variable, to Parse, which appends
 * to the shared Reference. It then reports any section and key pair that two entries claim.
 * LoadedReference builds all this on its first call and keeps it for the rest of the process.
 */
#include "tools/api_reference.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/embedded_text.h"

namespace tool {

namespace {

// Only spaces and newlines are stripped, so tabs and carriage returns stay: "  ab \n" gives "ab",
// and a line holding only a tab is not empty.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \n");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \n");
    return text.substr(first, last - first + 1);
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// One pass over the lines with at most one open entry; close() records it under the line number of
// its first heading, so a problem found later points at where the entry begins.
void Parse(const std::string& path, const std::string& content, Reference* out) {
    std::istringstream in(content);
    std::string line, section, body;
    std::vector<std::string> keys;
    bool open = false;       // an entry has begun
    bool bodyBegun = false;  // text has followed the entry's headings
    bool inFence = false;
    int number = 0, entryLine = 0;
    auto close = [&] {
        if (open) out->entries.push_back({section, keys, Trimmed(body), path + ":" + std::to_string(entryLine)});
        open = false;
        keys.clear();
        body.clear();
        bodyBegun = false;
    };
    while (std::getline(in, line)) {
        ++number;
        // A fence line flips the state and is never a heading itself, so "# " or "## " lines
        // inside an example stay part of the body, and so do the fence lines.
        const bool fence = StartsWith(line, "```");
        if (fence) inFence = !inFence;
        const bool heading = !inFence && !fence;
        if (heading && StartsWith(line, "# ")) {
            close();
            std::istringstream words(line.substr(2));
            std::string kind;
            // Only the first two words count, and the entry is opened even when the heading is
            // malformed, so its text is still kept while the problem is reported.
            words >> kind >> section;
            if (!IsSectionKind(kind) || section.empty())
                out->problems.push_back(path + ":" + std::to_string(number) +
                                        ": expected '# class|module|interface NAME'");
            open = true;
            entryLine = number;
        } else if (heading && StartsWith(line, "## ")) {
            // A member heading with no section before it is reported and then dropped with its
            // line, because continue skips opening an entry.
            if (section.empty()) {
                out->problems.push_back(path + ":" + std::to_string(number) + ": a member before any section");
                continue;
            }
            // A member heading joins the open entry only while that entry already has keys and no
            // text yet. For example "## A", "## B", then text gives one entry with keys {A, B}. A
            // later "## C" starts a new entry, and so does the first member heading after a
            // section heading.
            if (!open || bodyBegun || keys.empty()) {
                close();
                open = true;
                entryLine = number;
            }
            keys.push_back(line.substr(3));
        } else if (open) {
            // Blank lines are added to the body but do not count as text, so a blank line between
            // two member headings still lets them share one description.
            if (!Trimmed(line).empty()) bodyBegun = true;
            body += line + "\n";
        } else if (!Trimmed(line).empty()) {
            out->problems.push_back(path + ":" + std::to_string(number) + ": text before the first section");
        }
    }
    close();
    if (inFence) out->problems.push_back(path + ": a ``` block is not closed");
}

// The carried descriptions, or, when $PIXELTOOL_REFERENCE_DIR names a source
// tree, the files there (to check edits without building).
Reference ParseAll() {
    Reference reference;
    const char* dir = std::getenv("PIXELTOOL_REFERENCE_DIR");
    for (size_t i = 0; i < kReferenceTextCount; ++i) {
        const EmbeddedText& t = kReferenceTexts[i];
        if (dir != nullptr && *dir != '\0') {
            std::ifstream in(std::string(dir) + "/" + t.path, std::ios::binary);
            if (!in) {
                reference.problems.push_back(std::string(dir) + "/" + t.path + ": cannot be read");
                continue;
            }
            std::ostringstream content;
            content << in.rdbuf();
            Parse(t.path, content.str(), &reference);
        } else {
            // The carried bytes are taken with their stored size, so the text needs no terminator.
            Parse(t.path, std::string(reinterpret_cast<const char*>(t.bytes), t.size), &reference);
        }
    }
    std::set<std::pair<std::string, std::string>> seen;
    for (const ReferenceEntry& e : reference.entries) {
        // A section's own text is checked under the empty key. Each key of a shared entry is
        // checked on its own, and the problem points at the later of the two entries.
        std::vector<std::string> keys = e.keys.empty() ? std::vector<std::string>{""} : e.keys;
        for (const std::string& key : keys)
            if (!seen.insert({e.section, key}).second)
                reference.problems.push_back(e.where + ": " + EntryName(e.section, key) + " is described twice");
    }
    return reference;
}

}  // namespace

const Reference& LoadedReference() {
    // A function-local static is built once even if several threads call at the same moment, so
    // the environment variable is read only on the first call.
    static const Reference reference = ParseAll();
    return reference;
}

std::string EntryName(const std::string& section, const std::string& key) {
    return key.empty() ? section : section + ": " + key;
}

bool IsSectionKind(const std::string& kind) { return kind == "class" || kind == "module" || kind == "interface"; }

std::string SectionName(const host::DeclaredItem& item) {
    // The name ends at the first space: "VantorelColors.RGBColor Inherits GenericColor" gives
    // "VantorelColors.RGBColor". The owner is prefixed only when it is not already there: owner
    // "A" with text "B" gives "A.B".
    const std::string name = item.text.substr(0, item.text.find(' '));
    if (item.owner.empty() || StartsWith(name, item.owner + ".")) return name;
    return item.owner + "." + name;
}

std::string MemberKey(const host::DeclaredItem& item) {
    // When the ':' or " =" is absent, find returns npos and the whole text is kept.
    if (item.kind == "enum") return item.text.substr(0, item.text.find(':'));
    if (item.kind == "constant") return item.text.substr(0, item.text.find(" ="));
    return item.text;
}

std::string MemberName(const host::DeclaredItem& item) {
    const std::string key = MemberKey(item);
    // "Width As Integer (read-only)" gives "Width"; a text with neither a space nor a '(' is kept
    // whole.
    return key.substr(0, key.find_first_of(" ("));
}

bool HasExample(const std::string& text) {
    // Both forms need a newline right after the fence's words, so a fence line that carries more
    // words does not count.
    return text.find("```script\n") != std::string::npos || text.find("```script console\n") != std::string::npos;
}

}  // namespace tool
