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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
