// Help for the tool and each of its commands, on standard output. What can
// change with the loaded deliverables (layouts, formats read and written,
// the properties `--set` can set) is read from the host's registry.
#include <cstdio>
#include <set>
#include <string>

#include "tools/commands.h"
#include "tools/tool_common.h"

namespace tool {

namespace {

// Each help line goes to standard output with its newline.
void Line(const std::string& text) { std::printf("%s\n", text.c_str()); }

}  // namespace

// Scans the format numbers 0 to 63 and joins each named entry with ", ". The result is empty if
// the enumeration has no names.
std::string LayoutNames(host::Host& h) {
    std::string names;
    for (int64_t value = 0; value < 64; ++value) {
        const std::string name = h.EnumEntryName("RawBitmap.RawBitmapFormat", value);
        // The separator is added only before the second and later names.
        if (!name.empty()) names += (names.empty() ? "" : ", ") + name;
    }
    return names;
}

namespace {

// "ClassName: Name As Type, ..." for the properties user code may set,
// except the handlers the tool sets itself.
std::string SettableProperties(host::Host& h, const std::string& className) {
    std::string list;
    // Walks every declaration the host registered, keeping only the properties owned by className.
    for (const host::DeclaredItem& item : h.Declarations()) {
        if (item.owner != className || item.kind != "property") continue;
        // Skips properties whose declaration text contains "(read-only)" and those whose text
        // begins with "ProgressHandler".
        if (item.text.find("(read-only)") != std::string::npos || item.text.rfind("ProgressHandler", 0) == 0) continue;
        // Each kept entry contributes its declaration text as it stands, joined with ", ".
        list += (list.empty() ? "" : ", ") + item.text;
    }
    return list;
}

// The layouts, the formats and the settable properties are read from the host at the time of the
// call, so the help follows whatever deliverables are loaded.
void ConvertHelp(host::Host& h) {
    Line("usage: pixeltool convert IN OUT [--layout NAME] [--set [CLASS.]NAME=VALUE]... [--max-pixels N]");
    Line("       pixeltool convert IN... --to FORMAT [-o FOLDER] [-j N] [options]");
    Line("");
    Line("Reads IN (its format found from its content), optionally converts the bitmap to another layout,");
    Line("and writes OUT (its format chosen by its extension). OUT appears only when it is complete.");
    Line("IN - reads standard input; OUT - writes standard output in the format --to names.");
    Line("With --to or -o, every IN is converted to FOLDER (or beside itself) under its own name with");
    Line("the extension --to gives, several files at once; a failed file does not stop the others, and");
    Line("the status is 1 when any failed.");
    Line("");
    Line("  --to FORMAT         the format to write: png, tga, bmp, hdr (an extension written)");
    Line("  -o FOLDER           where the outputs go (an existing folder)");
    Line("  -j N                files converted at once (default: the processors this process may use)");
    Line("  --layout NAME       convert to this layout first: " + LayoutNames(h));
    Line("  --set NAME=VALUE    set a property before the work, on the side that lets it be set");
    Line("  --set CLASS.NAME=VALUE");
    Line("                      ... on that class only");
    Line("  --max-pixels N      refuse images of more than N pixels (default 2^27, or $PIXELTOOL_MAX_PIXELS)");
    Line("  -h, --help          this help");
    Line("");
    Line(FormatsRead(h));
    Line(FormatsWritten(h));
    Line("");
    Line("Properties --set can set:");
    // Both the importer and the exporter class of every codec are checked; a class with no
    // settable property prints no line.
    for (const Codec& codec : LoadedCodecs(h))
        for (const std::string& cls : {codec.importer, codec.exporter}) {
            const std::string list = SettableProperties(h, cls);
            if (!list.empty()) Line("  " + cls + ": " + list);
        }
}

}  // namespace

// Lists the codecs whose importer is named and registered with the host, then appends PNG.
std::string FormatsRead(host::Host& h) {
    std::string names;
    for (const Codec& codec : LoadedCodecs(h))
        if (!codec.importer.empty() && h.HasClass(codec.importer)) names += (names.empty() ? "" : ", ") + codec.name;
    // PNG is appended unconditionally, after every codec name.
    names += (names.empty() ? "" : ", ") + std::string("PNG");
    return "Formats read: " + (names.empty() ? std::string("none") : names);
}

// Joins the extensions with single spaces, in the order ExtensionsWritten gives them.
std::string FormatsWritten(host::Host& h) {
    std::string names;
    for (const std::string& extension : ExtensionsWritten(h)) names += (names.empty() ? "" : " ") + extension;
    return "Extensions written: " + (names.empty() ? std::string("none") : names);
}

// Collects every extension of each codec whose exporter class is registered, then ".png" last.
// Duplicates are kept. For example, one codec with ".tga" gives {".tga", ".png"}.
std::vector<std::string> ExtensionsWritten(host::Host& h) {
    std::vector<std::string> extensions;
    for (const Codec& codec : LoadedCodecs(h))
        if (!codec.exporter.empty() && h.HasClass(codec.exporter))
            extensions.insert(extensions.end(), codec.extensions.begin(), codec.extensions.end());
    extensions.push_back(".png");
    return extensions;
}

// Looks at every argument, but only exact matches count, so "-hx" does not ask for help.
bool AsksForHelp(const Arguments& args) {
    for (const std::string& a : args)
        if (a == "-h" || a == "--help") return true;
    return false;
}

// Every branch only prints, so the status is always 0.
int RunHelp(host::Host& h, const std::string& command) {
    if (command == "convert") {
        ConvertHelp(h);
    } else if (command == "info") {
        Line("usage: pixeltool info [--pixels] [--max-pixels N] FILE...");
        Line("");
        Line("What each file's header declares: its format, size and the header's own fields.");
        Line("  --pixels        also import the pixels and show the bitmap's properties");
        Line("  --max-pixels N  refuse to import images of more than N pixels (default 2^27)");
        Line("");
        Line(FormatsRead(h));
    } else if (command == "demo") {
        Line("usage: pixeltool demo [DIR]");
        Line("");
        Line("Draws a scene (shapes, antialiasing, compositing, conversion, flood fill, a masked fill) and");
        Line("saves it in DIR (default demo-out) in every format written.");
        Line(FormatsWritten(h));
    } else if (command == "api") {
        Line("usage: pixeltool api [--tsv | NAME]");
        Line("");
        Line("The reference of every class and member the deliverables register, as Markdown;");
        Line("  NAME    one class or member, for example RawBitmap.FloodFill");
        Line("  --tsv   every declaration, one per line: deliverable, owner, kind, flags, text");
    } else if (command == "script") {
        Line("usage: pixeltool script [--console] [FILE | -]");
        Line("");
        Line("Runs a program in the script language (docs/SCRIPT.md) from FILE, or from standard input");
        Line("with -; with no argument on a terminal, an interactive console.");
        Line("  --console   run it as a console program (the host's console target)");
    } else if (command == "formats") {
        Line("usage: pixeltool formats [WIDTH HEIGHT]");
        Line("");
        Line("A bitmap of every layout and its properties; WIDTH and HEIGHT 1 to 65535 (default 64 x 48).");
        Line("Layouts: " + LayoutNames(h));
    } else {
        Line("usage: pixeltool COMMAND [ARGUMENTS]   (pixeltool COMMAND --help for each)");
        Line("");
        Line("  info      what image files declare, and with --pixels the bitmap they import to");
        Line("  convert   read an image, optionally convert its layout, write it in another format");
        Line("  demo      draw a scene and save it in every format written");
        Line("  api       the reference of every class and member");
        Line("  script    run a program in the script language, or a console");
        Line("  formats   a bitmap of every layout and its properties");
        Line("");
        Line(FormatsRead(h));
        Line(FormatsWritten(h));
        Line("");
        Line("Deliverables are loaded from $RAWBITMAP_PLUGIN_DIR or the build tree. Imports are refused beyond");
        Line("2^27 pixels unless --max-pixels or $PIXELTOOL_MAX_PIXELS allows more.");
        Line("  -h, --help   this help       --version   the tool's version");
    }
    return 0;
}

}  // namespace tool
