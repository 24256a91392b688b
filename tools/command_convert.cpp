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
#include <map>

#include "tools/batch_runner.h"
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

struct ConvertOptions {
    std::string layout;  // --layout, or empty
    std::vector<Setting> settings;
    int64_t budget = 0;  // the most pixels an input may have
};

// One file to one file; the status the tool exits with.
int ConvertFile(host::Host& h, const ConvertOptions& options, const std::string& in, const std::string& out) {
    const std::string& layout = options.layout;
    const int64_t budget = options.budget;
    std::vector<Setting> settings = options.settings;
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

// A folder of the tool's own under the system's temporary folder, removed
// with what it holds when the conversion ends: where standard input is kept
// as a file and standard output is written before it is sent.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pixeltool-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

bool CopyStream(std::FILE* from, std::FILE* to) {
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0)
        if (std::fwrite(buffer, 1, n, to) != n) return false;
    return !std::ferror(from) && std::fflush(to) == 0;
}

// Standard input as a file in `scratch`; empty after saying why.
std::string KeepStandardInput(const ScratchFolder& scratch) {
    const std::string path = scratch.Path() + "/standard-input";
    std::FILE* file = scratch.Path().empty() ? nullptr : std::fopen(path.c_str(), "wb");
    const bool ok = file != nullptr && CopyStream(stdin, file);
    if (file != nullptr && std::fclose(file) != 0) return {};
    if (!ok) {
        std::fprintf(stderr, "pixeltool: cannot keep standard input in a temporary file\n");
        return {};
    }
    return path;
}

// Converts to a file in `scratch` and sends it to standard output.
int ConvertToStandardOutput(host::Host& h, const ConvertOptions& options, const std::string& in,
                            const std::string& extension, const ScratchFolder& scratch) {
    if (isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "pixeltool: standard output is a terminal; send it to a file or a program\n");
        return 1;
    }
    const std::string path = scratch.Path() + "/standard-output" + extension;
    if (const int status = ConvertFile(h, options, in, path); status != 0) return status;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const bool ok = file != nullptr && CopyStream(file, stdout);
    if (file != nullptr) std::fclose(file);
    if (!ok) {
        std::fprintf(stderr, "pixeltool: cannot write standard output\n");
        return 1;
    }
    return 0;
}

// ".png" from "png", ".PNG" or ".png"; empty when no loaded codec writes it.
std::string WrittenExtension(host::Host& h, std::string format) {
    for (char& c : format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!format.empty() && format[0] != '.') format.insert(format.begin(), '.');
    for (const std::string& extension : ExtensionsWritten(h))
        if (extension == format) return format;
    return {};
}

constexpr const char* kUsage =
    "usage: pixeltool convert IN OUT [options]\n"
    "       pixeltool convert IN... --to FORMAT [-o FOLDER] [-j N] [options]\n"
    "options: [--layout NAME] [--set [CLASS.]NAME=VALUE]... [--max-pixels N]; IN or OUT - is standard input or "
    "output\n";

}  // namespace

int RunConvert(host::Host& h, const Arguments& args) {
    ConvertOptions options;
    std::vector<std::string> files;
    std::string to, folder;
    int parallel = 0;
    if (!EnvironmentPixelBudget(&options.budget)) return 2;
    bool usage = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--max-pixels") {
            options.budget = hasValue ? ParseCount(args[++i], INT64_MAX) : -1;
            if (options.budget < 0) {
                std::fprintf(stderr, "pixeltool: --max-pixels takes a whole number of pixels from 1 up%s%s\n",
                             i < args.size() && args[i] != "--max-pixels" ? ", not " : "",
                             i < args.size() && args[i] != "--max-pixels" ? args[i].c_str() : "");
                return 2;
            }
        } else if (args[i] == "-j" || args[i] == "--jobs") {
            const int64_t count = hasValue ? ParseCount(args[++i], 1024) : -1;
            if (count < 0) {
                std::fprintf(stderr, "pixeltool: -j takes a number of files at once from 1 to 1024\n");
                return 2;
            }
            parallel = static_cast<int>(count);
        } else if ((args[i] == "--to" || args[i] == "-o") && hasValue) {
            std::string& value = args[i] == "--to" ? to : folder;
            value = args[++i];
            usage = usage || value.empty();
        } else if (args[i] == "--layout" && hasValue) {
            options.layout = args[++i];
            usage = usage || options.layout.empty();
        } else if (args[i] == "--set" && hasValue) {
            Setting setting;
            if (ParseSetting(args[++i], &setting))
                options.settings.push_back(setting);
            else
                usage = true;
        } else if (args[i] != "-" && args[i].rfind("-", 0) == 0) {
            usage = true;
        } else {
            files.push_back(args[i]);
        }
    }
    const bool batch = !to.empty() || !folder.empty();
    const bool toStandardOutput = files.size() == 2 && files[1] == "-";
    if (usage || files.empty() || (!batch && files.size() != 2)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string extension;
    if (!to.empty() && (extension = WrittenExtension(h, to)).empty()) {
        std::fprintf(stderr, "pixeltool: --to %s: no loaded codec writes it\n%s\n", to.c_str(),
                     FormatsWritten(h).c_str());
        return 2;
    }
    if (!options.layout.empty()) {
        try {
            h.Enum("RawBitmap.RawBitmapFormat", options.layout);
        } catch (const host::UsageError&) {
            std::fprintf(stderr, "pixeltool: unknown layout %s; the layouts are %s\n", options.layout.c_str(),
                         LayoutNames(h).c_str());
            return 2;
        }
    }
    ScratchFolder scratch;
    const bool fromStandardInput = files[0] == "-";
    if (fromStandardInput && batch && (files.size() > (toStandardOutput ? 2u : 1u) || !folder.empty())) {
        std::fprintf(stderr, "pixeltool: standard input converts alone, to a file or to standard output\n");
        return 2;
    }
    const std::string in = fromStandardInput ? KeepStandardInput(scratch) : files[0];
    if (in.empty()) return 1;

    // One conversion: IN OUT, or one input sent to standard output.
    if (!batch || toStandardOutput || (fromStandardInput && folder.empty())) {
        const bool standardOutput = toStandardOutput || batch;
        if (standardOutput) {
            if (extension.empty()) {
                std::fprintf(stderr, "pixeltool: writing to standard output needs --to FORMAT\n%s\n",
                             FormatsWritten(h).c_str());
                return 2;
            }
            return ConvertToStandardOutput(h, options, in, extension, scratch);
        }
        return ConvertFile(h, options, in, files[1]);
    }

    // Several files: each to FOLDER (or beside itself) under its own name
    // with the new extension, all cores at once.
    if (!folder.empty() && !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "pixeltool: -o %s: no such folder\n", folder.c_str());
        return 1;
    }
    std::vector<BatchJob> jobs;
    std::vector<std::pair<std::string, std::string>> pairs;  // input, output
    std::map<std::string, std::string> claimed;              // output -> input
    bool refused = false;
    for (const std::string& file : files) {
        const std::filesystem::path path(file);
        std::filesystem::path out = folder.empty() ? path.parent_path() : std::filesystem::path(folder);
        out /= path.stem().string() + (extension.empty() ? path.extension().string() : extension);
        std::error_code error;
        if (std::filesystem::equivalent(path, out, error) || out == path) {
            std::fprintf(stderr, "pixeltool: %s: the output would replace the input; choose --to or -o\n",
                         file.c_str());
            refused = true;
            continue;
        }
        if (auto [at, fresh] = claimed.emplace(out.string(), file); !fresh) {
            std::fprintf(stderr, "pixeltool: %s and %s would both be written to %s\n", at->second.c_str(), file.c_str(),
                         out.string().c_str());
            refused = true;
            continue;
        }
        jobs.push_back({file});
        pairs.emplace_back(file, out.string());
    }
    const bool bar = isatty(STDERR_FILENO) && jobs.size() > 1;
    const BatchResult result = RunBatch(jobs, parallel > 0 ? parallel : ProcessorCount(), bar, [&](size_t index) {
        SetProgressShown(!bar);
        return ConvertFile(h, options, pairs[index].first, pairs[index].second);
    });
    const size_t failed = result.failed.size() + (files.size() - jobs.size());
    if (failed == 0 && !refused) {
        std::fprintf(stderr, "pixeltool: converted %zu file%s\n", files.size(), files.size() == 1 ? "" : "s");
        return 0;
    }
    std::string names;
    for (const std::string& name : result.failed) names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "pixeltool: converted %zu of %zu files; %zu failed%s%s\n", files.size() - failed, files.size(),
                 failed, names.empty() ? "" : ": ", names.c_str());
    return 1;
}

}  // namespace tool
