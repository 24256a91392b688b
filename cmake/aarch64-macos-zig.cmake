# macOS on arm64 (Apple silicon) plug-ins, cross-built with Zig, which
# carries the macOS libc headers and links libc++ in.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(RAWBITMAP_ZIG_TARGET aarch64-macos.11.0)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
