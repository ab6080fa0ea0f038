# ferrow_completion_scripts(TOOL WRITER): runs the completion writer WRITER
# (an executable target printing the script of the shell it is given) at
# build time, writing TOOL's scripts for bash, zsh and fish into
# completions/ of the current binary directory, and sets
# <TOOL>_COMPLETIONS_DIR (TOOL in upper case, '-' as '_') in the parent scope
# for the install rules.
function(ferrow_completion_scripts tool writer)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/completions)
  set(files ${dir}/${tool}.bash ${dir}/_${tool} ${dir}/${tool}.fish)
  add_custom_command(OUTPUT ${files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${writer} bash > ${dir}/${tool}.bash
    COMMAND ${writer} zsh > ${dir}/_${tool}
    COMMAND ${writer} fish > ${dir}/${tool}.fish
    DEPENDS ${writer}
    COMMENT "Writing the shell completions of ${tool}")
  add_custom_target(${tool}-completion-scripts ALL DEPENDS ${files})
  string(TOUPPER "${tool}" variable)
  string(REPLACE "-" "_" variable "${variable}")
  set(${variable}_COMPLETIONS_DIR ${dir} PARENT_SCOPE)
endfunction()

# ferrow_install_tool(TOOL): installs the executable TOOL, finding the shared
# library relative to itself, with its man page (tools/TOOL/TOOL.1) and the
# completion scripts ferrow_completion_scripts wrote (DIR, empty in a cross
# build).
function(ferrow_install_tool tool completions_dir)
  if(NOT WIN32 AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/${FERROW_BIN_TO_LIB}")
  endif()
  install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/tools/${tool}/${tool}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)
  # Where each shell looks under a prefix (bash-completion, zsh's
  # site-functions, fish's vendor completions).
  if(completions_dir)
    install(FILES ${completions_dir}/${tool}.bash
      DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${tool})
    install(FILES ${completions_dir}/_${tool} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
    install(FILES ${completions_dir}/${tool}.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
  endif()
endfunction()
