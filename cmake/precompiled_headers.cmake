# Precompiled headers for the third-party headers that most sources parse. Each set is compiled
# once per build directory and reused by every target that includes it. GCC uses a precompiled
# header only when compiled with the same options and when no macro that its headers read is
# defined differently; CMake adds -Winvalid-pch, so with -Werror a mismatch fails the build
# instead of silently parsing the headers again.
option(CORVANE_PRECOMPILE_HEADERS "Precompile the third-party headers most sources include" ON)

# The libraries and programs. Only what most of their sources include: loading a precompiled
# header costs in proportion to its size, also for a source that needs little of it.
set(CORVANE_PCH_HEADERS
  <algorithm> <array> <chrono> <functional> <map> <memory> <optional> <span> <string>
  <string_view> <variant> <vector>
  <QByteArray> <QCoreApplication> <QEventLoop> <QList> <QObject> <QPointer> <QString>
  <QStringList>
  <QCoroTask>
  <nlohmann/json.hpp>)

# The tests include <QtTest>, which includes all of QtCore. QtTest's own headers stay out: they
# read QT_TESTCASE_BUILDDIR, which differs per test directory.
set(CORVANE_TEST_PCH_HEADERS ${CORVANE_PCH_HEADERS} <QtCore/QtCore> <QCoroSignal> <QCoroTimer>)

# The desktop's view-models, views and their tests also parse Qt Quick and Qt QML, which cost
# them more than all the rest.
set(CORVANE_QUICK_HEADERS
  <QColor> <QGuiApplication> <QImage> <QQmlApplicationEngine> <QQmlEngine> <QQuickItem>
  <QQuickWindow> <QtQml/qqmlregistration.h>)

# A target that only compiles the headers, so that it has the flags every target shares.
function(corvane_add_pch_target name)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  # CMake precompiles nothing for a target none of whose sources use the header.
  file(CONFIGURE OUTPUT ${source}
       CONTENT "// Empty: the target exists for its precompiled header.\n")
  add_library(${name} OBJECT ${source})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  target_link_libraries(${name} PRIVATE Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json
                        ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${ARG_UNPARSED_ARGUMENTS})
endfunction()

if(CORVANE_PRECOMPILE_HEADERS)
  corvane_add_pch_target(corvane_pch ${CORVANE_PCH_HEADERS})
  corvane_add_pch_target(corvane_test_pch ${CORVANE_TEST_PCH_HEADERS})
  corvane_add_pch_target(corvane_quick_pch ${CORVANE_PCH_HEADERS} ${CORVANE_QUICK_HEADERS}
                         LIBS Qt6::Quick)
  corvane_add_pch_target(corvane_quick_test_pch ${CORVANE_TEST_PCH_HEADERS}
                         ${CORVANE_QUICK_HEADERS} LIBS Qt6::Quick)
endif()

# corvane_precompile_headers(<target> [TESTS] [QUICK])
# Gives <target> the shared precompiled headers, the tests' set with TESTS, with Qt Quick's with
# QUICK. Call it after the target's last target_sources().
function(corvane_precompile_headers target)
  if(NOT CORVANE_PRECOMPILE_HEADERS)
    return()
  endif()
  cmake_parse_arguments(ARG "TESTS;QUICK" "" "" ${ARGN})
  set(set corvane)
  if(ARG_QUICK)
    string(APPEND set _quick)
  endif()
  if(ARG_TESTS)
    string(APPEND set _test)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${set}_pch)

  # AUTOMOC compiles an empty mocs_compilation.cpp when no header of the target needs moc (a
  # test's own moc output is included by its source); loading the header would be all its cost.
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
    # AUTOMOC also scans the header beside each source.
    cmake_path(REPLACE_EXTENSION source LAST_ONLY .h OUTPUT_VARIABLE header)
    foreach(file IN ITEMS ${source} ${header})
      if(file MATCHES "\\.h$" AND EXISTS ${file})
        file(STRINGS ${file} moc_macros REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
        if(moc_macros)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
  if(NOT autogen_dir)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(autogen_dir ${binary_dir}/${target}_autogen)
  endif()
  set_source_files_properties(${autogen_dir}/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
