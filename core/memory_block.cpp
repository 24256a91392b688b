/*
 * Creates host MemoryBlock objects and reaches their bytes and size through the plugin API. The
 * class reference and method pointers are looked up on first use and cached in globals that
 * InitializePixelcoreHost resets, so the lookups repeat after each initialisation. The constructor
 * runs inside the host's exception handler through a small trampoline. If it raises, the exception
 * is raised again after both objects are released.
 */
#include "core/memory_block.h"

#include "core/pixelcore_host.h"
#include "glue/plugin_glue.h"

namespace {

// Carries the constructor and its arguments through the handler's single data pointer.
struct ConstructorCall {
    REALproc constructor;
    REALobject block;
    RBInteger bytes;
};

void RunMemoryBlockConstructor(void* data) {
    auto* call = static_cast<ConstructorCall*>(data);
    reinterpret_cast<void (*)(REALobject, RBInteger)>(call->constructor)(call->block, call->bytes);
}

}  // namespace

REALobject CreateMemoryBlock(RBInteger bytes) {
    if (MemoryBlockRef == nullptr) MemoryBlockRef = REALGetClassRef("MemoryBlock");
    REALobject block = REALnewInstanceWithClass(MemoryBlockRef);
    if (block == nullptr) return nullptr;
    if (EMemoryBlockConstructor == nullptr)
        EMemoryBlockConstructor = REALLoadObjectMethod(block, "Constructor(bytes as Integer)");
    if (EMemoryBlockConstructor == nullptr) {
        REALUnlockObject(block);
        return nullptr;
    }
    ConstructorCall call{EMemoryBlockConstructor, block, bytes};
    if (REALobject exception = REALCallFunctionWithExceptionHandler(RunMemoryBlockConstructor, &call)) {
        REALRaiseException(exception);
        REALUnlockObject(exception);
        REALUnlockObject(block);
        return nullptr;
    }
    return block;
}

uint8_t* MemoryBlockBytes(REALobject block) {
    if (EMemoryBlock_OperatorConvert == nullptr)
        EMemoryBlock_OperatorConvert = REALLoadObjectMethod(block, "Operator_Convert() As Ptr");
    if (EMemoryBlock_OperatorConvert == nullptr) return nullptr;
    return static_cast<uint8_t*>(reinterpret_cast<void* (*)(REALobject)>(EMemoryBlock_OperatorConvert)(block));
}

RBInteger MemoryBlockSize(REALobject block) {
    RBInteger size = 0;
    // The value is returned only when the property read succeeds; otherwise the result is -1.
    return REALGetPropValueInteger(block, "Size", &size) ? size : -1;
}
