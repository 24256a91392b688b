# add_deliverable(NAME SOURCES...): a plugin shared library that carries the
# binding layer, exports only REALPluginMain and the binding wrappers, and
# binds its own symbols locally so deliverables never resolve into each other.
set(RAWBITMAP_GLUE_SOURCES ${CMAKE_SOURCE_DIR}/glue/plugin_glue.cpp)

# Zig's C++ runtime for Windows marks its unwinder for export, so every DLL
# linked with it would export the unwinder's routines beside REALPluginMain.
# Deliverables built with Zig for Windows link a copy of the same unwinder
# built from Zig's sources with its symbols hidden; the linker then takes
# nothing from Zig's own.
if(WIN32 AND ZIG)
  enable_language(C ASM)
  get_filename_component(_zig_home "${ZIG}" DIRECTORY)
  set(_unwind "${_zig_home}/lib/libunwind")
  add_library(rawbitmap_unwind OBJECT
    ${_unwind}/src/libunwind.cpp ${_unwind}/src/Unwind-seh.cpp ${_unwind}/src/Unwind-EHABI.cpp
    ${_unwind}/src/UnwindLevel1.c ${_unwind}/src/UnwindLevel1-gcc-ext.c ${_unwind}/src/Unwind-sjlj.c
    ${_unwind}/src/gcc_personality_v0.c
    ${_unwind}/src/UnwindRegistersRestore.S ${_unwind}/src/UnwindRegistersSave.S)
  target_include_directories(rawbitmap_unwind PRIVATE ${_unwind}/include)
  target_compile_definitions(rawbitmap_unwind PRIVATE _LIBUNWIND_HIDE_SYMBOLS _LIBUNWIND_IS_NATIVE_ONLY)
  # Not this project's code: its warnings are Zig's to mend.
  target_compile_options(rawbitmap_unwind PRIVATE -w $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
endif()

# The clang option that makes a file's global operator new and delete hidden
# (its spelling changed in clang 18).
if(APPLE)
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-fvisibility-global-new-delete=force-hidden RAWBITMAP_HAS_FORCE_HIDDEN_NEW_DELETE)
  if(RAWBITMAP_HAS_FORCE_HIDDEN_NEW_DELETE)
    set(RAWBITMAP_HIDDEN_NEW_DELETE -fvisibility-global-new-delete=force-hidden)
  else()
    set(RAWBITMAP_HIDDEN_NEW_DELETE -fvisibility-global-new-delete-hidden)
  endif()
endif()

function(add_deliverable name)
  # On macOS a plug-in is a dynamic library (libNAME.dylib); elsewhere a
  # module the host opens at run time.
  if(APPLE)
    add_library(${name} SHARED ${ARGN} ${RAWBITMAP_GLUE_SOURCES})
  else()
    add_library(${name} MODULE ${ARGN} ${RAWBITMAP_GLUE_SOURCES})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    PREFIX "lib"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${RAWBITMAP_PLUGIN_DIR})
  if(WIN32)
    # A DLL a user's machine can load as it is: the C++ runtime, libgcc and
    # winpthreads linked in, so it needs only system DLLs; it exports
    # REALPluginMain alone (the only symbol marked for export).
    set_target_properties(${name} PROPERTIES PREFIX "")
    if(TARGET rawbitmap_unwind)
      target_link_libraries(${name} PRIVATE rawbitmap_unwind)
    else()
      target_link_options(${name} PRIVATE -static -Wl,--no-undefined)
    endif()
  elseif(APPLE)
    # A Mach-O image binds its own symbols to itself (two-level namespace)
    # and refuses undefined symbols at link time by default; Zig links
    # libc++ in, so only the system's libraries remain to be found. The
    # allocation functions are the deliverable's own, so that libc++'s are
    # not exported.
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/glue/private_allocation.cpp)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/glue/private_allocation.cpp
      PROPERTIES COMPILE_OPTIONS ${RAWBITMAP_HIDDEN_NEW_DELETE})
  else()
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
    # Sanitizer runtimes live in the executable that loads the deliverable.
    if(SANITIZE STREQUAL "")
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
  target_link_libraries(${name} PRIVATE Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY RAWBITMAP_DELIVERABLES ${name})
endfunction()

find_package(Threads REQUIRED)
