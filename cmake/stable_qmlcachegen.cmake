# qmlcachegen (Qt 6.4) declares the registers of each compiled binding in an order that follows
# heap addresses, so the same QML gives different C++ on every run and the compiler cache never
# hits those sources (about 60 compiles per build). On Unix hosts a wrapper runs it and then sorts
# each run of those declarations: they are uninitialised locals, so their order means nothing.

# corvane_stable_qmlcachegen(<target>): call before qt_add_qml_module(<target> ...), which reads
# the property when it adds the QML files.
function(corvane_stable_qmlcachegen target)
  if(NOT CMAKE_HOST_UNIX OR NOT TARGET Qt6::qmlcachegen)
    return()
  endif()
  get_target_property(CORVANE_REAL_QMLCACHEGEN Qt6::qmlcachegen LOCATION)
  set(wrapper ${CMAKE_BINARY_DIR}/stable_qmlcachegen)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/stable_qmlcachegen.sh.in ${wrapper} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_EXECUTABLE ${wrapper})
endfunction()
