# Helpers that keep every folder's build file to a line or two.
#
# A source folder is one library: velmora_library(<folder> DEPS <targets>) builds
# every .cpp in the folder and its sub-folders into `velmora_<folder>`, and
# nothing from another folder.
# A test folder is one executable that mirrors it: velmora_tests(<folder> DEPS ...).
# New files are picked up on the next build without editing any build file.

# The root of the source tree, whichever project includes this file (the
# fuzz targets' project lies in fuzz/, where PROJECT_SOURCE_DIR points).
get_filename_component(VELMORA_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# Headers the libraries parse again and again, compiled once per library
# instead of once per file: the standard library everywhere, and Qt's core
# types above the kernels. The kernels never see Qt's headers, whose keyword
# macros (`emit`, `slots`, `signals`) would silently rewrite ordinary names.
set(VELMORA_STANDARD_HEADERS
  <algorithm> <cmath> <cstdint> <functional> <memory> <optional> <utility> <vector>)
set(VELMORA_QT_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QList> <QtCore/QHash> <QtCore/QUuid>
  <QtGui/QImage> <QtGui/QTransform> <QtGui/QPainterPath>)

# The precompiled headers of the library or tests of `folder`, applied once
# its batches are known (see velmora_unity_batches).
function(velmora_precompiled_headers target folder)
  set(headers ${VELMORA_STANDARD_HEADERS})
  if(NOT folder MATCHES "^(platform|kernels)$")
    list(APPEND headers ${VELMORA_QT_HEADERS})
  endif()
  set_property(TARGET ${target} PROPERTY VELMORA_PRECOMPILED ${headers} ${ARGN})
endfunction()

# Sources compiled together, a batch of them in one unit, which parses the
# headers they share once instead of once per file. The batches are files in
# the build folder that include their sources by a path relative to it, so a
# clone in another folder writes the same batches and the compiler cache
# serves it what any other clone compiled. Files with options of their own
# are batched with the files that have the same options. 0 compiles every
# file alone.
set(VELMORA_UNITY_BATCH 32 CACHE STRING "Sources compiled together in one unit (0: each alone)")

# A precompiled header costs about as much to build as two units save by
# loading it, so only a target of more units than that gets one.
set(VELMORA_PRECOMPILE_FROM_UNITS 3)

function(velmora_unity_batches target)
  get_target_property(headers ${target} VELMORA_PRECOMPILED)
  get_target_property(sources ${target} SOURCES)
  if(VELMORA_UNITY_BATCH LESS 2)
    if(headers)
      target_precompile_headers(${target} PRIVATE ${headers})
    endif()
    return()
  endif()
  # Groups: the sources without options of their own, then one per set of
  # options.
  set(groups plain)
  set(group_plain)
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT path MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(alone "${path}" SKIP_UNITY_BUILD_INCLUSION)
    if(alone)
      continue()
    endif()
    get_source_file_property(options "${path}" COMPILE_OPTIONS)
    if(options)
      string(MAKE_C_IDENTIFIER "${options}" group)
      if(NOT group IN_LIST groups)
        list(APPEND groups ${group})
        set(options_${group} "${options}")
        get_source_file_property(skip_${group} "${path}" SKIP_PRECOMPILE_HEADERS)
      endif()
    else()
      set(group plain)
    endif()
    list(APPEND group_${group} "${path}")
  endforeach()
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches")
  set(units 0)
  foreach(group IN LISTS groups)
    set(batched ${group_${group}})
    list(SORT batched)
    list(LENGTH batched count)
    if(count LESS 2)
      if(group STREQUAL "plain")
        math(EXPR units "${units} + ${count}")
      endif()
      continue()
    endif()
    if(group STREQUAL "plain")
      set(prefix "batch")
    else()
      set(prefix "batch_${group}")
    endif()
    set(index 0)
    set(written 0)
    set(text "")
    set(files)
    foreach(path IN LISTS batched)
      file(RELATIVE_PATH relative "${folder}" "${path}")
      string(APPEND text "#include \"${relative}\"\n")
      math(EXPR written "${written} + 1")
      if(written EQUAL VELMORA_UNITY_BATCH)
        velmora_write_batch("${folder}/${prefix}_${index}.cpp" "${text}")
        list(APPEND files "${folder}/${prefix}_${index}.cpp")
        math(EXPR index "${index} + 1")
        set(written 0)
        set(text "")
      endif()
    endforeach()
    if(written GREATER 0)
      velmora_write_batch("${folder}/${prefix}_${index}.cpp" "${text}")
      list(APPEND files "${folder}/${prefix}_${index}.cpp")
    endif()
    target_sources(${target} PRIVATE ${files})
    if(group STREQUAL "plain")
      list(LENGTH files plain_units)
      math(EXPR units "${units} + ${plain_units}")
    else()
      set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES
        COMPILE_OPTIONS "${options_${group}}" SKIP_PRECOMPILE_HEADERS "${skip_${group}}")
    endif()
    set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
  if(headers AND units GREATER_EQUAL VELMORA_PRECOMPILE_FROM_UNITS)
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()

# Writes a batch only when its text changed, so a new configure run leaves the
# objects of unchanged batches as they are.
function(velmora_write_batch file text)
  set(text "// Generated by the build: these sources compile as one unit.\n${text}")
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${text}")
endfunction()

# Libraries compiled unoptimised, after the build type's options (the
# sanitizer build leaves the interface's libraries unoptimised: they are a
# third of what it compiles, and the tests spend little time in them).
set(VELMORA_UNOPTIMISED_LIBRARIES "" CACHE STRING "Source folders whose libraries compile with -O0")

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
  if(folder IN_LIST VELMORA_UNOPTIMISED_LIBRARIES)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(sources)
    velmora_precompiled_headers(${name} ${folder})
  endif()
  # Batched once the folder's build file has given files their own options.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL velmora_unity_batches ${name})")
endfunction()

# Options the test executables' own sources compile with, after the build
# type's (the sanitizer build compiles them unoptimised: they are half of
# what it compiles, and their run time is spent in the libraries).
set(VELMORA_TEST_COMPILE_OPTIONS "" CACHE STRING "Extra compile options of the test sources")

# WIDGETS: the tests run under a QApplication instead of a QGuiApplication.
function(velmora_tests folder)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name "velmora_${folder}_tests")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${name} ${sources})
  if(ARG_WIDGETS)
    target_link_libraries(${name} PRIVATE velmora_widget_test_main)
  else()
    target_link_libraries(${name} PRIVATE velmora_test_main)
  endif()
  target_link_libraries(${name} PRIVATE velmora_test_support ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_compile_options(${name} PRIVATE ${VELMORA_TEST_COMPILE_OPTIONS})
  velmora_precompiled_headers(${name} ${folder} <gtest/gtest.h>)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL velmora_unity_batches ${name})")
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
