// Shared pieces of pixeltool's commands: loading the deliverables, the codecs
// they offer, choosing a codec for a file, reporting codec errors, progress.
#ifndef TOOLS_TOOL_COMMON_H
#define TOOLS_TOOL_COMMON_H

#include <string>
#include <vector>

#include "host/host.h"

namespace tool {

// Every shipped deliverable, in the order the tool loads them.
const std::vector<std::string>& ShippedDeliverables();
void LoadAll(host::Host& h);

struct Codec {
    std::string name;      // "BMP"
    std::string importer;  // host class names; empty when the codec lacks one
    std::string exporter;
    std::vector<std::string> extensions;       // lower case, with the dot
    bool (*matches)(const std::string& head);  // first bytes of a file
};

// How much of a file CodecForContent looks at: enough for a Radiance
// header's first lines.
constexpr size_t kHeadBytes = 4096;
// The fixed TGA header.
constexpr size_t kTgaHeaderBytes = 18;

// The codecs whose classes the host knows.
std::vector<Codec> LoadedCodecs(host::Host& h);
const Codec* CodecForContent(const std::vector<Codec>& codecs, const std::string& path);
const Codec* CodecForExtension(const std::vector<Codec>& codecs, const std::string& path);

// "code NAME: message" for a codec object's last error.
std::string DescribeError(host::Host& h, const host::Value& codec, const std::string& className);

// A progress handler for a codec object's ProgressHandler property (a
// delegate or an IProgressHandlerV2 object, whichever it declares) that
// draws a bar on standard error when it is a terminal. Sets it on `codec`.
void ShowProgress(host::Host& h, const host::Value& codec, const std::string& className, const std::string& label);
// Whether ShowProgress draws at all: a batch draws one bar over its files
// instead of one per file.
void SetProgressShown(bool shown);

// Sets a property of a codec object from text (`--set NAME=VALUE`): Booleans
// as True or False, numbers, Strings, enum entries by name or number. An
// empty result means it was set; otherwise it says what is wrong.
std::string SetPropertyFromText(host::Host& h, const host::Value& object, const std::string& className,
                                const std::string& name, const std::string& text);

// A FolderItem for a path.
host::Value FolderItemFor(host::Host& h, const std::string& path);

// Why a file cannot be read as an image ("No such file or directory", "Is a
// directory", "Permission denied"); empty when it can be opened.
std::string InputProblem(const std::string& path);
// Why OUT cannot be written: its directory is missing, not a directory or
// not writable; empty when it can.
std::string OutputProblem(const std::string& path);

// The width and height an image file declares in its header, read without
// decoding pixels: through the importer's ReadHeader where it has one, else
// from the format's header bytes. False when the header gives none.
bool DeclaredSize(host::Host& h, const Codec& codec, const std::string& path, int64_t* width, int64_t* height);

// The most pixels an import may have unless the user allows more: 2^27
// (134 million), about where Pillow and ImageMagick stop by default.
constexpr int64_t kDefaultPixelBudget = int64_t{1} << 27;

// The most pixels an import may have: 2^27, or $PIXELTOOL_MAX_PIXELS; false
// after saying why when the variable holds no whole number from 1 up.
bool EnvironmentPixelBudget(int64_t* budget);
// A whole number in 1..limit, or -1.
int64_t ParseCount(const std::string& text, int64_t limit);

}  // namespace tool

#endif
