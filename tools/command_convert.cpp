// convert IN OUT [--layout NAME] [--set NAME=VALUE]...: import by content,
// optionally Convert, export by extension. `--set` sets a property of the
// importer or the exporter (whichever has it) before the call. A bitmap the
// exporter refuses for its depth or colour space is converted to 8-bit RGB
// or RGBA first. PNG files go through host pictures and the picture bridge.
// The output appears under OUT only when it is whole.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/commands.h"
#include "tools/picture_io.h"
#include "tools/tool_common.h"

namespace tool {

namespace {

struct Setting {
    std::string name;
    std::string value;
};

// Applies the settings that name a property of `className`; false after
// printing an error. `applied` counts the settings used.
bool ApplySettings(host::Host& h, const host::Value& object, const std::string& className,
                   const std::vector<Setting>& settings, std::vector<bool>& applied) {
    for (size_t i = 0; i < settings.size(); ++i) {
        if (h.PropertyType(className, settings[i].name).empty()) continue;
        const std::string problem = SetPropertyFromText(h, object, className, settings[i].name, settings[i].value);
        if (!problem.empty()) {
            std::fprintf(stderr, "pixeltool: --set %s: %s\n", settings[i].name.c_str(), problem.c_str());
            return false;
        }
        applied[i] = true;
    }
    return true;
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

// Exporters refuse these for the bitmap's depth or colour space.
bool RefusedForLayout(int64_t error) { return error == -20 || error == -21 || error == -106; }

// Writes the bitmap with the codec's exporter to `temporary`, converting it
// to 8-bit RGB or RGBA when the exporter refuses its layout; false after
// saying why on standard error.
bool Export(host::Host& h, const Codec& writer, const host::Value& exporter, const host::Value& bitmap,
            const std::string& temporary, const std::string& out) {
    ShowProgress(h, exporter, writer.exporter, "write");
    exporter.Call("SaveToFile", {bitmap, FolderItemFor(h, temporary)});
    if (RefusedForLayout(exporter.Get("LastError").AsInteger())) {
        const bool alpha = bitmap.Get("HasAlphaChannel").AsBoolean();
        const char* target = alpha ? "RGBA" : "RGB";
        host::Value converted = bitmap.Call("Convert", {h.Enum("RawBitmap.RawBitmapFormat", target)});
        if (!converted.IsNil() && converted.Get("IsValid").AsBoolean()) {
            std::fprintf(stderr, "pixeltool: %s: %s does not write %s bitmaps; converting to %s\n", out.c_str(),
                         writer.name.c_str(),
                         h.EnumEntryName("RawBitmap.RawBitmapFormat", bitmap.Get("ImageFormat").AsInteger()).c_str(),
                         target);
            exporter.Call("SaveToFile", {converted, FolderItemFor(h, temporary)});
        }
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
    int64_t budget = DefaultPixelBudget();
    bool usage = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--max-pixels" && i + 1 < args.size()) {
            budget = ParseCount(args[++i], INT64_MAX);
            usage = usage || budget < 0;
        } else if (args[i] == "--layout" && i + 1 < args.size()) {
            layout = args[++i];
            usage = usage || layout.empty();
        } else if (args[i] == "--set" && i + 1 < args.size()) {
            const std::string& setting = args[++i];
            const size_t eq = setting.find('=');
            if (eq == std::string::npos || eq == 0) usage = true;
            else settings.push_back({setting.substr(0, eq), setting.substr(eq + 1)});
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
        std::fprintf(stderr, "usage: pixeltool convert IN OUT [--layout NAME] [--set NAME=VALUE]... [--max-pixels N]\n");
        return 2;
    }
    if (const std::string problem = InputProblem(in); !problem.empty()) {
        std::fprintf(stderr, "pixeltool: %s: %s\n", in.c_str(), problem.c_str());
        return 1;
    }
    if (const std::string problem = OutputProblem(out); !problem.empty()) {
        std::fprintf(stderr, "pixeltool: %s: %s\n", out.c_str(), problem.c_str());
        return 1;
    }
    // PNG goes through host pictures; every other format through its codec.
    const bool pngIn = PicturesAvailable(h) && IsPngFile(in);
    const bool pngOut = PicturesAvailable(h) && HasPngExtension(out);
    const std::vector<Codec> codecs = LoadedCodecs(h);
    const Codec* reader = pngIn ? nullptr : CodecForContent(codecs, in);
    if (!pngIn && reader == nullptr) {
        std::fprintf(stderr, "pixeltool: %s: no loaded codec reads this file\n", in.c_str());
        return 1;
    }
    const Codec* writer = pngOut ? nullptr : CodecForExtension(codecs, out);
    if (!pngOut && writer == nullptr) {
        std::fprintf(stderr, "pixeltool: %s: no loaded codec writes this extension\n", out.c_str());
        return 1;
    }

    host::Value importer = reader ? h.New(reader->importer) : host::Value();
    host::Value exporter = writer ? h.New(writer->exporter) : host::Value();
    std::vector<bool> applied(settings.size(), false);
    if ((reader && !ApplySettings(h, importer, reader->importer, settings, applied)) ||
        (writer && !ApplySettings(h, exporter, writer->exporter, settings, applied)))
        return 1;
    for (size_t i = 0; i < settings.size(); ++i)
        if (!applied[i]) {
            std::fprintf(stderr, "pixeltool: --set %s: neither %s nor %s has such a property\n", settings[i].name.c_str(),
                         reader ? reader->importer.c_str() : "the PNG reader",
                         writer ? writer->exporter.c_str() : "the PNG writer");
            return 1;
        }
    // Pixel memory is taken only for an image within the budget.
    int64_t width = 0, height = 0;
    if (!(pngIn ? PngDeclaredSize(in, &width, &height) : DeclaredSize(h, *reader, in, &width, &height))) {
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
        bitmap = importer.Call("OpenFromFile", {FolderItemFor(h, in)});
        if (bitmap.IsNil()) {
            std::fprintf(stderr, "pixeltool: %s: %s\n", in.c_str(), DescribeError(h, importer, reader->importer).c_str());
            return 1;
        }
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
        bitmap = converted;
    }

    const std::string temporary = out + ".partial-" + std::to_string(getpid());
    if (temporary.size() < sizeof gTemporary) {
        std::memcpy(gTemporary, temporary.c_str(), temporary.size() + 1);
        std::signal(SIGINT, RemoveTemporaryAndDie);
        std::signal(SIGTERM, RemoveTemporaryAndDie);
        std::signal(SIGHUP, RemoveTemporaryAndDie);
    }
    SignalsHeld held;
    if (pngOut) {
        if (const std::string problem = WritePngBitmap(h, bitmap, temporary, out); !problem.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            std::fprintf(stderr, "pixeltool: %s: %s\n", out.c_str(), problem.c_str());
            return 1;
        }
    } else if (!Export(h, *writer, exporter, bitmap, temporary, out)) {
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
