# Helpers that keep every folder's build file to a line or two.
#
# A source folder is one library: velmora_library(<folder> DEPS <targets>) builds
# every .cpp in the folder and its sub-folders into `velmora_<folder>`, and
# nothing from another folder.
# A test folder is one executable that mirrors it: velmora_tests(<folder> DEPS ...).
# New files are picked up on the next build without editing any build file.

# Headers the libraries parse again and again, compiled once per library
# instead of once per file: the standard library everywhere, and Qt's core
# types above the kernels. The kernels never see Qt's headers, whose keyword
# macros (`emit`, `slots`, `signals`) would silently rewrite ordinary names.
set(VELMORA_STANDARD_HEADERS
  <algorithm> <cmath> <cstdint> <functional> <memory> <optional> <utility> <vector>)
set(VELMORA_QT_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QList> <QtCore/QHash> <QtCore/QUuid>
  <QtGui/QImage> <QtGui/QTransform> <QtGui/QPainterPath>)

# The precompiled headers of the library or tests of `folder`.
function(velmora_precompiled_headers target folder)
  set(headers ${VELMORA_STANDARD_HEADERS})
  if(NOT folder MATCHES "^(platform|kernels)$")
    list(APPEND headers ${VELMORA_QT_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers} ${ARGN})
endfunction()

# EXCLUDE names files of the folder that the library leaves out (the main of
# an executable built beside it).
function(velmora_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  string(REPLACE "/" "_" name "velmora_${folder}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  if(sources)
    velmora_precompiled_headers(${name} ${folder})
  endif()
endfunction()

# WIDGETS: the tests run under a QApplication instead of a QGuiApplication.
function(velmora_tests folder)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name "velmora_${folder}_tests")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${name} ${sources})
  if(ARG_WIDGETS)
    target_link_libraries(${name} PRIVATE velmora_widget_test_main)
  endif()
  target_link_libraries(${name} PRIVATE velmora_test_support ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  velmora_precompiled_headers(${name} ${folder} <gtest/gtest.h>)
  velmora_test_shards(${name} ${sources})
endfunction()

# The test entries of an executable: its tests run in one process per shard,
# one shard for every few test sources, so that a parallel run still spreads
# the big executables over every core while no test pays for a process start
# of its own. scripts/test.sh adds the results up test by test.
set(VELMORA_TEST_SOURCES_PER_SHARD 5)
function(velmora_test_shards target)
  list(LENGTH ARGN source_count)
  math(EXPR shards "(${source_count} + ${VELMORA_TEST_SOURCES_PER_SHARD} - 1) / ${VELMORA_TEST_SOURCES_PER_SHARD}")
  if(shards LESS 2)
    velmora_test_run(${target} ${target} COST ${source_count})
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    velmora_test_run(${target}.${number}of${shards} ${target} COST ${VELMORA_TEST_SOURCES_PER_SHARD}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards}" "GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# velmora_test_run(<entry> <target> [COST n] [ENVIRONMENT var=value ...] [ARGS ...]):
# one test entry running `target` with ARGS through scripts/run-tests.sh, which
# leaves its results in the build's test-results folder.
function(velmora_test_run entry target)
  cmake_parse_arguments(ARG "" "COST" "ENVIRONMENT;ARGS" ${ARGN})
  add_test(NAME ${entry}
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/run-tests.sh" "${PROJECT_BINARY_DIR}/test-results"
      ${entry} $<TARGET_FILE:${target}> ${ARG_ARGS})
  if(NOT ARG_COST)
    set(ARG_COST 1)
  endif()
  # Under a sanitizer a shard runs for minutes; the runner itself stops a
  # test that prints nothing for five minutes and names it.
  set_tests_properties(${entry} PROPERTIES COST ${ARG_COST} TIMEOUT 3600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENVIRONMENT}")
endfunction()
