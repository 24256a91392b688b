// api [--tsv | NAME]: every declaration the loaded deliverables registered,
// read from the host's registry and merged with the descriptions kept beside
// each deliverable's code; or one class or member with its description.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "tools/api_reference.h"
#include "tools/commands.h"
#include "tools/tool_common.h"

namespace tool {

namespace {

// The names of the set bits are joined with ", " in a fixed order, and no bits give an empty
// string.
std::string Flags(uint32_t flags) {
    std::string out;
    auto add = [&](uint32_t bit, const char* name) {
        if (flags & bit) out += (out.empty() ? "" : ", ") + std::string(name);
    };
    add(REALconsoleSafe, "console-safe");
    add(REALconsoleOnly, "console");
    add(REALnotPublic, "not public");
    add(REALwebTarget, "web");
    add(REALdesktopTarget, "desktop");
    add(REALmobileTarget, "mobile");
    return out;
}

// The registered items of the deliverables (not the host's own classes).
// The host's own classes that scripts and examples use; the reference
// describes them after the deliverables.
const std::set<std::string> kDescribedHostClasses = {"MemoryBlock", "FolderItem", "Picture", "Graphics", "ByteStream"};

// A section is matched by its own qualified name and a member by its owner, so every member of a
// listed host class is kept too.
bool IsDescribedHostItem(const host::DeclaredItem& item) {
    if (item.deliverable != "host") return false;
    return kDescribedHostClasses.count(IsSectionKind(item.kind) ? SectionName(item) : item.owner) > 0;
}

// What the reference covers: every item the deliverables registered, then
// the host classes above.
std::vector<host::DeclaredItem> PluginItems(host::Host& h) {
    // Host items are gathered apart and appended last, whatever their order in the registry, so
    // the deliverables' items come first.
    std::vector<host::DeclaredItem> items, hostItems;
    for (host::DeclaredItem& item : h.Declarations()) {
        if (item.deliverable != "host")
            items.push_back(std::move(item));
        else if (IsDescribedHostItem(item))
            hostItems.push_back(std::move(item));
    }
    items.insert(items.end(), std::make_move_iterator(hostItems.begin()), std::make_move_iterator(hostItems.end()));
    return items;
}

// The deliverables in the order the reference shows them, and the host.
std::vector<std::string> ReferenceParts() {
    std::vector<std::string> parts = ShippedDeliverables();
    parts.push_back("host");
    return parts;
}

// Registered items matched with their descriptions, and what does not match.
class Merged {
public:
    // Holds a reference to `items`, so that vector must outlive this object. The map points into
    // the static Reference. When two entries share a key, the later one wins, and ParseAll has
    // already reported the pair.
    explicit Merged(const std::vector<host::DeclaredItem>& items) : items_(items) {
        const Reference& reference = LoadedReference();
        problems_ = reference.problems;
        for (const ReferenceEntry& e : reference.entries) {
            // A section's own text is stored under the empty key, the same key that KeyOf gives a
            // section item.
            if (e.keys.empty()) byKey_[{e.section, ""}] = &e;
            for (const std::string& key : e.keys) byKey_[{e.section, key}] = &e;
        }
        std::set<std::pair<std::string, std::string>> used;
        for (const host::DeclaredItem& item : items_) {
            const auto key = KeyOf(item);
            used.insert(key);
            // Every registered item must have a description, and a class must also have a runnable
            // example; modules and interfaces need none.
            const ReferenceEntry* e = Find(item);
            if (e == nullptr)
                problems_.push_back("no description of " + item.kind + " " + EntryName(key.first, key.second));
            else if (item.kind == "class" && !HasExample(e->text))
                problems_.push_back(e->where + ": class " + key.first + " has no example");
        }
        // Any description whose key no registered item produced is reported, for example a member
        // since renamed in its declaration text.
        for (const auto& [key, entry] : byKey_)
            if (!used.count(key))
                problems_.push_back(entry->where + ": " + EntryName(key.first, key.second) +
                                    " is described but not registered");
    }

    const std::vector<std::string>& Problems() const { return problems_; }

    const ReferenceEntry* Find(const host::DeclaredItem& item) const {
        const auto found = byKey_.find(KeyOf(item));
        return found == byKey_.end() ? nullptr : found->second;
    }

    // Prints members of one section: those that share a description in a
    // row get their headings together and the text once.
    void PrintMembers(const std::vector<const host::DeclaredItem*>& members) const {
        for (size_t i = 0; i < members.size(); ++i) {
            const host::DeclaredItem& item = *members[i];
            const std::string flags = Flags(item.flags);
            std::printf("\n#### `%s`\n\n%s%s\n", item.text.c_str(), item.kind.c_str(),
                        flags.empty() ? "" : (" · " + flags).c_str());
            const ReferenceEntry* e = Find(item);
            // While the next member maps to the same entry, the text is held back, so members A
            // and B sharing one description print heading A, heading B, then the text once.
            if (i + 1 < members.size() && Find(*members[i + 1]) == e) continue;
            if (e != nullptr && !e->text.empty()) std::printf("\n%s\n", e->text.c_str());
        }
    }

    void PrintSection(const host::DeclaredItem& section, int level) const {
        // `level` is the count of '#' characters: 3 inside the full document, 1 when one section
        // is shown alone.
        std::printf("\n%s %s %s\n", std::string(static_cast<size_t>(level), '#').c_str(), section.kind.c_str(),
                    SectionName(section).c_str());
        if (section.flags) std::printf("\nFlags: %s\n", Flags(section.flags).c_str());
        // The declaration is shown only when it says more than the name, such as an Inherits
        // clause.
        if (section.text != SectionName(section)) std::printf("\nDeclared as `%s`.\n", section.text.c_str());
        if (const ReferenceEntry* e = Find(section); e != nullptr && !e->text.empty())
            std::printf("\n%s\n", e->text.c_str());
    }

    std::vector<const host::DeclaredItem*> MembersOf(const std::string& section) const {
        std::vector<const host::DeclaredItem*> members;
        for (const host::DeclaredItem& item : items_)
            if (!IsSectionKind(item.kind) && item.owner == section) members.push_back(&item);
        return members;
    }

private:
    static std::pair<std::string, std::string> KeyOf(const host::DeclaredItem& item) {
        if (IsSectionKind(item.kind)) return {SectionName(item), ""};
        return {item.owner, MemberKey(item)};
    }

    const std::vector<host::DeclaredItem>& items_;
    std::map<std::pair<std::string, std::string>, const ReferenceEntry*> byKey_;
    std::vector<std::string> problems_;
};

int PrintDocument(const std::vector<host::DeclaredItem>& items, const Merged& merged) {
    // Any problem stops the whole document from being written, and the exit status is 1.
    if (!merged.Problems().empty()) {
        for (const std::string& problem : merged.Problems())
            std::fprintf(stderr, "pixeltool api: %s\n", problem.c_str());
        std::fprintf(stderr, "pixeltool api: %zu problems; the reference is not written\n", merged.Problems().size());
        return 1;
    }
    std::printf(
        "# API reference\n\n"
        "Generated by `pixeltool api` from the host's registry after loading every\n"
        "shipped deliverable, merged with the descriptions kept beside each\n"
        "deliverable's code (`reference.md`). Declaration texts are exactly as\n"
        "registered. Every example runs in a test and prints exactly its output\n"
        "block; `pixeltool api NAME` shows one class or member. docs/GUIDE.md explains\n"
        "layouts, colours, codecs and tasks.\n");
    // Contents: every class, module and interface, linked to its section.
    std::printf("\n## Contents\n\n");
    for (const std::string& deliverable : ReferenceParts()) {
        std::string line;
        for (const host::DeclaredItem& item : items) {
            if (item.deliverable != deliverable || !IsSectionKind(item.kind)) continue;
            const std::string title = item.kind + " " + SectionName(item);
            std::string anchor;
            // The link anchor keeps letters, digits, '_' and '-', lowercased, turns spaces into
            // '-' and drops the rest: "class VantorelColors.RGBColor" gives
            // "class-vantorelcolorsrgbcolor".
            for (const char ch : title) {
                if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-')
                    anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                else if (ch == ' ')
                    anchor += '-';
            }
            line += (line.empty() ? "" : ", ") + ("[" + SectionName(item) + "](#" + anchor + ")");
        }
        std::printf("- %s: %s\n", deliverable == "host" ? "the host's classes" : deliverable.c_str(), line.c_str());
    }
    for (const std::string& deliverable : ReferenceParts()) {
        if (deliverable == "host")
            std::printf("\n## The host's classes\n\nWhat the host language provides and the examples use.\n");
        else
            std::printf("\n## %s\n", deliverable.c_str());
        // Sections of each deliverable print in registry order, and items of a deliverable not in
        // ReferenceParts are never printed.
        for (const host::DeclaredItem& item : items) {
            if (item.deliverable != deliverable || !IsSectionKind(item.kind)) continue;
            merged.PrintSection(item, 3);
            merged.PrintMembers(merged.MembersOf(SectionName(item)));
        }
    }
    return 0;
}

std::string LowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Edits between two names (case ignored), for suggestions.
size_t Distance(const std::string& a, const std::string& b) {
    // Edit distance kept in one rolling row, where `diagonal` holds the previous row's value at
    // j-1. Swapping two letters costs two: "Widht" to "Width" is 2.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The registered name a user means: the name itself, the same in another
// case, or the one name that ends with it (RGBColor for
// VantorelColors.RGBColor). Empty when none or several fit; `close` then
// holds the names nearest to it.
std::string MeantName(const std::vector<host::DeclaredItem>& items, const Merged& merged, const std::string& name,
                      std::vector<std::string>* close) {
    // The candidates are every section name and every "Section.Member" name built from the members
    // of that section.
    std::set<std::string> names;
    for (const host::DeclaredItem& item : items) {
        if (!IsSectionKind(item.kind)) continue;
        names.insert(SectionName(item));
        for (const host::DeclaredItem* member : merged.MembersOf(SectionName(item)))
            names.insert(SectionName(item) + "." + MemberName(*member));
    }
    if (names.count(name)) return name;
    const std::string lower = LowerCase(name);
    std::vector<std::string> sameCase, endings;
    for (const std::string& n : names) {
        const std::string l = LowerCase(n);
        if (l == lower) sameCase.push_back(n);
        // An ending must follow a dot, case ignored: "rgbcolor" matches "VantorelColors.RGBColor"
        // and "width" matches "RawBitmap.Width", but "color" does not match "RGBColor".
        if (l.size() > lower.size() && l.compare(l.size() - lower.size(), lower.size(), lower) == 0 &&
            l[l.size() - lower.size() - 1] == '.')
            endings.push_back(n);
    }
    // A unique match that differs only in case wins. With several such matches, only they are
    // ranked, and the endings found are never returned directly.
    if (sameCase.size() == 1) return sameCase[0];
    if (sameCase.empty() && endings.size() == 1) return endings[0];
    std::vector<std::pair<size_t, std::string>> ranked;
    for (const std::string& n : sameCase.empty() ? std::vector<std::string>(names.begin(), names.end()) : sameCase) {
        const size_t dot = n.rfind('.');
        // The smaller distance to the whole name or to its last part is used, so "Widht" scores 2
        // against "RawBitmap.Width".
        const size_t d = std::min(Distance(name, n), Distance(name, dot == std::string::npos ? n : n.substr(dot + 1)));
        ranked.push_back({d, n});
    }
    // Endings rank at distance 0, so after sorting they come first.
    for (const std::string& n : endings) ranked.push_back({0, n});
    std::sort(ranked.begin(), ranked.end());
    for (const auto& [d, n] : ranked)
        if (close->size() < 5 && (d <= 3 || d < name.size() / 3)) close->push_back(n);
    return {};
}

// The first ```script block of a text and the ```output block after it.
std::string ExampleOf(const std::string& text) {
    // "```script" also finds a "```script console" fence. The search offset of 9 skips
    // "```output", and the extra 4 keeps the closing "\n```". Without an output block or its
    // closing fence, the rest of the text from the script fence is returned.
    const size_t start = text.find("```script");
    if (start == std::string::npos) return {};
    size_t end = text.find("```output", start);
    end = end == std::string::npos ? std::string::npos : text.find("\n```", end + 9);
    return text.substr(start, end == std::string::npos ? std::string::npos : end + 4 - start);
}

// One class, module or interface (its description and its members' names),
// or the members of one name (every overload).
int PrintOne(const std::vector<host::DeclaredItem>& items, const Merged& merged, const std::string& name) {
    // A section with the name takes precedence over a member with the same name.
    for (const host::DeclaredItem& item : items) {
        if (!IsSectionKind(item.kind) || SectionName(item) != name) continue;
        merged.PrintSection(item, 1);
        std::set<std::string> listed;
        std::string names;
        // Overloads share one bare name, so each name is listed once, in registry order.
        for (const host::DeclaredItem* member : merged.MembersOf(name))
            if (listed.insert(MemberName(*member)).second) names += (names.empty() ? "" : ", ") + MemberName(*member);
        if (!names.empty()) std::printf("\nMembers: %s\n", names.c_str());
        return 0;
    }
    // Splitting at the last dot keeps qualified sections whole: "VantorelColors.RGBColor.X" looks
    // up member "X" of "VantorelColors.RGBColor".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::vector<const host::DeclaredItem*> members;
        for (const host::DeclaredItem* member : merged.MembersOf(name.substr(0, dot)))
            if (MemberName(*member) == name.substr(dot + 1)) members.push_back(member);
        if (!members.empty()) {
            std::printf("# %s\n", name.c_str());
            merged.PrintMembers(members);
            // A member without an example of its own shows its class's.
            bool example = false;
            // The class's example is printed only when none of the overloads has one of its own.
            for (const host::DeclaredItem* member : members)
                if (const ReferenceEntry* e = merged.Find(*member); e != nullptr && HasExample(e->text)) example = true;
            if (!example)
                for (const host::DeclaredItem& item : items)
                    if (IsSectionKind(item.kind) && SectionName(item) == name.substr(0, dot))
                        if (const ReferenceEntry* e = merged.Find(item); e != nullptr && HasExample(e->text))
                            std::printf("\nThe example of %s:\n\n%s\n", name.substr(0, dot).c_str(),
                                        ExampleOf(e->text).c_str());
            return 0;
        }
    }
    // Also reached when the name has a dot but no member of that section has the name after it.
    std::fprintf(stderr,
                 "pixeltool api: nothing is registered as %s (try a class, e.g. RawBitmap, or RawBitmap.FloodFill)\n",
                 name.c_str());
    return 1;
}

int PrintMeant(const std::vector<host::DeclaredItem>& items, const Merged& merged, const std::string& name) {
    std::vector<std::string> close;
    const std::string meant = MeantName(items, merged, name, &close);
    if (!meant.empty()) return PrintOne(items, merged, meant);
    std::string list;
    for (const std::string& n : close) list += (list.empty() ? "" : ", ") + n;
    // With no suggestions, PrintOne runs with the name as given, only so that its error message is
    // printed and it returns 1.
    if (list.empty()) return PrintOne(items, merged, name);
    std::fprintf(stderr, "pixeltool api: nothing is registered as %s; did you mean %s?\n", name.c_str(), list.c_str());
    return 1;
}

}  // namespace

int RunApi(host::Host& h, const Arguments& args) {
    // At most one argument is allowed, and any argument beginning with '-' other than "--tsv" is a
    // usage error with status 2.
    if (args.size() > 1 || (args.size() == 1 && args[0] != "--tsv" && args[0].compare(0, 1, "-") == 0)) {
        std::fprintf(stderr, "usage: pixeltool api [--tsv | NAME]\n");
        return 2;
    }
    const std::vector<host::DeclaredItem> items = PluginItems(h);
    if (!args.empty() && args[0] == "--tsv") {
        // The TSV listing builds no Merged, so it is printed even when descriptions are missing or
        // malformed.
        for (const host::DeclaredItem& item : items)
            std::printf("%s\t%s\t%s\t0x%X\t%s\n", item.deliverable.c_str(), item.owner.c_str(), item.kind.c_str(),
                        item.flags, item.text.c_str());
        return 0;
    }
    const Merged merged(items);
    // With no argument the full document is printed; otherwise one name is looked up, with
    // suggestions.
    if (args.empty()) return PrintDocument(items, merged);
    return PrintMeant(items, merged, args[0]);
}

}  // namespace tool
