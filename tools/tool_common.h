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
    std::string name;          // "BMP"
    std::string importer;      // host class names; empty when the codec lacks one
    std::string exporter;
    std::vector<std::string> extensions;  // lower case, with the dot
    bool (*matches)(const std::string& head);  // first bytes of a file
};

// How much of a file CodecForContent looks at.
constexpr size_t kHeadBytes = 18;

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

// Sets a property of a codec object from text (`--set NAME=VALUE`): Booleans
// as True or False, numbers, Strings, enum entries by name or number. An
// empty result means it was set; otherwise it says what is wrong.
std::string SetPropertyFromText(host::Host& h, const host::Value& object, const std::string& className,
                                const std::string& name, const std::string& text);

// A FolderItem for a path.
host::Value FolderItemFor(host::Host& h, const std::string& path);

}  // namespace tool

#endif
