# The Debian package: what `cmake --install` puts under the prefix, with
# the system's configuration as a conffile. `make package` configures a
# build of its own with the prefix /usr, so that the program looks for
# /etc/dawndusk/dawndusk.cfg, and links curses as shared libraries, which
# the package then depends on.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dawndusk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(DAWNDUSK_PACKAGE_MAINTAINER "DAWNDUSK maintainers <maintainers@users.noreply.c-seed-08ac017d.example>"
  CACHE STRING "The package's Maintainer field")
set(CPACK_PACKAGE_CONTACT ${DAWNDUSK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen reader of morning and evening readings")
set(CPACK_PACKAGE_DESCRIPTION
"DAWNDUSK shows a collection of numbered readings, called topics, kept in
plain-text topic files. It opens on the reading of the current date and
time of day and lets the user scroll, step between topics, pick any day's
reading, follow topic numbers with the mouse and switch between topic sets.
.
The package holds the reader, dawndusk-make, which builds a collection
from plain-text sources, the collection checker dawndusk-check, a sample
collection with a Morning and an Evening reading for every day of the
year with its sources as examples, and the system's configuration in
/etc/dawndusk.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The configuration is installed to an absolute place (/etc for /usr),
# which lands inside the package only when the install runs with DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

# The system's configuration is the administrator's to change: an upgrade
# keeps their version.
set(DAWNDUSK_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
file(WRITE ${DAWNDUSK_PACKAGE_DIR}/conffiles "${DAWNDUSK_SYSTEM_CONFIG}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${DAWNDUSK_PACKAGE_DIR}/conffiles)

# Every Debian package names its copyright holders and licence and keeps
# a changelog under share/doc/<package>: the copyright file of debian/, in
# the machine-readable format, and the changelog made from NEWS.md. The
# README goes beside them.
set(DAWNDUSK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/dawndusk)
add_custom_command(
  OUTPUT ${DAWNDUSK_PACKAGE_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DNEWS=${CMAKE_SOURCE_DIR}/NEWS.md -DOUT=${DAWNDUSK_PACKAGE_DIR}/changelog
    "-DMAINTAINER=${DAWNDUSK_PACKAGE_MAINTAINER}" -P ${CMAKE_SOURCE_DIR}/cmake/Changelog.cmake
  COMMAND ${DAWNDUSK_GZIP} -9nkf ${DAWNDUSK_PACKAGE_DIR}/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/NEWS.md ${CMAKE_SOURCE_DIR}/cmake/Changelog.cmake
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${DAWNDUSK_PACKAGE_DIR}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/debian/copyright ${DAWNDUSK_PACKAGE_DIR}/changelog.gz
  ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${DAWNDUSK_DOC_DIR})

include(CPack)
