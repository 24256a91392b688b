// Pixel storage through the host's MemoryBlock class.
#ifndef CORE_MEMORY_BLOCK_H
#define CORE_MEMORY_BLOCK_H

#include "glue/plugin_api.h"

// A new block of `bytes` bytes owned by the caller, or null. When the block's
// constructor raised, the exception is raised again for the caller's caller.
REALobject CreateMemoryBlock(RBInteger bytes);

// The address of the block's bytes, or null.
uint8_t* MemoryBlockBytes(REALobject block);

// The block's size in bytes, or -1 when the host cannot tell.
RBInteger MemoryBlockSize(REALobject block);

#endif
