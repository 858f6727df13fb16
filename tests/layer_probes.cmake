# The layers as the build enforces them: each test builds one include that
# a library may not make (an upward include, or one past what it links) and
# passes only when the compiler cannot find the header. A global include of
# the repository root, or a library that links more than it should, makes
# the include build and the test fail.
function(lisero_layer_probe library header)
  string(MAKE_C_IDENTIFIER "${library}_${header}" id)
  add_library(probe_${id} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/layer_probe.cpp)
  target_compile_definitions(probe_${id} PRIVATE LISERO_PROBE_HEADER="${header}")
  target_link_libraries(probe_${id} PRIVATE ${library})
  add_test(NAME layers.${library}.not.${header}
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target probe_${id})
  string(REPLACE "." "\\." pattern "${header}")
  set_tests_properties(layers.${library}.not.${header} PROPERTIES
    LABELS layers
    RESOURCE_LOCK lisero_build_tree
    PASS_REGULAR_EXPRESSION "${pattern}(: No such file|' file not found)")
endfunction()

lisero_layer_probe(lisero_charset record/record.h)
lisero_layer_probe(lisero_record state/state.h)
lisero_layer_probe(lisero_state console/console.h)
lisero_layer_probe(lisero_keys console/console.h)
lisero_layer_probe(lisero_keys terminal/posix/terminal_input.h)
lisero_layer_probe(lisero_video_buffer console/console.h)
lisero_layer_probe(lisero_viewer app/program_path.h)
lisero_layer_probe(lisero_console frame/frame_output.h)
lisero_layer_probe(lisero_console terminal/terminal.h)
lisero_layer_probe(lisero_console exchange/text_file.h)
lisero_layer_probe(lisero_frame console/console.h)
lisero_layer_probe(lisero_frame terminal/terminal.h)
lisero_layer_probe(lisero_frame record/record.h)
lisero_layer_probe(lisero_exchange selfupdate/update_config.h)
lisero_layer_probe(lisero_program_image state/state.h)
lisero_layer_probe(lisero_selfupdate viewer/pager.h)
lisero_layer_probe(lisero_viewer frame/frame_output.h)
lisero_layer_probe(lisero_viewer terminal/terminal.h)
lisero_layer_probe(lisero_viewer test_support/console_fixture.h)

# The Windows API stays in the platforms' forms: a source of a pure library
# that includes <windows.h> finds the one of cmake/pure/, which stops the
# build, ahead of the system's (lisero_pure in the top CMakeLists.txt). Each
# probe builds such a source with the library's own include path; on a
# POSIX system the header is missing anyway.
function(lisero_pure_probe library)
  string(MAKE_C_IDENTIFIER "${library}_windows_h" id)
  add_library(probe_${id} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/layer_probe.cpp)
  target_compile_definitions(probe_${id} PRIVATE LISERO_PROBE_HEADER=<windows.h>)
  target_include_directories(probe_${id} BEFORE PRIVATE
    $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
  add_test(NAME layers.${library}.not.windows.h
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target probe_${id})
  set_tests_properties(layers.${library}.not.windows.h PROPERTIES
    LABELS layers
    RESOURCE_LOCK lisero_build_tree
    PASS_REGULAR_EXPRESSION "windows\\.h( is kept out of the pure libraries|: No such file|' file not found)")
endfunction()

foreach(library lisero_charset lisero_record lisero_keys lisero_video_buffer lisero_console
                lisero_frame)
  lisero_pure_probe(${library})
endforeach()

list(JOIN LISERO_FOLDERS "," folders)
add_test(NAME layers.includes_name_their_folder
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DFOLDERS=${folders}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/include_form.cmake)
set_tests_properties(layers.includes_name_their_folder PROPERTIES LABELS layers)
