# Numeric rules: no contraction into FMA, no fast-math, SSE2 arithmetic on x86
# (x87 extended precision would change output bits).
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

if(WIN32)
  # GCC does not keep the Windows stack aligned for 32- and 64-byte vectors:
  # make the assembler encode aligned vector moves as unaligned ones.
  add_compile_options(-Wa,-muse-unaligned-vector-move)
  # Link the C and C++ runtimes statically so executables need only system DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# Per-file instruction-set options for the run-time-dispatched SIMD kernels.
set(VQ_AVX2_FLAGS -mavx2)
set(VQ_AVX512_FLAGS -mavx512f)
# Only where a kernel uses fused multiply-adds explicitly; -ffp-contract=off
# keeps the compiler from forming any of its own.
set(VQ_FMA_FLAGS -mfma)

if(CMAKE_BUILD_TYPE STREQUAL "Asan")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(CMAKE_BUILD_TYPE STREQUAL "Tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# libFuzzer builds (clang): everything instrumented for coverage and checked by
# the sanitizers; only the fuzz targets link the fuzzer's main.
if(CMAKE_BUILD_TYPE STREQUAL "Fuzz")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# vq_untraced_kernels(FILE...): the calling folder's vector kernels, left out
# of the fuzz builds' comparison tracing, which in their inner loops costs most
# of the fuzzers' time and guides nothing: their branches depend on lengths only.
function(vq_untraced_kernels)
  if(CMAKE_BUILD_TYPE STREQUAL "Fuzz")
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
  endif()
endfunction()
