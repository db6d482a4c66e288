# Fails when a source file shows a message box of the toolkit's other than
# through zrMessageBox (src/zrcore/app/zrguihooks.cpp), the one place that
# gives every box the program's title and opens it over the window in use.
file(GLOB_RECURSE files ${ROOT}/*.h ${ROOT}/*.cpp)
set(bad "")
foreach(f ${files})
  if(f MATCHES "/zrcore/app/zrguihooks\\.cpp$")
    continue()
  endif()
  # A call of the toolkit's box, or a message dialog made.
  file(STRINGS ${f} hits REGEX
       "(^|[^A-Za-z_])(wxMessageBox[ \t]*\\(|(wxMessageDialog|wxRichMessageDialog|wxGenericMessageDialog)([ \t]+[A-Za-z_]|[ \t]*\\())")
  if(hits)
    list(APPEND bad "${f}: ${hits}")
  endif()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "message boxes shown past zrMessageBox:\n${text}")
endif()
message(STATUS "every message box goes through zrMessageBox")
