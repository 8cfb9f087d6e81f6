# What a Windows user downloads, per architecture: `cmake --install` lays it
# out, `cpack` (ZIP) packs it as doZororaviv-VERSION-win64.zip (-win32), the
# version being the project's.
#   bin/doZororaviv.dll         the server (register with regsvr32)
#   bin/doZororaviv.tlb         its type library, also inside the DLL
#   bin/doZororavivReader.dll   the script reader (registered separately)
#   bin/doZororavivReader.tlb   its type library, also inside the DLL
#   bin/vqhost.exe              converts WAVE files through the registered server
#   include/doZororaviv.h, include/doZororaviv_i.c   interfaces and GUIDs for C++ callers
#   include/doZororaviv.idl, include/doZororavivReader.idl   the interface definitions
#   README.md
# The binaries are stripped; their debug information stays in the build tree
# (FILE.debug beside each, see cmake/DebugInfo.cmake).
if(NOT WIN32 OR NOT TARGET doZororaviv)
  return()
endif()

install(FILES $<TARGET_FILE:doZororaviv> ${VQ_SERVER_TLB} DESTINATION bin COMPONENT server)
if(TARGET vq_script_reader)
  install(FILES $<TARGET_FILE:vq_script_reader> ${VQ_READER_TLB} DESTINATION bin COMPONENT server)
  install(FILES ${VQ_READER_IDL_FILE} DESTINATION include COMPONENT server)
endif()
install(FILES ${VQ_IDL_OUT}/doZororaviv.h
              ${VQ_IDL_OUT}/doZororaviv_i.c
              ${VQ_IDL_FILE}
        DESTINATION include COMPONENT server)
if(TARGET vqhost)
  install(TARGETS vqhost RUNTIME DESTINATION bin COMPONENT server)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT server)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(vq_package_arch win64)
else()
  set(vq_package_arch win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME doZororaviv)
set(CPACK_PACKAGE_VENDOR doZororaviv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME doZororaviv-${PROJECT_VERSION}-${vq_package_arch})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_ALL server)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
