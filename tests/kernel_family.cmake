# zr_other_kernel_family(PICKED OUT): a kernel family of the linear-algebra
# library (a value of OPENBLAS_CORETYPE) other than PICKED, the one the
# library picks on this machine, that this machine's processor can run.  A
# machine whose library picks AVX2 or AVX-512 kernels gets the plain SSE3
# ones (Prescott); any other gets the AVX2 ones (Haswell) when the processor
# has AVX2, else Prescott, or Core2 when Prescott is its own.
function(zr_other_kernel_family picked out)
  if(picked MATCHES "^(Haswell|Zen|SkylakeX|CooperLake|SapphireRapids)$")
    set(other Prescott)
  else()
    set(flags "")
    if(EXISTS /proc/cpuinfo)
      file(STRINGS /proc/cpuinfo flags REGEX "^flags" LIMIT_COUNT 1)
    endif()
    if(flags MATCHES " avx2( |$)")
      set(other Haswell)
    elseif(picked STREQUAL "Prescott")
      set(other Core2)
    else()
      set(other Prescott)
    endif()
  endif()
  set(${out} ${other} PARENT_SCOPE)
endfunction()
