# vq_split_debug_info(TARGET): what users get carries no debug information.
# After each link the DWARF sections (the statically linked runtimes bring
# them) and the symbol table move into TARGET's file name plus ".debug"
# beside it; the binary is stripped and keeps a .gnu_debuglink to that file,
# so a debugger still finds them.
function(vq_split_debug_info target)
  if(NOT VQ_OBJCOPY)
    message(FATAL_ERROR "VQ_OBJCOPY is not set: the toolchain file names the cross objcopy")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${VQ_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${VQ_OBJCOPY} --strip-all
      --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Debug information of ${target} into $<TARGET_FILE_NAME:${target}>.debug"
    VERBATIM)
endfunction()
