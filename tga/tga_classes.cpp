// The host classes RawTgaImporter and RawTgaExporter: entry points that never
// raise, over files, Strings and user streams; their properties,
// declarations and registration.
#include <cstddef>
#include <iterator>

#include "codecsupport/interface_calls.h"
#include "codecsupport/rawbitmap_client.h"
#include "codecsupport/replacement_file.h"
#include "tga/tga_codec.h"

namespace {

constexpr uint32_t kSafe = REALconsoleSafe;

REALclassDefinition TGAImporterClass{};
REALclassDefinition TGAExporterClass{};

RawTGAImporterData* ImporterRecord(REALobject self) {
    return static_cast<RawTGAImporterData*>(REALGetClassData(self, &TGAImporterClass));
}
RawTGAExporterData* ExporterRecord(REALobject self) {
    return static_cast<RawTGAExporterData*>(REALGetClassData(self, &TGAExporterClass));
}

void Clear(RawTGACodecData* record) { *record = RawTGACodecData{}; }
void Release(RawTGACodecData* record) { StoreProgressHandler(&record->ProgressHandler, nullptr); }

void TGAImporter_Initialize(REALobject self) { Clear(ImporterRecord(self)); }
void TGAImporter_Destroy(REALobject self) { Release(ImporterRecord(self)); }
void TGAExporter_Initialize(REALobject self) { Clear(ExporterRecord(self)); }
void TGAExporter_Destroy(REALobject self) { Release(ExporterRecord(self)); }

REALobject Refuse(RawTGACodecData* state, RBInteger code) {
    state->LastError = code;
    return nullptr;
}

// ---- importer --------------------------------------------------------------------------

REALobject TGAImporter_OpenFromFile(REALobject self, REALobject f) {
    RawTGAImporterData* state = ImporterRecord(self);
    state->LastError = kNoError;
    if (f == nullptr) return Refuse(state, kInvalidParameter);
    std::FILE* file = FolderItem_Open(f, false);
    if (file == nullptr) return Refuse(state, kCouldNotOpenFile);
    FileSource source(file);
    REALobject bitmap = TGAImporter_DecompressTGAImage(source, state);
    std::fclose(file);
    return bitmap;
}

REALobject TGAImporter_OpenFromString(REALobject self, REALstring data) {
    RawTGAImporterData* state = ImporterRecord(self);
    state->LastError = kNoError;
    size_t length = 0;
    const char* bytes = data != nullptr ? REALGetStringContents(data, &length) : nullptr;
    if (bytes == nullptr || length == 0) return Refuse(state, kInvalidParameter);
    REALLockString(data);
    MemorySource source(reinterpret_cast<const uint8_t*>(bytes), length);
    REALobject bitmap = TGAImporter_DecompressTGAImage(source, state);
    REALUnlockString(data);
    return bitmap;
}

REALobject TGAImporter_OpenFromStream(REALobject self, REALobject stream) {
    RawTGAImporterData* state = ImporterRecord(self);
    state->LastError = kNoError;
    if (stream == nullptr) return Refuse(state, kInvalidParameter);
    REALLockObject(stream);
    StreamSource source(stream);
    REALobject bitmap = source.Usable() ? TGAImporter_DecompressTGAImage(source, state) : Refuse(state, kInvalidParameter);
    REALUnlockObject(stream);
    return bitmap;
}

RBInteger TGAImporter_GetLastErrorCode(REALobject self) { return ImporterRecord(self)->LastError; }
RBInteger TGAImporter_LastError(REALobject self, intptr_t) { return ImporterRecord(self)->LastError; }
REALobject TGAImporter_ProgressHandler(REALobject self, intptr_t) {
    REALobject handler = ImporterRecord(self)->ProgressHandler;
    if (handler != nullptr) REALLockObject(handler);
    return handler;
}
void TGAImporter_SetProgressHandler(REALobject self, intptr_t, REALobject handler) {
    StoreProgressHandler(&ImporterRecord(self)->ProgressHandler, handler);
}

// ---- exporter --------------------------------------------------------------------------

// Checks the image before any destination is touched; true when there is something to write.
bool Checked(REALobject image, RawTGAExporterData* state) {
    if (image == nullptr) {
        state->LastError = kInvalidParameter;
        return false;
    }
    return TGAExporter_Check(image, state) == TGAExportCheck::kWrite;
}

void TGAExporter_SaveToFile(REALobject self, REALobject image, REALobject f) {
    RawTGAExporterData* state = ExporterRecord(self);
    state->LastError = kNoError;
    if (f == nullptr) {
        state->LastError = kInvalidParameter;
        return;
    }
    if (!Checked(image, state)) return;
    // The existing file is replaced only by a complete new one.
    ReplacementFile destination;
    std::FILE* file = destination.Open(f);
    if (file == nullptr) {
        state->LastError = kCouldNotCreateFile;
        return;
    }
    FileSink sink(file);
    if (!TGAExporter_CompressTGAImage(image, sink, state)) return;  // the temporary file goes with `destination`
    if (!destination.Commit()) state->LastError = kCouldNotWrite;
}

REALstring TGAExporter_SaveToString(REALobject self, REALobject image) {
    RawTGAExporterData* state = ExporterRecord(self);
    state->LastError = kNoError;
    if (!Checked(image, state)) return nullptr;
    const RawBitmapData* b = GetRawBitmapData(image);
    // Room for the raw image; run-length output rarely needs more, and the buffer grows when it does.
    MemorySink sink(18 + size_t(b->Width) * size_t(b->Height) * (b->HasAlphaChannel ? 4 : 3), size_t{1} << 20);
    if (!sink.Allocated()) {
        state->LastError = kOutOfMemory;
        return nullptr;
    }
    if (!TGAExporter_CompressTGAImage(image, sink, state)) return nullptr;
    return REALBuildStringWithEncoding(sink.Data(), sink.Size(), kBinaryStringEncoding);
}

void TGAExporter_SaveToStream(REALobject self, REALobject image, REALobject stream) {
    RawTGAExporterData* state = ExporterRecord(self);
    state->LastError = kNoError;
    if (stream == nullptr) {
        state->LastError = kInvalidParameter;
        return;
    }
    if (!Checked(image, state)) return;
    StreamSink sink(stream);
    if (!sink.Usable()) {
        state->LastError = kInvalidParameter;
        return;
    }
    TGAExporter_CompressTGAImage(image, sink, state);
}

RBInteger TGAExporter_GetLastErrorCode(REALobject self) { return ExporterRecord(self)->LastError; }
RBInteger TGAExporter_LastError(REALobject self, intptr_t) { return ExporterRecord(self)->LastError; }
REALobject TGAExporter_ProgressHandler(REALobject self, intptr_t) {
    REALobject handler = ExporterRecord(self)->ProgressHandler;
    if (handler != nullptr) REALLockObject(handler);
    return handler;
}
void TGAExporter_SetProgressHandler(REALobject self, intptr_t, REALobject handler) {
    StoreProgressHandler(&ExporterRecord(self)->ProgressHandler, handler);
}

// ---- declarations ---------------------------------------------------------------------------

const REALproperty kImporterProperties[] = {
    {"LastError", "RawTgaImporter.ErrorValues", kSafe, AsProc(TGAImporter_LastError), nullptr, 0},
    {"RLECompressed", "Boolean", kSafe, REALstandardGetter, nullptr, offsetof(RawTGAImporterData, RLECompressed)},
    {"ProgressHandler", "IProgressHandlerV2", kSafe, AsProc(TGAImporter_ProgressHandler),
     AsProc(TGAImporter_SetProgressHandler), 0},
};

const REALproperty kExporterProperties[] = {
    {"LastError", "RawTgaExporter.ErrorValues", kSafe, AsProc(TGAExporter_LastError), nullptr, 0},
    {"RLECompressed", "Boolean", kSafe, REALstandardGetter, REALstandardSetter,
     offsetof(RawTGAExporterData, RLECompressed)},
    {"ProgressHandler", "IProgressHandlerV2", kSafe, AsProc(TGAExporter_ProgressHandler),
     AsProc(TGAExporter_SetProgressHandler), 0},
};

const REALmethodDefinition kImporterMethods[] = {
    {AsProc(TGAImporter_OpenFromFile), nullptr, "OpenFromFile(f as FolderItem) as RawBitmap", kSafe},
    {AsProc(TGAImporter_OpenFromString), nullptr, "OpenFromString(data as String) as RawBitmap", kSafe},
    {AsProc(TGAImporter_OpenFromStream), nullptr, "OpenFromStream(stream as IBinaryStreamReader) as RawBitmap", kSafe},
    {AsProc(TGAImporter_GetLastErrorCode), nullptr, "GetLastErrorCode() as Integer", kSafe},
};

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
const char* const kExporterErrors[] = {"NO_ERROR = 0",          "CANCELED = -1",       "INVALID_PARAMETER = -2",
                                       "COULD_NOT_CREATE_FILE = -10", "INVALID_COLOR_SPACE = -20",
                                       "INVALID_DEPTH = -21",  "OUT_OF_MEMORY_ERROR = -23", "COULD_NOT_WRITE = -30"};

const REALenumDefinition kImporterEnums[] = {
    {"ErrorValues", "Integer", kSafe, kImporterErrors, std::size(kImporterErrors)},
};
const REALenumDefinition kExporterEnums[] = {
    {"ErrorValues", "Integer", kSafe, kExporterErrors, std::size(kExporterErrors)},
};
const REALconstantDefinition kConstants[] = {{"Version = 10.5", kSafe}};

}  // namespace

void PluginEntry() {
    if (!HostAcceptsCodecs()) return;
    TGAImporterClass = REALclassDefinition{
        .version = kREALPluginInterfaceVersion,
        .name = "RawTgaImporter",
        .dataSize = sizeof(RawTGAImporterData),
        .initializer = TGAImporter_Initialize,
        .destructor = TGAImporter_Destroy,
        .properties = kImporterProperties,
        .propertyCount = std::size(kImporterProperties),
        .methods = kImporterMethods,
        .methodCount = std::size(kImporterMethods),
        .enums = kImporterEnums,
        .enumCount = std::size(kImporterEnums),
        .constants = kConstants,
        .constantCount = std::size(kConstants),
        .interfaces = "IRawBitmapReader",
    };
    TGAExporterClass = REALclassDefinition{
        .version = kREALPluginInterfaceVersion,
        .name = "RawTgaExporter",
        .dataSize = sizeof(RawTGAExporterData),
        .initializer = TGAExporter_Initialize,
        .destructor = TGAExporter_Destroy,
        .properties = kExporterProperties,
        .propertyCount = std::size(kExporterProperties),
        .methods = kExporterMethods,
        .methodCount = std::size(kExporterMethods),
        .enums = kExporterEnums,
        .enumCount = std::size(kExporterEnums),
        .constants = kConstants,
        .constantCount = std::size(kConstants),
        .interfaces = "IRawBitmapWriter",
    };
    RegisterCodecClasses(&TGAImporterClass, &TGAExporterClass);
}
