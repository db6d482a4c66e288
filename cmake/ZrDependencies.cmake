# Locates the Debian packages the system is built on and exposes each as an
# imported target zr::<name>.  scripts/install-deps installs all of them.

function(zr_find_library target)
  cmake_parse_arguments(A "" "HEADER" "NAMES;PATH_SUFFIXES;EXTRA_LIBS" ${ARGN})
  string(TOUPPER ${target} up)
  if(A_HEADER)
    find_path(ZR_${up}_INCLUDE_DIR ${A_HEADER} PATH_SUFFIXES ${A_PATH_SUFFIXES})
    if(NOT ZR_${up}_INCLUDE_DIR)
      message(FATAL_ERROR "${target}: header ${A_HEADER} not found; run scripts/install-deps")
    endif()
  endif()
  find_library(ZR_${up}_LIBRARY NAMES ${A_NAMES})
  if(NOT ZR_${up}_LIBRARY)
    message(FATAL_ERROR "${target}: library ${A_NAMES} not found; run scripts/install-deps")
  endif()
  add_library(zr::${target} UNKNOWN IMPORTED GLOBAL)
  set_target_properties(zr::${target} PROPERTIES IMPORTED_LOCATION "${ZR_${up}_LIBRARY}")
  if(A_HEADER)
    set_target_properties(zr::${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ZR_${up}_INCLUDE_DIR}")
  endif()
  if(A_EXTRA_LIBS)
    set_target_properties(zr::${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${A_EXTRA_LIBS}")
  endif()
endfunction()

find_package(Threads REQUIRED)

# OpenBLAS supplies CBLAS; its own header directory keeps the netlib cblas.h out of the way.
zr_find_library(openblas HEADER cblas.h PATH_SUFFIXES x86_64-linux-gnu/openblas-pthread openblas-pthread openblas
                NAMES openblas)
zr_find_library(lapacke  HEADER lapacke.h NAMES lapacke EXTRA_LIBS zr::openblas)
zr_find_library(fftw3    HEADER fftw3.h   NAMES fftw3)
zr_find_library(arpack   HEADER arpack.h  PATH_SUFFIXES arpack NAMES arpack EXTRA_LIBS zr::openblas)
zr_find_library(amd      HEADER amd.h     PATH_SUFFIXES suitesparse NAMES amd)
zr_find_library(suitesparseconfig HEADER SuiteSparse_config.h PATH_SUFFIXES suitesparse NAMES suitesparseconfig)
zr_find_library(umfpack  HEADER umfpack.h PATH_SUFFIXES suitesparse NAMES umfpack
                EXTRA_LIBS "zr::amd;zr::suitesparseconfig;zr::openblas")
zr_find_library(lbfgsb   NAMES lbfgsb)
# f2c.h defines abs/min/max macros; only C translation units behind our own header include it.
zr_find_library(f2c      HEADER f2c.h     NAMES f2c)

find_package(GTest REQUIRED)

if(ZR_BUILD_GUI)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base adv xrc html xml aui propgrid)
endif()
