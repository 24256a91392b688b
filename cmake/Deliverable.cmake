# add_deliverable(NAME SOURCES...): a plugin shared library that carries the
# binding layer, exports only REALPluginMain and the binding wrappers, and
# binds its own symbols locally so deliverables never resolve into each other.
set(RAWBITMAP_GLUE_SOURCES ${CMAKE_SOURCE_DIR}/glue/plugin_glue.cpp)

function(add_deliverable name)
  add_library(${name} MODULE ${ARGN} ${RAWBITMAP_GLUE_SOURCES})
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
    target_link_options(${name} PRIVATE -static -Wl,--no-undefined)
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
