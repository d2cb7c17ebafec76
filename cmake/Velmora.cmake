# Helpers that keep every folder's build file to a line or two.
#
# A source folder is one library: velmora_library(<folder> DEPS <targets>) builds
# every .cpp in the folder and its sub-folders into `velmora_<folder>`, and
# nothing from another folder.
# A test folder is one executable that mirrors it: velmora_tests(<folder> DEPS ...).
# New files are picked up on the next build without editing any build file.

# Headers every library of the engine parses: Qt's core value types and the
# standard library, compiled once per library instead of once per file.
set(VELMORA_PRECOMPILED_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QList> <QtCore/QHash> <QtCore/QUuid>
  <QtGui/QImage> <QtGui/QTransform> <QtGui/QPainterPath>
  <algorithm> <cmath> <cstdint> <functional> <memory> <optional> <utility> <vector>)

function(velmora_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name "velmora_${folder}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  if(sources)
    target_precompile_headers(${name} PRIVATE ${VELMORA_PRECOMPILED_HEADERS})
  endif()
endfunction()

function(velmora_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name "velmora_${folder}_tests")
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE velmora_test_support ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_precompile_headers(${name} PRIVATE ${VELMORA_PRECOMPILED_HEADERS} <gtest/gtest.h>)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
