# Windows on ARM64 DLLs, cross-built with Zig (MinGW ABI: Zig's MinGW-w64
# headers and import libraries, LLVM's libc++ linked in).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(RAWBITMAP_ZIG_TARGET aarch64-windows-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
