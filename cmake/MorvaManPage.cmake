# morva_man_page(TARGET "summary"): the program's manual page, made at build time by help2man
# from its own --help and --version (so it never drifts from them), gzipped and installed in
# share/man/man1. Every man page hangs on morva_man_pages, which the default build makes.
find_program(MORVA_HELP2MAN help2man)
if(NOT MORVA_HELP2MAN)
  message(FATAL_ERROR "help2man not found: scripts/setup installs it (apt-get install help2man)")
endif()
find_program(MORVA_GZIP gzip REQUIRED)
add_custom_target(morva_man_pages ALL)

function(morva_man_page target summary)
  set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
  # The NAME line goes in through an include file: help2man reads a --name argument as Latin-1.
  # Its FILES and ENVIRONMENT sections, written by hand in packaging/man/TARGET.h2m.
  set(sections ${CMAKE_SOURCE_DIR}/packaging/man/${target}.h2m)
  if(NOT EXISTS ${sections})
    message(FATAL_ERROR "${sections} is missing: every manual page lists its FILES and ENVIRONMENT")
  endif()
  file(READ ${sections} extra)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sections})
  file(WRITE ${CMAKE_BINARY_DIR}/man/${target}.h2m "[NAME]\n${target} \\- ${summary}\n${extra}")
  # The help texts are Portuguese UTF-8: help2man reads and writes them as such. gzip -n keeps
  # no name or time, so the same program gives the same file.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${MORVA_HELP2MAN} --locale=C.UTF-8 --no-info --include=${CMAKE_BINARY_DIR}/man/${target}.h2m
            --output=${page}
            $<TARGET_FILE:${target}>
    COMMAND ${MORVA_GZIP} -9 -n -f ${page}
    DEPENDS ${target} ${CMAKE_BINARY_DIR}/man/${target}.h2m
    COMMENT "Manual page of ${target} (help2man)"
    VERBATIM)
  add_custom_target(${target}_man DEPENDS ${page}.gz)
  add_dependencies(morva_man_pages ${target}_man)
  install(FILES ${page}.gz DESTINATION share/man/man1)
endfunction()
