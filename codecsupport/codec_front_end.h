// The front end every codec class shares. Its file, String and stream entry
// points only build a source or a sink and hand it to the codec's one
// routine that does the work: a reader of a ByteSource, a writer to a
// ByteSink. What goes wrong before or after that routine (a nil argument, a
// file that will not open, a complete file that cannot replace the old one)
// is told to the codec's `report`, so that each codec keeps its own codes
// and messages.
#ifndef CODECSUPPORT_CODEC_FRONT_END_H
#define CODECSUPPORT_CODEC_FRONT_END_H

#include <cstdio>

#include "codecsupport/byte_io.h"
#include "codecsupport/interface_calls.h"
#include "codecsupport/rawbitmap_client.h"
#include "codecsupport/replacement_file.h"

enum class FrontEndFailure {
    kNoFolderItem,   // a nil FolderItem
    kNoString,       // a nil or empty String
    kNoStream,       // a nil stream, or one without the member the codec calls
    kCannotOpen,     // the file to read could not be opened (or is a folder)
    kCannotCreate,   // the file to write could not be created (or is a folder)
    kCannotReplace,  // the complete file could not take the destination's place
    kNoMemory,       // no memory for the output String
};

// ---- reading: `read(ByteSource&)` answers the bitmap (or description), or null ----

template <typename Report, typename Read>
REALobject ReadFromFile(REALobject folderItem, Report report, Read read) {
    if (folderItem == nullptr) {
        report(FrontEndFailure::kNoFolderItem);
        return nullptr;
    }
    std::FILE* file = FolderItem_Open(folderItem, false);
    if (file == nullptr) {
        report(FrontEndFailure::kCannotOpen);
        return nullptr;
    }
    FileSource source(file);
    REALobject result = read(static_cast<ByteSource&>(source));
    std::fclose(file);
    return result;
}

// The String is held while its bytes are read.
template <typename Report, typename Read>
REALobject ReadFromString(REALstring data, Report report, Read read) {
    size_t length = 0;
    const char* bytes = data != nullptr ? REALGetStringContents(data, &length) : nullptr;
    if (bytes == nullptr || length == 0) {
        report(FrontEndFailure::kNoString);
        return nullptr;
    }
    REALLockString(data);
    MemorySource source(reinterpret_cast<const uint8_t*>(bytes), length);
    REALobject result = read(static_cast<ByteSource&>(source));
    REALUnlockString(data);
    return result;
}

// An IBinaryStreamReader, held while it is read.
template <typename Report, typename Read>
REALobject ReadFromStream(REALobject stream, Report report, Read read) {
    if (stream == nullptr) {
        report(FrontEndFailure::kNoStream);
        return nullptr;
    }
    REALLockObject(stream);
    StreamSource source(stream);
    REALobject result = nullptr;
    if (source.Usable())
        result = read(static_cast<ByteSource&>(source));
    else
        report(FrontEndFailure::kNoStream);
    REALUnlockObject(stream);
    return result;
}

// ---- writing: `write(ByteSink&)` answers whether the output is complete and is to be kept ----

// The destination is replaced only by a complete file (replacement_file.h);
// true when it was.
template <typename Report, typename Write>
bool WriteToFile(REALobject folderItem, Report report, Write write) {
    ReplacementFile destination;
    std::FILE* file = destination.Open(folderItem);
    if (file == nullptr) {
        report(FrontEndFailure::kCannotCreate);
        return false;
    }
    FileSink sink(file);
    if (!write(static_cast<ByteSink&>(sink))) return false;  // the temporary file goes with `destination`
    if (!destination.Commit()) {
        report(FrontEndFailure::kCannotReplace);
        return false;
    }
    return true;
}

// A String of the bytes written, with the given encoding; the buffer starts
// at `capacity` bytes and grows by `growth`. Null when nothing complete was
// written.
template <typename Report, typename Write>
REALstring WriteToString(size_t capacity, size_t growth, uint32_t encoding, Report report, Write write) {
    MemorySink sink(capacity, growth);
    if (!sink.Allocated()) {
        report(FrontEndFailure::kNoMemory);
        return nullptr;
    }
    if (!write(static_cast<ByteSink&>(sink))) return nullptr;
    return REALBuildStringWithEncoding(sink.Data(), sink.Size(), encoding);
}

// An IBinaryStreamWriter: what was written stays written, complete or not.
template <typename Report, typename Write>
void WriteToStream(REALobject stream, Report report, Write write) {
    if (stream == nullptr) {
        report(FrontEndFailure::kNoStream);
        return;
    }
    StreamSink sink(stream);
    if (!sink.Usable()) {
        report(FrontEndFailure::kNoStream);
        return;
    }
    write(static_cast<ByteSink&>(sink));
}

#endif
