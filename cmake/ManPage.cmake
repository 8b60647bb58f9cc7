# dawndusk_man_page(SOURCE) installs the man page SOURCE (say
# tools/make/dawndusk-make.1) compressed, as man pages are installed on
# Debian: gzip -n keeps the build's time and the file's name out of the
# archive, so that the same source gives the same bytes.
find_program(DAWNDUSK_GZIP gzip REQUIRED)

function(dawndusk_man_page source)
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(name ${source} NAME)
  string(REGEX MATCH "[1-9]$" section ${name})
  if(NOT section)
    message(FATAL_ERROR "dawndusk_man_page: ${name} has no section number")
  endif()
  set(copy ${CMAKE_BINARY_DIR}/man/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${DAWNDUSK_GZIP} -9nf ${copy}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(man_${name} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
