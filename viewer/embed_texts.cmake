# Writes a C++ source that holds files byte for byte, for the program to
# print them: the licence texts and the source archive that every copy of
# the program carries.
#   cmake -DOUTPUT=file.cpp -DNAMES="license_text|notice_text"
#         -DFILES="LICENSE|NOTICE" -P embed_texts.cmake
# Each file becomes a constant byte array, read only when the function that
# gives it is called: nothing of it runs at start-up. The arrays go into a
# section of their own, which the program's link places behind every other
# read-only part (licence_texts.ld), so that the pages the kernel maps in
# around those that a run reads hold none of them: they are brought in by
# --license and --source alone.
set(source "// Made by viewer/embed_texts.cmake from the files named below; do not edit.\n")
string(APPEND source "#include \"viewer/licence_texts.h\"\n\nnamespace viewer {\nnamespace {\n\n")
set(functions "")
string(REPLACE "|" ";" names "${NAMES}")
string(REPLACE "|" ";" files "${FILES}")
foreach(name file IN ZIP_LISTS names files)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  if(digits EQUAL 0)
    message(FATAL_ERROR "${file} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Twenty bytes a line.
  string(REGEX REPLACE "((0x..,){20})" "\\1\n  " bytes "${bytes}")
  get_filename_component(base ${file} NAME)
  string(APPEND source "// ${base}\n[[gnu::section(\".lisero.licences\")]] constexpr unsigned char ${name}_bytes[] = {\n  ${bytes}\n};\n\n")
  string(APPEND functions "std::string_view ${name}() {\n"
    "  return {reinterpret_cast<const char*>(${name}_bytes), sizeof ${name}_bytes};\n}\n\n")
endforeach()
string(APPEND source "}  // namespace\n\n${functions}}  // namespace viewer\n")
# Written only when it changed, so that a configure run rebuilds nothing.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL source)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${source}")
