# Installs libdozororaviv for C and C++ users: the shared library with its
# soname links, the static library, the header, dozororaviv.pc for
# pkg-config and the doZororaviv CMake package. Included from capi/.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS dozororaviv
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT capi NAMELINK_COMPONENT capi)
install(FILES ${DZR_STATIC_ARCHIVE_PATH} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT capi)
install(FILES ${PROJECT_SOURCE_DIR}/capi/include/dozororaviv.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT capi)

# Relocatable: the prefix is found from where the file lies.
file(RELATIVE_PATH DZR_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/capi/dozororaviv.pc.in
               ${PROJECT_BINARY_DIR}/capi/dozororaviv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/capi/dozororaviv.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT capi)

set(dzr_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/doZororaviv)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/capi/doZororavivConfig.cmake.in
  ${PROJECT_BINARY_DIR}/capi/doZororavivConfig.cmake
  INSTALL_DESTINATION ${dzr_config_dir}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/capi/doZororavivConfigVersion.cmake
  VERSION ${DZR_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/capi/doZororavivConfig.cmake
              ${PROJECT_BINARY_DIR}/capi/doZororavivConfigVersion.cmake
        DESTINATION ${dzr_config_dir} COMPONENT capi)
