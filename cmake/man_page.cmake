# corvane_man_page(TARGET SUMMARY): the program's manual page, made from its own --help and
# --version by help2man, so it cannot drift from the program. Installed gzipped into man1.
# Where help2man is missing, or the program cannot run here (cross builds), there is none.
find_program(CORVANE_HELP2MAN help2man)
find_program(CORVANE_GZIP gzip)

function(corvane_man_page target summary)
  if(NOT CORVANE_HELP2MAN OR NOT CORVANE_GZIP OR CMAKE_CROSSCOMPILING OR WIN32)
    return()
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${target}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${CORVANE_HELP2MAN} --no-info --no-discard-stderr --name=${summary}
            --output=${page} $<TARGET_FILE:${target}>
    # -n: no name or time in the header, so the same program gives the same file.
    COMMAND ${CORVANE_GZIP} -9nf ${page}
    DEPENDS ${target}
    COMMENT "Writing the manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
