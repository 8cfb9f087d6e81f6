# widl rules for our IDL files. Wine's installed IDL files are used in place.
find_path(VQ_WINE_IDL_DIR oaidl.idl
  PATHS /usr/include/wine/wine/windows /usr/include/wine/windows
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "Folder holding Wine's oaidl.idl (libwine-dev)")
if(NOT VQ_WINE_IDL_DIR)
  message(FATAL_ERROR "Wine's IDL files not found; install libwine-dev")
endif()
find_program(VQ_WIDL_EXECUTABLE NAMES ${VQ_WIDL} widl REQUIRED)

# widl names its input file in the first line of what it writes: it runs in
# the IDL's folder on the bare file name, so that no build machine's path
# reaches the files we ship.

# vq_widl_header(IDL OUT_DIR BASENAME): the C++ header BASENAME.h and the GUID
# definitions BASENAME_i.c in OUT_DIR.
function(vq_widl_header idl out_dir base)
  get_filename_component(idl_dir ${idl} DIRECTORY)
  get_filename_component(idl_name ${idl} NAME)
  add_custom_command(
    OUTPUT ${out_dir}/${base}.h ${out_dir}/${base}_i.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${VQ_WIDL_EXECUTABLE} -I${VQ_WINE_IDL_DIR} -h -o ${out_dir}/${base}.h ${idl_name}
    COMMAND ${VQ_WIDL_EXECUTABLE} -I${VQ_WINE_IDL_DIR} -u -o ${out_dir}/${base}_i.c ${idl_name}
    WORKING_DIRECTORY ${idl_dir}
    DEPENDS ${idl}
    COMMENT "widl ${idl_name}"
    VERBATIM)
endfunction()

# vq_widl_typelib(IDL OUTPUT [DEFINES...]): the type library as widl builds it,
# for the target system of this build's architecture, with the preprocessor
# symbols given.
function(vq_widl_typelib idl output)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(arch --win64)
    set(stdole_dir /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
  else()
    set(arch --win32)
    set(stdole_dir /usr/lib/i386-linux-gnu/wine/i386-windows)
  endif()
  set(defines)
  foreach(symbol IN LISTS ARGN)
    list(APPEND defines -D${symbol})
  endforeach()
  get_filename_component(idl_dir ${idl} DIRECTORY)
  get_filename_component(idl_name ${idl} NAME)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${VQ_WIDL_EXECUTABLE} -I${VQ_WINE_IDL_DIR} -L${stdole_dir} ${defines} ${arch} -t -o ${output} ${idl_name}
    WORKING_DIRECTORY ${idl_dir}
    DEPENDS ${idl}
    COMMENT "widl type library ${idl_name}"
    VERBATIM)
endfunction()
