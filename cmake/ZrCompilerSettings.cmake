# Warnings and sanitizer configurations shared by every target.
add_compile_options(-Wall -Wextra -Wshadow -Wsuggest-override -Woverloaded-virtual
                    -Wimplicit-fallthrough -Werror=return-type -Werror=vla)
option(ZR_WERROR "Treat every warning as an error (the test command and CI set it)" OFF)
if(ZR_WERROR)
  add_compile_options(-Werror)
endif()

if(ZR_SANITIZE AND ZR_TSAN)
  message(FATAL_ERROR "ZR_SANITIZE and ZR_TSAN cannot be combined")
endif()

if(ZR_SANITIZE)
  # The virtual-call type check (vptr) is left out: it made the sanitizer
  # build a quarter slower to compile, and the address checks catch the
  # freed or overwritten objects it would find.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ZR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Rebuilds after a pull should only touch what changed; ccache helps when present.
find_program(ZR_CCACHE ccache)
if(ZR_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${ZR_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZR_CCACHE})
endif()

# The default BFD linker took about twice as long as lld (or gold) for each
# of the test programs, which link the static wglib: prefer lld, then gold.
include(CheckLinkerFlag)
foreach(zr_ld lld gold)
  check_linker_flag(CXX "-fuse-ld=${zr_ld}" ZR_LINKER_${zr_ld})
  if(ZR_LINKER_${zr_ld})
    add_link_options(-fuse-ld=${zr_ld})
    break()
  endif()
endforeach()
