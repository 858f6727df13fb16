// Found ahead of the system's <windows.h> by the pure libraries' own
// sources (lisero_pure in the top CMakeLists.txt): the Windows API belongs
// to the platforms' forms (FOLDER/windows/), never to a pure library.
#pragma once
#error "windows.h is kept out of the pure libraries: it belongs in a FOLDER/windows/ form"
