# Debian's copyright file for the package, in the machine-readable format
# (https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/),
# made from LICENSE, NOTICE and the libraries the build linked
# (cmake/built_with.cmake): lisero's own licence for every file, then, as
# licence paragraphs of their own, those of the parts that the static
# program carries. The LGPL and the GPL are Debian's own
# copies in /usr/share/common-licenses; ncurses' permission notice and the
# GCC Runtime Library Exception, which Debian has no copies of, are taken
# from NOTICE whole.

# Text as the body of a field: every line indented by one space, an empty
# line as " .".
function(lisero_field_body out text)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(body "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      string(APPEND body " .\n")
    else()
      string(APPEND body " ${line}\n")
    endif()
  endforeach()
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

# The text of NOTICE's section that starts with the heading "N. TITLE"
# (and its underline), up to the next section.
function(lisero_notice_section out notice number)
  math(EXPR next "${number} + 1")
  if(NOT notice MATCHES "\n${number}\\. [^\n]*\n-+\n\n(.*)\n${next}\\. [^\n]*\n-+\n")
    message(FATAL_ERROR "NOTICE has no section ${number} followed by ${next}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

function(lisero_debian_copyright output)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  # NOTICE as this build's program carries it (cmake/notice.cmake).
  file(READ ${LISERO_NOTICE} notice)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NOTICE)
  # LICENSE: a title, the copyright line, then the licence.
  if(NOT license MATCHES "^[^\n]*\n\nCopyright \\(c\\) ([^\n]*)\n\n(.*)$")
    message(FATAL_ERROR "LICENSE does not start with a title and its copyright line")
  endif()
  set(holders "${CMAKE_MATCH_1}")
  lisero_field_body(expat "${CMAKE_MATCH_2}")
  lisero_notice_section(ncurses "${notice}" 2)
  lisero_notice_section(exception "${notice}" 4)
  lisero_field_body(ncurses "${ncurses}")
  lisero_field_body(exception "${exception}")
  lisero_field_body(built_with "${LISERO_BUILT_WITH}")

  file(WRITE ${output} "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: lisero
Comment: lisero is linked static: the program also carries parts of the GNU
 C Library (under LGPL-2.1+), ncurses' terminal library (X11) and the GCC
 runtime (GPL-3+ with GCC-exception-3.1), whose licences follow lisero's
 own. Its build linked these Debian packages, built from the Debian source
 packages named:
 .
${built_with} .
 lisero --license prints every notice and licence text in full, and
 lisero --source the complete source of the program.

Files: *
Copyright: ${holders}
License: Expat
${expat}
License: LGPL-2.1+
 Copyright (C) 1991-2022 Free Software Foundation, Inc., and others.
 .
 The GNU C Library is free software; you can redistribute it and/or modify
 it under the terms of the GNU Lesser General Public License as published
 by the Free Software Foundation; either version 2.1 of the License, or (at
 your option) any later version.
 .
 On Debian systems, the full text of the GNU Lesser General Public License
 version 2.1 can be found in the file /usr/share/common-licenses/LGPL-2.1.

License: X11
${ncurses}
License: GPL-3+ with GCC-exception-3.1
 Copyright (C) 1986-2022 Free Software Foundation, Inc.
 .
 The GNU C++ library (libstdc++) and the GCC support library (libgcc) are
 free software; you can redistribute them and/or modify them under the
 terms of the GNU General Public License as published by the Free Software
 Foundation; either version 3, or (at your option) any later version, with
 the GCC Runtime Library Exception, version 3.1.
 .
 On Debian systems, the full text of the GNU General Public License
 version 3 can be found in the file /usr/share/common-licenses/GPL-3.
 .
${exception}")
endfunction()
