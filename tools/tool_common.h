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

// The codecs whose classes the host knows.
std::vector<Codec> LoadedCodecs(host::Host& h);
const Codec* CodecForContent(const std::vector<Codec>& codecs, const std::string& path);
const Codec* CodecForExtension(const std::vector<Codec>& codecs, const std::string& path);

// "code NAME: message" for a codec object's last error.
std::string DescribeError(host::Host& h, const host::Value& codec, const std::string& className);

// A progress delegate that draws a bar on standard error when it is a
// terminal; Nil otherwise.
host::Value ProgressBar(host::Host& h, const std::string& label);

// A FolderItem for a path.
host::Value FolderItemFor(host::Host& h, const std::string& path);

}  // namespace tool

#endif
