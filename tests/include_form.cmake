# Fails on a quoted include of the program's own headers that does not name
# its folder ("screen.h") or that climbs out of it ("../console/screen.h"):
# a header of a platform's form names its platform's place as well
# ("terminal/posix/terminfo.h").
# either would be found beside the including file, past the headers that
# its target may see. Run as
#   cmake -DROOT=<repository> -DFOLDERS=<folder,folder,...> -P include_form.cmake
# with the folders of LISERO_FOLDERS (the top CMakeLists.txt).
string(REPLACE "," ";" folders "${FOLDERS}")
if(NOT folders)
  message(FATAL_ERROR "include_form.cmake: no FOLDERS given")
endif()
set(bad)
foreach(folder ${folders})
  file(GLOB sources ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h
       ${ROOT}/${folder}/posix/*.cpp ${ROOT}/${folder}/posix/*.h
       ${ROOT}/${folder}/windows/*.cpp ${ROOT}/${folder}/windows/*.h)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" path "${line}")
      # The generated default document is the record's own, beside it in the build tree.
      if(path MATCHES "\\.inc$")
        continue()
      endif()
      if(NOT path MATCHES "^[a-z_0-9]+/((posix|windows)/)?[^/]+$" OR path MATCHES "\\.\\.")
        file(RELATIVE_PATH where ${ROOT} ${source})
        list(APPEND bad "${where}: #include \"${path}\"")
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "Includes that do not name their folder:\n  ${text}")
endif()
