// convert IN OUT [--layout NAME] [--set [CLASS.]NAME=VALUE]...: import by
// content, optionally Convert, export by extension. `--set` sets a property
// of the importer or the exporter before the call: the side whose property
// may be set (both when both may), or the class a name like
// RawTgaExporter.RLECompressed gives. HDR to HDR keeps the radiance as
// stored; HDR to anything else says how many samples the display values
// clipped. A bitmap the exporter refuses for its depth or colour space is
// converted to 8-bit RGB or RGBA first. PNG files are read and written with
// libspng, keeping their layout. An ICC profile the output format cannot
// carry is said to be dropped. The output appears under OUT only when it is
// whole.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/commands.h"
#include "tools/png_files.h"
#include "tools/tool_common.h"

namespace tool {

namespace {

struct Setting {
    std::string name;       // the property
    std::string className;  // the class it is for, or empty for whichever side can take it
    std::string value;
    bool applied = false;
};

// NAME=VALUE or CLASS.NAME=VALUE; false when it is neither.
bool ParseSetting(const std::string& text, Setting* setting) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    std::string name = text.substr(0, eq);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        if (dot == 0 || dot + 1 == name.size()) return false;
        setting->className = name.substr(0, dot);
        name = name.substr(dot + 1);
    }
    setting->name = name;
    setting->value = text.substr(eq + 1);
    return true;
}

// Applies to `object` the settings meant for `className`: those that name
// it, and unnamed ones whose property it lets user code set. False after
// printing an error.
bool ApplySettings(host::Host& h, const host::Value& object, const std::string& className,
                   std::vector<Setting>& settings) {
    for (Setting& setting : settings) {
        const bool named = !setting.className.empty();
        if (named ? setting.className != className : !h.PropertyWritable(className, setting.name)) continue;
        const std::string problem = SetPropertyFromText(h, object, className, setting.name, setting.value);
        if (!problem.empty()) {
            std::fprintf(stderr, "pixeltool: --set %s: %s\n", setting.name.c_str(), problem.c_str());
            return false;
        }
        setting.applied = true;
    }
    return true;
}

// Says why a setting went nowhere; the classes are the conversion's two sides.
void ReportUnapplied(host::Host& h, const Setting& setting, const std::string& importer, const std::string& exporter) {
    const char* name = setting.name.c_str();
    if (!setting.className.empty()) {
        std::fprintf(stderr, "pixeltool: --set %s.%s: this conversion uses %s and %s\n", setting.className.c_str(),
                     name, importer.c_str(), exporter.c_str());
    } else if (!h.PropertyType(importer, setting.name).empty() || !h.PropertyType(exporter, setting.name).empty()) {
        std::fprintf(stderr, "pixeltool: --set %s: property %s is read-only\n", name, name);
    } else {
        std::fprintf(stderr, "pixeltool: --set %s: neither %s nor %s has such a property\n", name, importer.c_str(),
                     exporter.c_str());
    }
}

// The temporary output, removed when a signal ends the tool before it is renamed.
char gTemporary[4096] = "";

void RemoveTemporaryAndDie(int signal) {
    if (gTemporary[0] != '\0') ::unlink(gTemporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Holds back the ending signals while it lives: an export writes its own
// temporary file and renames it, and only once that has happened does the
// handler above know every file to remove. A signal that arrives meanwhile
// takes effect when the export has returned.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t ending;
        sigemptyset(&ending);
        sigaddset(&ending, SIGINT);
        sigaddset(&ending, SIGTERM);
        sigaddset(&ending, SIGHUP);
        sigprocmask(SIG_BLOCK, &ending, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    // Whether an ending signal arrived while held.
    static bool Pending() {
        sigset_t pending;
        sigpending(&pending);
        return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
               sigismember(&pending, SIGHUP) == 1;
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

// The codecs' formats carry no ICC profile (PNG does); Radiance files
// stand for the built-in profile their importer attaches.
void ReportDroppedProfile(const host::Value& bitmap, const Codec& writer, const std::string& out) {
    if (!bitmap.Get("HasICCColorProfile").AsBoolean()) return;
    const std::string name = bitmap.Get("ICCColorProfileName").AsString();
    if (writer.name == "HDR" && name == "sRGB built-in") return;
    std::fprintf(stderr, "pixeltool: %s: %s files carry no ICC profile; the profile \"%s\" (%zu bytes) is dropped\n",
                 out.c_str(), writer.name.c_str(), name.c_str(), bitmap.Get("ICCProfileData").AsString().size());
}

// Exporters refuse these for the bitmap's depth or colour space.
bool RefusedForLayout(int64_t error) { return error == -20 || error == -21 || error == -106; }

// The 8-bit layout nearest to a wider one: grey stays grey, alpha stays.
const char* NearestEightBit(const std::string& layout, bool alpha) {
    if (layout == "gg") return "g";
    if (layout == "ggAA") return "gA";
    return alpha ? "RGBA" : "RGB";
}

// The bitmap converted to `target` with its profile, said on standard error;
// Nil when it cannot be.
host::Value ConvertFor(host::Host& h, const Codec& writer, const host::Value& bitmap, const std::string& target,
                       const std::string& out) {
    host::Value converted = bitmap.Call("Convert", {h.Enum("RawBitmap.RawBitmapFormat", target)});
    if (converted.IsNil() || !converted.Get("IsValid").AsBoolean()) return {};
    converted.Call("CopyICCColorProfileFrom", {bitmap});
    std::fprintf(
        stderr, "pixeltool: %s: %s does not write %s bitmaps; converting to %s\n", out.c_str(), writer.name.c_str(),
        h.EnumEntryName("RawBitmap.RawBitmapFormat", bitmap.Get("ImageFormat").AsInteger()).c_str(), target.c_str());
    return converted;
}

// Writes the bitmap with the codec's exporter to `temporary`. Samples wider
// than 8 bits go to BMP and TGA as the nearest 8-bit layout, said on
// standard error (their exporters would narrow them unasked); a layout the
// exporter refuses is converted to 8-bit RGB or RGBA. False after saying
// why on standard error.
bool Export(host::Host& h, const Codec& writer, const host::Value& exporter, host::Value bitmap,
            const std::string& temporary, const std::string& out, const char* save = "SaveToFile") {
    const bool alpha = bitmap.Get("HasAlphaChannel").AsBoolean();
    const std::string layout = h.EnumEntryName("RawBitmap.RawBitmapFormat", bitmap.Get("ImageFormat").AsInteger());
    if (writer.name != "HDR" && bitmap.Get("Depth").AsInteger() > 8) {
        host::Value narrowed = ConvertFor(h, writer, bitmap, NearestEightBit(layout, alpha), out);
        if (!narrowed.IsNil()) bitmap = narrowed;
    }
    ShowProgress(h, exporter, writer.exporter, "write");
    exporter.Call(save, {bitmap, FolderItemFor(h, temporary)});
    if (RefusedForLayout(exporter.Get("LastError").AsInteger())) {
        host::Value converted = ConvertFor(h, writer, bitmap, alpha ? "RGBA" : "RGB", out);
        if (!converted.IsNil()) exporter.Call("SaveToFile", {converted, FolderItemFor(h, temporary)});
    }
    if (exporter.Get("LastError").AsInteger() != 0) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        std::fprintf(stderr, "pixeltool: %s: %s\n", out.c_str(), DescribeError(h, exporter, writer.exporter).c_str());
        return false;
    }
    return true;
}

}  // namespace

int RunConvert(host::Host& h, const Arguments& args) {
    std::string in, out, layout;
    std::vector<Setting> settings;
    int64_t budget = 0;
    if (!EnvironmentPixelBudget(&budget)) return 2;
    bool usage = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--max-pixels") {
            budget = i + 1 < args.size() ? ParseCount(args[++i], INT64_MAX) : -1;
            if (budget < 0) {
                std::fprintf(stderr, "pixeltool: --max-pixels takes a whole number of pixels from 1 up%s%s\n",
                             i < args.size() && args[i] != "--max-pixels" ? ", not " : "",
                             i < args.size() && args[i] != "--max-pixels" ? args[i].c_str() : "");
                return 2;
            }
        } else if (args[i] == "--layout" && i + 1 < args.size()) {
            layout = args[++i];
            usage = usage || layout.empty();
        } else if (args[i] == "--set" && i + 1 < args.size()) {
            Setting setting;
            if (ParseSetting(args[++i], &setting))
                settings.push_back(setting);
            else
                usage = true;
        } else if (args[i].rfind("--", 0) == 0) {
            usage = true;
        } else if (in.empty()) {
            in = args[i];
        } else if (out.empty()) {
            out = args[i];
        } else {
            usage = true;
        }
    }
    if (usage || in.empty() || out.empty()) {
        std::fprintf(
            stderr, "usage: pixeltool convert IN OUT [--layout NAME] [--set [CLASS.]NAME=VALUE]... [--max-pixels N]\n");
        return 2;
    }
    if (const std::string problem = InputProblem(in); !problem.empty()) {
        std::fprintf(stderr, "pixeltool: %s: %s\n", in.c_str(), problem.c_str());
        return 1;
    }
    if (std::filesystem::is_directory(out) || (!out.empty() && out.back() == '/')) {
        std::fprintf(stderr,
                     "pixeltool: %s is a folder: give the file to write, ending in one of the extensions written\n%s\n",
                     out.c_str(), FormatsWritten(h).c_str());
        return 1;
    }
    if (const std::string problem = OutputProblem(out); !problem.empty()) {
        std::fprintf(stderr, "pixeltool: %s: %s\n", out.c_str(), problem.c_str());
        return 1;
    }
    if (!layout.empty()) {
        try {
            h.Enum("RawBitmap.RawBitmapFormat", layout);
        } catch (const host::UsageError&) {
            std::fprintf(stderr, "pixeltool: unknown layout %s; the layouts are %s\n", layout.c_str(),
                         LayoutNames(h).c_str());
            return 2;
        }
    }
    // PNG is the tool's own; every other format goes through its codec.
    const bool pngIn = IsPngFile(in);
    const bool pngOut = HasPngExtension(out);
    const std::vector<Codec> codecs = LoadedCodecs(h);
    const Codec* reader = pngIn ? nullptr : CodecForContent(codecs, in);
    if (!pngIn && reader == nullptr) {
        std::fprintf(stderr, "pixeltool: %s: no loaded codec reads this file\n%s\n", in.c_str(),
                     FormatsRead(h).c_str());
        return 1;
    }
    const Codec* writer = pngOut ? nullptr : CodecForExtension(codecs, out);
    if (!pngOut && writer == nullptr) {
        std::fprintf(stderr, "pixeltool: %s: no loaded codec writes this extension\n%s\n", out.c_str(),
                     FormatsWritten(h).c_str());
        return 1;
    }

    // Radiance files go to Radiance files as the light they store; other
    // outputs get the display values.
    const bool radiance =
        reader && writer && reader->name == "HDR" && writer->name == "HDR" && layout.empty() && settings.empty();
    host::Value importer = reader ? h.New(reader->importer) : host::Value();
    host::Value exporter = writer ? h.New(writer->exporter) : host::Value();
    if ((reader && !ApplySettings(h, importer, reader->importer, settings)) ||
        (writer && !ApplySettings(h, exporter, writer->exporter, settings)))
        return 1;
    for (const Setting& setting : settings)
        if (!setting.applied) {
            ReportUnapplied(h, setting, reader ? reader->importer : "the PNG reader",
                            writer ? writer->exporter : "the PNG writer");
            return 1;
        }
    // Pixel memory is taken only for an image within the budget.
    int64_t width = 0, height = 0;
    if (pngIn) {
        PngKind kind;
        std::string problem;
        if (!ReadPngKind(in, &kind, &problem)) {
            std::fprintf(stderr, "pixeltool: %s: %s\n", in.c_str(), problem.c_str());
            return 1;
        }
        width = kind.width;
        height = kind.height;
    } else if (!DeclaredSize(h, *reader, in, &width, &height)) {
        std::fprintf(stderr, "pixeltool: %s: the header declares no size\n", in.c_str());
        return 1;
    }
    if (width > 0 && height > budget / width) {
        std::fprintf(stderr, "pixeltool: %s: %lld x %lld pixels are more than the budget of %lld (--max-pixels)\n",
                     in.c_str(), static_cast<long long>(width), static_cast<long long>(height),
                     static_cast<long long>(budget));
        return 1;
    }
    host::Value bitmap;
    if (pngIn) {
        std::string problem;
        bitmap = ReadPngBitmap(h, in, &problem);
        if (bitmap.IsNil()) {
            std::fprintf(stderr, "pixeltool: %s: %s\n", in.c_str(), problem.c_str());
            return 1;
        }
    } else {
        ShowProgress(h, importer, reader->importer, "read");
        if (reader->name == "HDR" && pngOut && settings.empty())
            importer.Set("DefaultImportFormat", h.Enum("RawHDRImporter.ImportFormat", "RRGGBB"));
        bitmap = importer.Call(radiance ? "OpenRadianceFromFile" : "OpenFromFile", {FolderItemFor(h, in)});
        if (bitmap.IsNil()) {
            std::fprintf(stderr, "pixeltool: %s: %s\n", in.c_str(),
                         DescribeError(h, importer, reader->importer).c_str());
            return 1;
        }
        if (h.PropertyType(reader->importer, "ClippedSamples") == "Integer" && !radiance)
            if (const int64_t clipped = importer.Get("ClippedSamples").AsInteger(); clipped > 0)
                std::fprintf(stderr,
                             "pixeltool: %s: %lld samples above 1 were clipped to full intensity for display "
                             "(an HDR output keeps them)\n",
                             in.c_str(), static_cast<long long>(clipped));
    }
    if (!layout.empty()) {
        host::Value format;
        try {
            format = h.Enum("RawBitmap.RawBitmapFormat", layout);
        } catch (const host::UsageError&) {
            std::fprintf(stderr, "pixeltool: unknown layout %s\n", layout.c_str());
            return 1;
        }
        host::Value converted = bitmap.Call("Convert", {format});
        if (converted.IsNil() || !converted.Get("IsValid").AsBoolean()) {
            std::fprintf(stderr, "pixeltool: cannot convert to %s\n", layout.c_str());
            return 1;
        }
        // A profile describes a colour space: it goes along while that stays.
        if (converted.Get("ColorSpace").AsInteger() == bitmap.Get("ColorSpace").AsInteger())
            converted.Call("CopyICCColorProfileFrom", {bitmap});
        else if (bitmap.Get("HasICCColorProfile").AsBoolean())
            std::fprintf(stderr, "pixeltool: %s: the ICC profile \"%s\" does not describe %s pixels; it is dropped\n",
                         in.c_str(), bitmap.Get("ICCColorProfileName").AsString().c_str(), layout.c_str());
        bitmap = converted;
    }

    const std::string temporary = out + ".partial-" + std::to_string(getpid());
    if (temporary.size() < sizeof gTemporary) {
        std::memcpy(gTemporary, temporary.c_str(), temporary.size() + 1);
        std::signal(SIGINT, RemoveTemporaryAndDie);
        std::signal(SIGTERM, RemoveTemporaryAndDie);
        std::signal(SIGHUP, RemoveTemporaryAndDie);
    }
    if (!pngOut) ReportDroppedProfile(bitmap, *writer, out);
    SignalsHeld held;
    if (pngOut) {
        if (const std::string problem = WritePngBitmap(h, bitmap, temporary, out, SignalsHeld::Pending);
            !problem.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            std::fprintf(stderr, "pixeltool: %s: %s\n", out.c_str(), problem.c_str());
            return 1;
        }
    } else if (!Export(h, *writer, exporter, bitmap, temporary, out, radiance ? "SaveRadianceToFile" : "SaveToFile")) {
        return 1;
    }
    std::error_code error;
    if (SignalsHeld::Pending()) {
        // Interrupted: no output; the signal ends the tool once released.
        std::filesystem::remove(temporary, error);
        return 1;
    }
    std::filesystem::rename(temporary, out, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        std::fprintf(stderr, "pixeltool: %s: cannot move the output into place\n", out.c_str());
        return 1;
    }
    gTemporary[0] = '\0';  // OUT is whole; a signal now only ends the tool
    return 0;
}

}  // namespace tool
