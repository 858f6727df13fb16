# Makes the archive of the program's complete source that --source writes:
#   cmake -DSOURCE=dir -DOUTPUT=lisero-source.tar.xz -DNAME=lisero-1.20
#         -P source_archive.cmake
# It is made from the files of the source tree alone, so that the tree
# unpacked from it makes the same archive again, byte for byte, whether or
# not it is a git checkout: every file and symbolic link under SOURCE but
# git's data, Python's caches, the release output (dist/), the benchmark's
# output (bench/out/) and build trees (a top-level build*/, or any
# directory that holds a CMakeCache.txt); the names sorted, each under
# NAME/, with one time stamp, owner root and the modes 644 and 755, and a
# file with two names stored twice, as an unpacked tree holds it. The
# archive is written only when its bytes change, so that an unchanged tree
# rebuilds nothing; the uncompressed tar beside it spares the compression
# then.
cmake_minimum_required(VERSION 3.20)
find_program(LISERO_TAR NAMES gtar tar REQUIRED)
find_program(LISERO_XZ xz REQUIRED)

# The files under SOURCE/relative, as paths relative to SOURCE.
function(lisero_source_files out relative)
  set(found)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${SOURCE} ${SOURCE}/${relative}*)
  foreach(entry ${entries})
    get_filename_component(name ${entry} NAME)
    if(name STREQUAL ".git" OR name STREQUAL "__pycache__")
      continue()
    endif()
    if(IS_DIRECTORY ${SOURCE}/${entry} AND (entry MATCHES "^(build[^/]*|dist|bench/out)$" OR
                                            EXISTS ${SOURCE}/${entry}/CMakeCache.txt))
      continue()
    endif()
    # A symbolic link goes in as the link it is.
    if(IS_SYMLINK ${SOURCE}/${entry})
      list(APPEND found ${entry})
    elseif(IS_DIRECTORY ${SOURCE}/${entry})
      lisero_source_files(inner ${entry}/)
      list(APPEND found ${inner})
    else()
      list(APPEND found ${entry})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

lisero_source_files(files "")
list(SORT files)
list(JOIN files "\n" listing)
file(WRITE ${OUTPUT}.files "${listing}\n")
# The time stamp is fixed rather than taken from the tree, which knows no
# commit: 2000-01-01 00:00 UTC.
execute_process(
  COMMAND ${LISERO_TAR} --create --file=${OUTPUT}.tar.new --format=gnu --no-recursion
          --verbatim-files-from --files-from=${OUTPUT}.files --mtime=@946684800
          --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX --hard-dereference
          --transform=s,^,${NAME}/,S
  WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tar failed on the source tree")
endif()
file(REMOVE ${OUTPUT}.files)
if(EXISTS ${OUTPUT} AND EXISTS ${OUTPUT}.tar)
  file(SHA256 ${OUTPUT}.tar old)
  file(SHA256 ${OUTPUT}.tar.new new)
  if(old STREQUAL new)
    file(REMOVE ${OUTPUT}.tar.new)
    return()
  endif()
endif()
# One thread, so that the output does not depend on the machine's cores.
execute_process(COMMAND ${LISERO_XZ} -6e --threads=1 --check=crc64 -c ${OUTPUT}.tar.new
                OUTPUT_FILE ${OUTPUT}.new RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "xz failed on the source archive")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
file(RENAME ${OUTPUT}.tar.new ${OUTPUT}.tar)
