# Installation and packages: what `cmake --install` puts under the prefix
# and what CPack makes of it, a Debian package (`cpack -G DEB`) of the
# program, its manual page and its documents. scripts/release.sh builds
# the releases with LISERO_RELEASE, which lays the files out as a Debian
# package wants them (a compressed manual page, Debian's change log beside
# the upstream one, the licences in Debian's copyright format, lintian's
# overrides) and builds the program so that the same
# commit gives the same bytes wherever and whenever it is built.
#
# An installed copy in a system directory is read-only for its users, who
# keep copies of their own to carry their documents.
include(GNUInstallDirs)

set(LISERO_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/lisero)
install(TARGETS lisero RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(LISERO_RELEASE)
  # A release program carries no symbols (and the top CMakeLists.txt keeps
  # the machine's paths out of what the compiler writes down).
  target_link_options(lisero PRIVATE -s)

  # The compressed files are made when configuring, again whenever their
  # source changes. gzip -n leaves out the name and the time of the input.
  set(packaged ${PROJECT_BINARY_DIR}/packaged)
  file(MAKE_DIRECTORY ${packaged})
  find_program(LISERO_GZIP gzip REQUIRED)
  function(lisero_gzip source target)
    execute_process(COMMAND ${LISERO_GZIP} -9 -n -c ${source}
                    OUTPUT_FILE ${packaged}/${target} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip ${source} failed")
    endif()
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  endfunction()

  # The package's maintainer as Debian's tools take it (dch, debuild):
  # DEBFULLNAME and DEBEMAIL. scripts/release.sh asks for them.
  if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(LISERO_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    message(WARNING "DEBFULLNAME and DEBEMAIL name the Debian package's maintainer; "
                    "without them the package names none that can be reached")
    set(LISERO_MAINTAINER "The lisero authors <lisero@invalid>")
  endif()

  # A native package's change log (changelog.gz) is Debian's: one entry for
  # this version, at the time of SOURCE_DATE_EPOCH (the commit's, from
  # scripts/release.sh). The upstream one, CHANGELOG.md, stands beside it.
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${packaged}/changelog.Debian
       "lisero (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * lisero ${PROJECT_VERSION}; CHANGELOG.md.gz beside this file says what it\n"
       "    brings.\n\n"
       " -- ${LISERO_MAINTAINER}  ${changelog_date}\n")
  lisero_gzip(${packaged}/changelog.Debian changelog.gz)
  lisero_gzip(${PROJECT_SOURCE_DIR}/docs/lisero.1 lisero.1.gz)
  lisero_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md CHANGELOG.md.gz)

  # Debian's copyright file, in its machine-readable form: lisero's
  # licence, the libraries that the build linked, and their licences,
  # which point to Debian's copies of the LGPL and the GPL. The full texts
  # are in the program (--license).
  include(${PROJECT_SOURCE_DIR}/cmake/debian_copyright.cmake)
  lisero_debian_copyright(${packaged}/copyright)

  # Lintian's overrides for what a static program is, each with its reason.
  file(WRITE ${packaged}/lintian-overrides
    "# lisero is one file that runs wherever it is copied: it is linked static,\n"
    "# ncurses' terminal library too. Built-Using names the exact source of\n"
    "# every library it carries.\n"
    "lisero: embedded-library ncurses [usr/bin/lisero]\n"
    "# A static PIE has the ELF type of a shared object and no dynamic section\n"
    "# to name what it needs: it needs nothing.\n"
    "lisero: shared-library-lacks-prerequisites [usr/bin/lisero]\n")

  install(FILES ${packaged}/lisero.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md ${packaged}/copyright ${packaged}/changelog.gz ${packaged}/CHANGELOG.md.gz
          DESTINATION ${LISERO_DOC_DIR})
  install(FILES ${packaged}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME lisero)
else()
  install(FILES docs/lisero.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md CHANGELOG.md LICENSE ${PROJECT_BINARY_DIR}/NOTICE DESTINATION ${LISERO_DOC_DIR})
endif()

# The Debian package: lisero_VERSION_ARCH.deb, a native package. The
# program is static and needs no other package.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(LISERO_DEB_ARCH arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(LISERO_DEB_ARCH amd64)
else()
  set(LISERO_DEB_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lisero)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(LISERO_MAINTAINER)
  set(CPACK_PACKAGE_CONTACT "${LISERO_MAINTAINER}")
else()
  set(CPACK_PACKAGE_CONTACT "The lisero authors <lisero@invalid>")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_FILE_NAME lisero_${PROJECT_VERSION}_${LISERO_DEB_ARCH}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${LISERO_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# Built-Using: the sources of the libraries in the static program
# (cmake/built_with.cmake). CPack has no field for it; it goes in after the
# Source field, which CPack writes as it is given.
if(LISERO_BUILT_USING)
  set(CPACK_DEBIAN_PACKAGE_SOURCE "lisero\nBuilt-Using: ${LISERO_BUILT_USING}")
endif()
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "self-displaying document viewer for text terminals
lisero is one program file that carries its own document, a title line and
up to 276 lines of 79 characters in the IBM PC character set, and shows it
full screen in a text terminal, a page at a time. Copy the program, load a
text into the copy, and the copy is a document that shows itself.")
include(CPack)
