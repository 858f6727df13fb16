# Installation and packages: what `cmake --install` puts under the prefix
# and what CPack makes of it, a Debian package (`cpack -G DEB`) of the
# program, its manual page and its documents. scripts/release.sh builds
# the releases with LISERO_RELEASE, which lays the files out as a Debian
# package wants them (a compressed manual page and change log, the
# licences in one copyright file) and builds the program so that the same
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
  foreach(pair "docs/lisero.1;lisero.1.gz" "CHANGELOG.md;changelog.gz")
    list(GET pair 0 source)
    list(GET pair 1 target)
    execute_process(COMMAND ${LISERO_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/${source}
                    OUTPUT_FILE ${packaged}/${target} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip ${source} failed")
    endif()
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/${source})
  endforeach()
  # Debian's copyright file: lisero's licence, then the notices of what
  # the program carries.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  file(READ ${PROJECT_SOURCE_DIR}/NOTICE notice)
  file(WRITE ${packaged}/copyright "${license}\n${notice}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NOTICE)

  install(FILES ${packaged}/lisero.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md ${packaged}/copyright ${packaged}/changelog.gz DESTINATION ${LISERO_DOC_DIR})
else()
  install(FILES docs/lisero.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md CHANGELOG.md LICENSE NOTICE DESTINATION ${LISERO_DOC_DIR})
endif()

# The Debian package: lisero_VERSION_ARCH.deb. The program is static and
# needs no other package.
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
set(CPACK_PACKAGE_CONTACT "The lisero authors")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_FILE_NAME lisero_${PROJECT_VERSION}_${LISERO_DEB_ARCH}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${LISERO_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "self-displaying document viewer for text terminals
lisero is one program file that carries its own document, a title line and
up to 276 lines of 79 characters in the IBM PC character set, and shows it
full screen in a text terminal, a page at a time. Copy the program, load a
text into the copy, and the copy is a document that shows itself.")
include(CPack)
