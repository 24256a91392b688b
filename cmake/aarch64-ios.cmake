# iOS on arm64, for a machine with Xcode and its iOS SDK (CMake finds the
# SDK and Apple's clang through xcrun):
#   cmake -S . -B build/ios-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-ios.cmake
# The deliverables build as dynamic libraries for the device; the tests,
# the test host and the tools are Linux-only and are left out, as for every
# system other than Linux.
set(CMAKE_SYSTEM_NAME iOS)
set(CMAKE_OSX_ARCHITECTURES arm64)
set(CMAKE_OSX_SYSROOT iphoneos)
set(CMAKE_OSX_DEPLOYMENT_TARGET 14.0)
