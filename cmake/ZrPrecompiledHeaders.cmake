# Precompiled toolkit headers (ZR_PCH, scripts/test turns it on): most of
# the processor time of a window source or a window test program's unity
# file went to parsing the toolkit's, GoogleTest's and the standard
# library's headers, the same text in every one of them.  Only sources that
# include the toolkit themselves read the copy: the headless code neither
# needs it nor should see the toolkit.  The plain build stays the
# reference: a source that forgets an include still compiles here, because
# the copy stands before its first line, but fails in a build without
# ZR_PCH (tests/check_self_contained.py drops the copy from the flags it
# checks the test sources and headers with).
#
# The headless sources (wglib's, the optimiser's, the core library's
# batches, the headless and slow test programs) read a copy of the standard
# library's headers alone: in a solver source three quarters of the lines
# the compiler parsed were the standard library's (<complex>, <cmath>,
# <vector>, <string>, ...), half of its processor time at -O2.  They never
# see the toolkit.
option(ZR_PCH "Precompile the toolkit's headers for the window sources and tests, the standard library's for the headless ones" OFF)

set(ZR_PCH_TOOLKIT_HEADERS
    <wx/wx.h> <wx/xrc/xmlres.h> <wx/dcmemory.h> <wx/image.h> <wx/notebook.h> <wx/toolbar.h>
    <algorithm> <cmath> <complex> <cstdio> <cstdlib> <cstring> <fstream> <functional> <map>
    <memory> <set> <sstream> <string> <vector>)

# The standard library's headers the headless sources read most.
set(ZR_PCH_STD_HEADERS
    <algorithm> <atomic> <cctype> <cerrno> <climits> <cmath> <complex> <cstdarg> <cstddef> <cstdint>
    <cstdio> <cstdlib> <cstring> <deque> <functional> <limits> <memory> <mutex> <new> <string>
    <type_traits> <utility> <vector>)

# A compiler cache serves sources that read a precompiled header only when
# told that the header's macros and time stamps are its to check.
if(ZR_PCH AND ZR_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${ZR_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

# Whether a source (or, for a unity batch, any source it includes) includes
# a toolkit header itself.
function(zr_includes_toolkit out src)
  set(${out} OFF PARENT_SCOPE)
  if(NOT EXISTS ${src})
    return()
  endif()
  file(STRINGS ${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${lines})
    if(line MATCHES "<wx/")
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"(/[^\"]+\\.(cpp|c))\"")
      zr_includes_toolkit(member ${CMAKE_MATCH_1})
      if(member)
        set(${out} ON PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

# The toolkit's headers precompiled for those of a target's C++ sources that
# include the toolkit (the others compile as before); extra headers (e.g.
# <gtest/gtest.h>) go in the same copy.  With REUSE_FROM another target,
# the target reads that target's copy: their compile flags must agree.
function(zr_precompile_toolkit target)
  if(NOT ZR_PCH)
    return()
  endif()
  cmake_parse_arguments(PCH "ALL" "REUSE_FROM" "EXTRA" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  set(any ${PCH_ALL})
  foreach(src ${sources})
    if(PCH_ALL)
      break()
    endif()
    get_source_file_property(header_only ${src} HEADER_FILE_ONLY)
    if(header_only OR NOT src MATCHES "\\.(cpp|cxx)$")
      continue()
    endif()
    get_filename_component(path ${src} ABSOLUTE)
    zr_includes_toolkit(toolkit ${path})
    if(toolkit)
      set(any ON)
    else()
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  if(NOT any)
    return()
  endif()
  if(PCH_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${PCH_REUSE_FROM})
  else()
    target_precompile_headers(${target} PRIVATE ${ZR_PCH_TOOLKIT_HEADERS} ${PCH_EXTRA})
  endif()
endfunction()

# An object library that holds nothing but one precompiled copy of the
# toolkit's headers (and EXTRA ones), for several programs to read with
# REUSE_FROM: it is compiled as they are (position-independent executable
# code, LINK's usage requirements, OPTIONS), and a program's own macros come
# after the copy.  Made only when ZR_PCH is on in a window build.  With
# HEADLESS the copy holds the standard library's headers (and EXTRA ones)
# instead of the toolkit's, for headless programs, and is made in a
# headless build too.
function(zr_shared_pch target)
  cmake_parse_arguments(SHARED "HEADLESS" "" "LINK;OPTIONS;EXTRA" ${ARGN})
  if(NOT ZR_PCH OR (NOT SHARED_HEADLESS AND NOT ZR_BUILD_GUI))
    return()
  endif()
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  file(WRITE ${src}.new "/* generated: holds the precompiled headers ${target} shares */\n")
  configure_file(${src}.new ${src} COPYONLY)
  add_library(${target} OBJECT ${src})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_link_libraries(${target} PRIVATE ${SHARED_LINK})
  target_compile_options(${target} PRIVATE -fPIE ${SHARED_OPTIONS})
  if(SHARED_HEADLESS)
    target_precompile_headers(${target} PRIVATE ${ZR_PCH_STD_HEADERS} ${SHARED_EXTRA})
  elseif(SHARED_EXTRA)
    zr_precompile_toolkit(${target} ALL EXTRA ${SHARED_EXTRA})
  else()
    zr_precompile_toolkit(${target} ALL)
  endif()
endfunction()

# The standard library's headers precompiled for those of a library's C++
# sources that do not include the toolkit (call it after
# zr_precompile_toolkit, which gives the others theirs).  A target has one
# set of precompiled headers: this copy is an object library of its own,
# ${target}_std_pch, compiled with the library's own flags, usage
# requirements and code model, and each headless source reads it with
# -include.  The objects and their order in the library stay as they are.
function(zr_precompile_std target)
  if(NOT ZR_PCH)
    return()
  endif()
  set(pch ${target}_std_pch)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${pch}.cpp)
  file(WRITE ${src}.new "/* generated: holds the precompiled headers of ${target}'s headless sources */\n")
  configure_file(${src}.new ${src} COPYONLY)
  add_library(${pch} OBJECT ${src})
  foreach(prop POSITION_INDEPENDENT_CODE C_VISIBILITY_PRESET CXX_VISIBILITY_PRESET)
    get_target_property(value ${target} ${prop})
    if(NOT value STREQUAL "value-NOTFOUND")
      set_target_properties(${pch} PROPERTIES ${prop} ${value})
    endif()
  endforeach()
  target_compile_options(${pch} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
  target_compile_definitions(${pch} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  target_include_directories(${pch} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_precompile_headers(${pch} PRIVATE ${ZR_PCH_STD_HEADERS})
  set(header ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${pch}.dir/cmake_pch.hxx)
  get_target_property(sources ${target} SOURCES)
  set(any OFF)
  foreach(src ${sources})
    get_source_file_property(header_only ${src} HEADER_FILE_ONLY)
    get_source_file_property(generated ${src} GENERATED)
    if(header_only OR generated OR NOT src MATCHES "\\.(cpp|cxx)$")
      continue()
    endif()
    get_filename_component(path ${src} ABSOLUTE)
    zr_includes_toolkit(toolkit ${path})
    if(toolkit)
      continue()
    endif()
    set_property(SOURCE ${src} TARGET_DIRECTORY ${target} APPEND PROPERTY
                 COMPILE_OPTIONS -Winvalid-pch -include ${header})
    set_property(SOURCE ${src} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${header}.gch)
    set(any ON)
  endforeach()
  if(any)
    add_dependencies(${target} ${pch})
  endif()
endfunction()
