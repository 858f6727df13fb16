# What the program's static link takes from the build machine: the exact
# versions of the GNU C Library, ncurses' terminal library and the GCC
# runtime (on Windows: of the mingw-w64 runtime, winpthreads and the GCC
# runtime), as the machine's Debian packages give them, found by the files
# the compiler and the build link. Sets, when configuring:
#   LISERO_BUILT_WITH   NOTICE's lines on the three, their packages and
#                       the Debian source packages they were built from
#   LISERO_BUILT_USING  the Debian package's Built-Using field
# A library upgraded on the machine configures the build again, so that a
# copy always names what it carries. On a machine without dpkg, or with a
# library that no Debian package holds, NOTICE says that it was not
# recorded.
find_program(LISERO_DPKG_QUERY dpkg-query)

# The file that the compiler links for a library archive (libc.a), or ""
# where it has none.
function(lisero_compiler_file out name)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(status EQUAL 0 AND IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    file(REAL_PATH "${path}" path)
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The Debian package that holds a file, or "".
function(lisero_package_of out path)
  set(${out} "" PARENT_SCOPE)
  if(NOT LISERO_DPKG_QUERY OR path STREQUAL "")
    return()
  endif()
  # A merged /usr names the file under /usr while the package may list it
  # under /lib: both are asked.
  string(REGEX REPLACE "^/usr/lib/" "/lib/" other "${path}")
  foreach(candidate IN ITEMS "${path}" "${other}")
    execute_process(COMMAND ${LISERO_DPKG_QUERY} -S ${candidate}
                    OUTPUT_VARIABLE found ERROR_QUIET RESULT_VARIABLE status)
    # "libc6-dev:amd64: /usr/lib/x86_64-linux-gnu/libc.a"
    if(status EQUAL 0 AND found MATCHES "^([^,: ]+(:[a-z0-9]+)?)[,:]")
      set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# One part the program carries: its NOTICE line and its Built-Using
# entries. upstream is the name of the part's own Debian source package: a
# cross compiler's library comes from a source package of its own, and
# names the upstream one it was built with in its Built-Using field.
function(lisero_built_with title upstream)
  set(packages)
  set(sources)
  if(NOT ARGN)
    string(APPEND LISERO_BUILT_WITH "- ${title}: not recorded (the compiler names no archive of it)\n")
    set(LISERO_BUILT_WITH "${LISERO_BUILT_WITH}" PARENT_SCOPE)
    return()
  endif()
  foreach(file ${ARGN})
    lisero_package_of(package "${file}")
    if(package STREQUAL "")
      string(APPEND LISERO_BUILT_WITH "- ${title}: not recorded (${file} is in no Debian package"
             " of the build machine)\n")
      set(LISERO_BUILT_WITH "${LISERO_BUILT_WITH}" PARENT_SCOPE)
      return()
    endif()
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    execute_process(
      COMMAND ${LISERO_DPKG_QUERY} -W "-f=\${binary:Package} \${Version}\n\${source:Package} (= \${source:Version})\n\${Built-Using}" ${package}
      OUTPUT_VARIABLE fields RESULT_VARIABLE status)
    string(REPLACE "\n" ";" fields "${fields}")
    list(GET fields 0 binary)
    list(GET fields 1 source)
    list(APPEND packages "${binary}")
    list(APPEND sources "${source}")
    list(LENGTH fields count)
    if(count GREATER 2)
      list(GET fields 2 built_using)
      string(REPLACE ", " ";" built_using "${built_using}")
      foreach(entry ${built_using})
        if(entry MATCHES "^${upstream} ")
          list(APPEND sources "${entry}")
        endif()
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(REMOVE_DUPLICATES sources)
  # "- The GCC runtime", then a line for each package and each source.
  list(TRANSFORM packages PREPEND "    package ")
  list(TRANSFORM sources REPLACE "^([^ ]+) \\(= (.*)\\)$" "    source  \\1 \\2" OUTPUT_VARIABLE shown)
  list(JOIN packages "\n" packages)
  list(JOIN shown "\n" shown)
  string(APPEND LISERO_BUILT_WITH "- ${title}\n${packages}\n${shown}\n")
  set(LISERO_BUILT_WITH "${LISERO_BUILT_WITH}" PARENT_SCOPE)
  list(APPEND LISERO_BUILT_USING ${sources})
  set(LISERO_BUILT_USING "${LISERO_BUILT_USING}" PARENT_SCOPE)
endfunction()

set(LISERO_BUILT_WITH "")
set(LISERO_BUILT_USING)
lisero_compiler_file(libstdcxx libstdc++.a)
lisero_compiler_file(libgcc libgcc.a)
lisero_compiler_file(libgcc_eh libgcc_eh.a)
if(WIN32)
  # The parts of mingw-w64 that a link map of the program shows in it: the
  # start-up object of a wmain program, the runtime's libraries, and the
  # POSIX threads under the C++ library's (g++ links them as libpthread, a
  # copy of libwinpthread in the same package).
  lisero_compiler_file(crt crt2u.o)
  lisero_compiler_file(mingw32 libmingw32.a)
  lisero_compiler_file(mingwex libmingwex.a)
  lisero_compiler_file(msvcrt libmsvcrt.a)
  lisero_compiler_file(pthread libpthread.a)
  lisero_built_with("The mingw-w64 runtime" mingw-w64 ${crt} ${mingw32} ${mingwex} ${msvcrt})
  lisero_built_with("winpthreads" mingw-w64 ${pthread})
else()
  lisero_compiler_file(libc libc.a)
  # The terminal library as the terminal layer found it: the static
  # archive, or the shared library of a sanitizer build.
  set(tinfo)
  foreach(found IN ITEMS "${LISERO_TINFO_STATIC}" "${LISERO_TINFO_SHARED}")
    if(NOT tinfo AND found AND EXISTS "${found}")
      file(REAL_PATH "${found}" tinfo)
    endif()
  endforeach()
  lisero_built_with("The GNU C Library" glibc ${libc})
  lisero_built_with("ncurses' terminal library" ncurses ${tinfo})
endif()
lisero_built_with("The GCC runtime" "gcc-[0-9]+" ${libstdcxx} ${libgcc} ${libgcc_eh})
list(REMOVE_DUPLICATES LISERO_BUILT_USING)
list(SORT LISERO_BUILT_USING)
list(JOIN LISERO_BUILT_USING ", " LISERO_BUILT_USING)
