# NOTICE as the program carries it, made from the source tree's NOTICE: the
# text of this build's platform only, and the build's lines on what it
# linked (cmake/built_with.cmake) in place of @BUILT_WITH@. The tree keeps
# one NOTICE for every platform: a line that begins with %% is left out; a
# line "%% for Linux" or "%% for Windows" begins text that only that
# platform's programs carry, and "%% for all" ends it. Sets
# LISERO_NOTICE to the file it writes (the build directory's NOTICE).
include(${CMAKE_CURRENT_LIST_DIR}/built_with.cmake)

if(WIN32)
  set(platform Windows)
else()
  set(platform Linux)
endif()
set(LISERO_NOTICE ${PROJECT_BINARY_DIR}/NOTICE)
file(READ ${PROJECT_SOURCE_DIR}/NOTICE rest)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/NOTICE)

# The text is taken piece by piece up to each %% line, as a whole string:
# NOTICE's semicolons and brackets would not survive a CMake list of lines.
set(rest "\n${rest}")
set(notice "")
set(keep TRUE)
while(TRUE)
  string(FIND "${rest}" "\n%%" at)
  if(at EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${rest}" 0 ${at} piece)
  if(keep)
    string(APPEND notice "${piece}")
  endif()
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${rest}" ${at} -1 rest)
  string(FIND "${rest}" "\n" end)
  if(end EQUAL -1)
    set(end 0)
  endif()
  string(SUBSTRING "${rest}" 0 ${end} mark)
  string(SUBSTRING "${rest}" ${end} -1 rest)
  if(mark MATCHES "^%% for (.*)$")
    if(NOT CMAKE_MATCH_1 MATCHES "^(all|Linux|Windows)$")
      message(FATAL_ERROR "NOTICE: \"${mark}\" names no platform (Linux, Windows or all)")
    endif()
    set(keep FALSE)
    if(CMAKE_MATCH_1 STREQUAL "all" OR CMAKE_MATCH_1 STREQUAL platform)
      set(keep TRUE)
    endif()
  endif()
endwhile()
if(keep)
  string(APPEND notice "${rest}")
endif()
string(SUBSTRING "${notice}" 1 -1 notice)

string(REGEX REPLACE "\n$" "" BUILT_WITH "${LISERO_BUILT_WITH}")
file(CONFIGURE OUTPUT ${LISERO_NOTICE} CONTENT "${notice}" @ONLY)
