// api [--tsv | NAME]: every declaration the loaded deliverables registered,
// read from the host's registry and merged with the descriptions kept beside
// each deliverable's code; or one class or member with its description.
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "tools/api_reference.h"
#include "tools/commands.h"
#include "tools/tool_common.h"

namespace tool {

namespace {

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
std::vector<host::DeclaredItem> PluginItems(host::Host& h) {
    std::vector<host::DeclaredItem> items;
    for (host::DeclaredItem& item : h.Declarations())
        if (item.deliverable != "host") items.push_back(std::move(item));
    return items;
}

// Registered items matched with their descriptions, and what does not match.
class Merged {
public:
    explicit Merged(const std::vector<host::DeclaredItem>& items) : items_(items) {
        const Reference& reference = LoadedReference();
        problems_ = reference.problems;
        for (const ReferenceEntry& e : reference.entries) {
            if (e.keys.empty()) byKey_[{e.section, ""}] = &e;
            for (const std::string& key : e.keys) byKey_[{e.section, key}] = &e;
        }
        std::set<std::pair<std::string, std::string>> used;
        for (const host::DeclaredItem& item : items_) {
            const auto key = KeyOf(item);
            used.insert(key);
            const ReferenceEntry* e = Find(item);
            if (e == nullptr)
                problems_.push_back("no description of " + item.kind + " " + EntryName(key.first, key.second));
            else if (item.kind == "class" && !HasExample(e->text))
                problems_.push_back(e->where + ": class " + key.first + " has no example");
        }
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
            if (i + 1 < members.size() && Find(*members[i + 1]) == e) continue;
            if (e != nullptr && !e->text.empty()) std::printf("\n%s\n", e->text.c_str());
        }
    }

    void PrintSection(const host::DeclaredItem& section, int level) const {
        std::printf("\n%s %s %s\n", std::string(static_cast<size_t>(level), '#').c_str(), section.kind.c_str(),
                    SectionName(section).c_str());
        if (section.flags) std::printf("\nFlags: %s\n", Flags(section.flags).c_str());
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
    for (const std::string& deliverable : ShippedDeliverables()) {
        std::string line;
        for (const host::DeclaredItem& item : items) {
            if (item.deliverable != deliverable || !IsSectionKind(item.kind)) continue;
            const std::string title = item.kind + " " + SectionName(item);
            std::string anchor;
            for (const char ch : title) {
                if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-')
                    anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                else if (ch == ' ')
                    anchor += '-';
            }
            line += (line.empty() ? "" : ", ") + ("[" + SectionName(item) + "](#" + anchor + ")");
        }
        std::printf("- %s: %s\n", deliverable.c_str(), line.c_str());
    }
    for (const std::string& deliverable : ShippedDeliverables()) {
        std::printf("\n## %s\n", deliverable.c_str());
        for (const host::DeclaredItem& item : items) {
            if (item.deliverable != deliverable || !IsSectionKind(item.kind)) continue;
            merged.PrintSection(item, 3);
            merged.PrintMembers(merged.MembersOf(SectionName(item)));
        }
    }
    return 0;
}

// One class, module or interface (its description and its members' names),
// or the members of one name (every overload).
int PrintOne(const std::vector<host::DeclaredItem>& items, const Merged& merged, const std::string& name) {
    for (const host::DeclaredItem& item : items) {
        if (!IsSectionKind(item.kind) || SectionName(item) != name) continue;
        merged.PrintSection(item, 1);
        std::set<std::string> listed;
        std::string names;
        for (const host::DeclaredItem* member : merged.MembersOf(name))
            if (listed.insert(MemberName(*member)).second) names += (names.empty() ? "" : ", ") + MemberName(*member);
        if (!names.empty()) std::printf("\nMembers: %s\n", names.c_str());
        return 0;
    }
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::vector<const host::DeclaredItem*> members;
        for (const host::DeclaredItem* member : merged.MembersOf(name.substr(0, dot)))
            if (MemberName(*member) == name.substr(dot + 1)) members.push_back(member);
        if (!members.empty()) {
            std::printf("# %s\n", name.c_str());
            merged.PrintMembers(members);
            return 0;
        }
    }
    std::fprintf(stderr,
                 "pixeltool api: nothing is registered as %s (try a class, e.g. RawBitmap, or RawBitmap.FloodFill)\n",
                 name.c_str());
    return 1;
}

}  // namespace

int RunApi(host::Host& h, const Arguments& args) {
    if (args.size() > 1 || (args.size() == 1 && args[0] != "--tsv" && args[0].compare(0, 1, "-") == 0)) {
        std::fprintf(stderr, "usage: pixeltool api [--tsv | NAME]\n");
        return 2;
    }
    const std::vector<host::DeclaredItem> items = PluginItems(h);
    if (!args.empty() && args[0] == "--tsv") {
        for (const host::DeclaredItem& item : items)
            std::printf("%s\t%s\t%s\t0x%X\t%s\n", item.deliverable.c_str(), item.owner.c_str(), item.kind.c_str(),
                        item.flags, item.text.c_str());
        return 0;
    }
    const Merged merged(items);
    if (args.empty()) return PrintDocument(items, merged);
    return PrintOne(items, merged, args[0]);
}

}  // namespace tool
