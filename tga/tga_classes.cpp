// The host classes RawTgaImporter and RawTgaExporter: entry points that never
// raise, over files, Strings and user streams; their properties,
// declarations and registration.
#include <cstddef>
#include <iterator>

#include "codecsupport/codec_class.h"
#include "codecsupport/codec_front_end.h"
#include "codecsupport/reference_paths.h"
#include "runtime/band_threads_member.h"
#include "tga/tga_codec.h"

namespace {

// The flag given to every property, method, enum and constant declared below.
constexpr uint32_t kSafe = REALconsoleSafe;

// Filled in by PluginEntry; the record lookups below pass their addresses to REALGetClassData, so
// no instance may exist before registration.
REALclassDefinition TGAImporterClass{};
REALclassDefinition TGAExporterClass{};

RawTGAImporterData* ImporterRecord(REALobject self) {
    return static_cast<RawTGAImporterData*>(REALGetClassData(self, &TGAImporterClass));
}
RawTGAExporterData* ExporterRecord(REALobject self) {
    return static_cast<RawTGAExporterData*>(REALGetClassData(self, &TGAExporterClass));
}

// Zero-fills the record: no handler held and RLECompressed false.
void Clear(RawTGACodecData* record) { *record = RawTGACodecData{}; }
// Gives up the owned progress handler by storing null through StoreProgressHandler.
void Release(RawTGACodecData* record) { StoreProgressHandler(&record->ProgressHandler, nullptr); }

// These four are passed to CodecClass in PluginEntry as each instance's setup and teardown.
void TGAImporter_Initialize(REALobject self) { Clear(ImporterRecord(self)); }
void TGAImporter_Destroy(REALobject self) { Release(ImporterRecord(self)); }
void TGAExporter_Initialize(REALobject self) { Clear(ExporterRecord(self)); }
void TGAExporter_Destroy(REALobject self) { Release(ExporterRecord(self)); }

// TGA keeps no message: every front-end failure is a code.
auto Failure(RawTGACodecData* state) {
    // The lambda keeps only the record pointer, so it is valid for as long as the instance it was
    // built for.
    return [state](FrontEndFailure failure) {
        switch (failure) {
            case FrontEndFailure::kCannotOpen: state->LastError = kCouldNotOpenFile; break;
            case FrontEndFailure::kCannotCreate: state->LastError = kCouldNotCreateFile; break;
            case FrontEndFailure::kCannotReplace: state->LastError = kCouldNotWrite; break;
            case FrontEndFailure::kNoMemory: state->LastError = kOutOfMemory; break;
            default: state->LastError = kInvalidParameter; break;  // a nil or empty argument
        }
    };
}

// ---- importer --------------------------------------------------------------------------

REALobject TGAImporter_OpenFromFile(REALobject self, REALobject f) {
    // LastError is cleared before reading so that a code from an earlier call never survives a
    // successful one.
    RawTGAImporterData* state = ImporterRecord(self);
    state->LastError = kNoError;
    return ReadFromFile(f, Failure(state),
                        [&](ByteSource& source) { return TGAImporter_DecompressTGAImage(source, state); });
}

// Same path as OpenFromFile with the bytes of a String as the source.
REALobject TGAImporter_OpenFromString(REALobject self, REALstring data) {
    RawTGAImporterData* state = ImporterRecord(self);
    state->LastError = kNoError;
    return ReadFromString(data, Failure(state),
                          [&](ByteSource& source) { return TGAImporter_DecompressTGAImage(source, state); });
}

// Same path again, with the bytes pulled from a user stream.
REALobject TGAImporter_OpenFromStream(REALobject self, REALobject stream) {
    RawTGAImporterData* state = ImporterRecord(self);
    state->LastError = kNoError;
    return ReadFromStream(stream, Failure(state),
                          [&](ByteSource& source) { return TGAImporter_DecompressTGAImage(source, state); });
}

// The method form of the LastError property; both read the same field.
RBInteger TGAImporter_GetLastErrorCode(REALobject self) { return ImporterRecord(self)->LastError; }
// The getter named in the LastError property; the extra argument is ignored.
RBInteger TGAImporter_LastError(REALobject self, intptr_t) { return ImporterRecord(self)->LastError; }

// ---- exporter --------------------------------------------------------------------------

// Checks the image before any destination is touched; true when there is something to write.
bool Checked(REALobject image, RawTGAExporterData* state) {
    // A nil image is refused before TGAExporter_Check is asked.
    if (image == nullptr) {
        state->LastError = kInvalidParameter;
        return false;
    }
    // Only kWrite goes on; kNothingToWrite and kRefused both stop the save before any destination
    // is opened, with LastError left as the check set it.
    return TGAExporter_Check(image, state) == TGAExportCheck::kWrite;
}

void TGAExporter_SaveToFile(REALobject self, REALobject image, REALobject f) {
    RawTGAExporterData* state = ExporterRecord(self);
    state->LastError = kNoError;
    // The destination is tested before the image, so a nil file with a nil image reports
    // INVALID_PARAMETER for the file.
    if (f == nullptr) {
        state->LastError = kInvalidParameter;
        return;
    }
    if (!Checked(image, state)) return;
    WriteToFile(f, Failure(state), [&](ByteSink& sink) { return TGAExporter_CompressTGAImage(image, sink, state); });
}

REALstring TGAExporter_SaveToString(REALobject self, REALobject image) {
    RawTGAExporterData* state = ExporterRecord(self);
    state->LastError = kNoError;
    // Nil is returned whenever the check stops the save.
    if (!Checked(image, state)) return nullptr;
    // Read only after Checked, so the image is known to be non-nil here.
    const RawBitmapData* b = GetRawBitmapData(image);
    // Room for the raw image; run-length output rarely needs more, and the buffer grows when it does.
    const size_t raw = 18 + size_t(b->Width) * size_t(b->Height) * (b->HasAlphaChannel ? 4 : 3);
    // For a 100 by 50 RGB image raw is 18 + 15000 = 15018 bytes; the result is tagged as binary
    // bytes, not text.
    return WriteToString(raw, size_t{1} << 20, kREALEncodingBinaryBytes, Failure(state),
                         [&](ByteSink& sink) { return TGAExporter_CompressTGAImage(image, sink, state); });
}

void TGAExporter_SaveToStream(REALobject self, REALobject image, REALobject stream) {
    RawTGAExporterData* state = ExporterRecord(self);
    state->LastError = kNoError;
    // As in SaveToFile, a nil stream is refused before the image is checked.
    if (stream == nullptr) {
        state->LastError = kInvalidParameter;
        return;
    }
    if (!Checked(image, state)) return;
    WriteToStream(stream, Failure(state),
                  [&](ByteSink& sink) { return TGAExporter_CompressTGAImage(image, sink, state); });
}

// Method and property getter for the exporter, both reading the same field.
RBInteger TGAExporter_GetLastErrorCode(REALobject self) { return ExporterRecord(self)->LastError; }
RBInteger TGAExporter_LastError(REALobject self, intptr_t) { return ExporterRecord(self)->LastError; }

// ---- declarations ---------------------------------------------------------------------------

const REALproperty kImporterProperties[] = {
    {"LastError", "RawTgaImporter.ErrorValues", kSafe, AsProc(TGAImporter_LastError), nullptr, 0},
    {"RLECompressed", "Boolean", kSafe, REALstandardGetter, nullptr, offsetof(RawTGAImporterData, RLECompressed)},
    {"ProgressHandler", "IProgressHandlerV2", kSafe,
     AsProc(KeptHandlerGetter<ImporterRecord, &RawTGACodecData::ProgressHandler>),
     AsProc(KeptHandlerSetter<ImporterRecord, &RawTGACodecData::ProgressHandler>), 0},
};

// Unlike the importer, whose RLECompressed has no setter and is stored by the decoder from the
// file's image type, the exporter's can be set by the caller, and both are reached by offset into
// the record.
const REALproperty kExporterProperties[] = {
    {"LastError", "RawTgaExporter.ErrorValues", kSafe, AsProc(TGAExporter_LastError), nullptr, 0},
    {"RLECompressed", "Boolean", kSafe, REALstandardGetter, REALstandardSetter,
     offsetof(RawTGAExporterData, RLECompressed)},
    {"ProgressHandler", "IProgressHandlerV2", kSafe,
     AsProc(KeptHandlerGetter<ExporterRecord, &RawTGACodecData::ProgressHandler>),
     AsProc(KeptHandlerSetter<ExporterRecord, &RawTGACodecData::ProgressHandler>), 0},
};

// The strings give the names and parameter types the host shows for each entry point.
const REALmethodDefinition kImporterMethods[] = {
    {AsProc(TGAImporter_OpenFromFile), nullptr, "OpenFromFile(f as FolderItem) as RawBitmap", kSafe},
    {AsProc(TGAImporter_OpenFromString), nullptr, "OpenFromString(data as String) as RawBitmap", kSafe},
    {AsProc(TGAImporter_OpenFromStream), nullptr, "OpenFromStream(stream as IBinaryStreamReader) as RawBitmap", kSafe},
    {AsProc(TGAImporter_GetLastErrorCode), nullptr, "GetLastErrorCode() as Integer", kSafe},
};

// The save methods return nothing, so their outcome is read through LastError or GetLastErrorCode.
const REALmethodDefinition kExporterMethods[] = {
    {AsProc(TGAExporter_SaveToFile), nullptr, "SaveToFile(image as RawBitmap,f as FolderItem)", kSafe},
    {AsProc(TGAExporter_SaveToString), nullptr, "SaveToString(image as RawBitmap) as String", kSafe},
    {AsProc(TGAExporter_SaveToStream), nullptr, "SaveToStream(image as RawBitmap,stream as IBinaryStreamWriter)",
     kSafe},
    {AsProc(TGAExporter_GetLastErrorCode), nullptr, "GetLastErrorCode() as Integer", kSafe},
};

// Both classes also report OUT_OF_MEMORY_ERROR, as the BMP importer does.
const char* const kImporterErrors[] = {"NO_ERROR = 0",
                                       "CANCELED = -1",
                                       "INVALID_PARAMETER = -2",
                                       "PARSE = -4",
                                       "COMPRESSION_TYPE_NOT_SUPPORTED = -7",
                                       "UNSUPPORTED_FORMAT = -9",
                                       "COULD_NOT_OPEN_FILE = -11",
                                       "OUT_OF_MEMORY_ERROR = -23"};
// The exporter lists create, write, colour-space and depth codes where the importer lists parse,
// compression and open-file codes.
const char* const kExporterErrors[] = {"NO_ERROR = 0",
                                       "CANCELED = -1",
                                       "INVALID_PARAMETER = -2",
                                       "COULD_NOT_CREATE_FILE = -10",
                                       "INVALID_COLOR_SPACE = -20",
                                       "INVALID_DEPTH = -21",
                                       "OUT_OF_MEMORY_ERROR = -23",
                                       "COULD_NOT_WRITE = -30"};

// Declared in each class as ErrorValues, the name the LastError property types refer to.
const REALenumDefinition kImporterEnums[] = {
    {"ErrorValues", "Integer", kSafe, kImporterErrors, std::size(kImporterErrors)},
};
const REALenumDefinition kExporterEnums[] = {
    {"ErrorValues", "Integer", kSafe, kExporterErrors, std::size(kExporterErrors)},
};
// One constant array shared by both classes.
const REALconstantDefinition kConstants[] = {{"Version = 10.5", kSafe}};

}  // namespace

// Switches and reference paths are read before the classes are built; the RLE decoder checks
// gCodecReferencePaths to decide whether to take its quick path.
void PluginEntry() {
    ReadBandSwitches();
    ReadCodecReferencePaths();
    // A host that refuses codecs leaves both definitions zeroed and registers nothing.
    if (!HostAcceptsCodecs()) return;
    // Each class gets its record size, setup and teardown, declarations and the interface it
    // implements.
    TGAImporterClass =
        CodecClass("RawTgaImporter", sizeof(RawTGAImporterData), TGAImporter_Initialize, TGAImporter_Destroy,
                   kImporterProperties, kImporterMethods, kImporterEnums, kConstants, "IRawBitmapReader");
    TGAExporterClass =
        CodecClass("RawTgaExporter", sizeof(RawTGAExporterData), TGAExporter_Initialize, TGAExporter_Destroy,
                   kExporterProperties, kExporterMethods, kExporterEnums, kConstants, "IRawBitmapWriter");
    // One thread count for the deliverable, reachable from either class.
    CarryBandThreads(&TGAImporterClass);
    CarryBandThreads(&TGAExporterClass);
    // Registered only after both definitions are complete and carry the thread setting.
    RegisterCodecClasses(&TGAImporterClass, &TGAExporterClass);
}
