# dawndusk_man_page(SOURCE) installs the man page SOURCE (say
# tools/make/dawndusk-make.1) compressed, as man pages are installed on
# Debian: gzip -n keeps the build's time and the file's name out of the
# archive, so that the same source gives the same bytes. The fields it
# fills are set here, once.
find_program(DAWNDUSK_GZIP gzip REQUIRED)
set(DAWNDUSK_VERSION ${PROJECT_VERSION})
set(DAWNDUSK_COLLECTION_PATH ${CMAKE_INSTALL_FULL_DATADIR}/dawndusk/collection)
set(DAWNDUSK_EXAMPLES_PATH ${CMAKE_INSTALL_FULL_DATADIR}/dawndusk/examples)
set(DAWNDUSK_DOC_PATH ${CMAKE_INSTALL_FULL_DATADIR}/doc/dawndusk)

function(dawndusk_man_page source)
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(name ${source} NAME)
  string(REGEX MATCH "[1-9]$" section ${name})
  if(NOT section)
    message(FATAL_ERROR "dawndusk_man_page: ${name} has no section number")
  endif()
  # The page takes the version and the installed paths of this build from
  # its @NAME@ fields.
  set(copy ${CMAKE_BINARY_DIR}/man/${name})
  configure_file(${source} ${copy} @ONLY)
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${DAWNDUSK_GZIP} -9nkf ${copy}
    DEPENDS ${copy}
    VERBATIM)
  add_custom_target(man_${name} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
