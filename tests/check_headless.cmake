# Fails when a file of a headless subsystem includes a wxWidgets header.
set(dirs zrcore/platform zrcore/base zrcore/linalg zrcore/object zrcore/materials zrcore/numerics zrcore/project
         tessolan/waveguides tessolan/engines tessolan/slab tessolan/fmm tessolan/eim tessolan/fdm tessolan/fibre
         tessolan/propagation tessolan/devices ostrakine)
set(bad "")
foreach(d ${dirs})
  file(GLOB_RECURSE files ${ROOT}/${d}/*.h ${ROOT}/${d}/*.cpp ${ROOT}/${d}/*.c)
  foreach(f ${files})
    # windows/ subfolders of headless subsystems hold their GUI windows.
    if(f MATCHES "/windows/")
      continue()
    endif()
    file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]wx/")
    if(hits)
      list(APPEND bad ${f})
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "toolkit headers in headless code:\n${bad}")
endif()
message(STATUS "headless subsystems include no toolkit header")
