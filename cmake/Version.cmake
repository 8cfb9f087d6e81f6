# One version for the whole product, from the project's VERSION: the DLLs'
# version resources, the tools' --version and the packages' names.
#   vq_version   the header vqVersion.h (VQ_VERSION_MAJOR ... VQ_VERSION_STRING)
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    set(VQ_VERSION_${part} 0)
  else()
    set(VQ_VERSION_${part} ${PROJECT_VERSION_${part}})
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in ${PROJECT_BINARY_DIR}/version/vqVersion.h @ONLY)
add_library(vq_version INTERFACE)
target_include_directories(vq_version INTERFACE ${PROJECT_BINARY_DIR}/version)
