# Small helpers so each folder's CMakeLists stays a few lines long.

function(dravvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# dravvel_library(name SHARED|STATIC DIR dir [MATCH regex] [EXCLUDE regex] [DEPS ...] [PRIVATE_DEPS ...])
# Globs every .cpp below DIR; headers are included relative to the folder above DIR,
# so callers write #include "wml/Vector3.h". Libraries see only the source root, never app/.
# MATCH keeps only the files whose names match, EXCLUDE drops those that match: one folder
# can so give a library free of widgets and another with the rest.
function(dravvel_library name kind)
  cmake_parse_arguments(A "" "DIR;MATCH;EXCLUDE" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${A_DIR}/*.cpp")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${A_DIR}/*.h")
  foreach(list sources headers)
    if(A_MATCH)
      list(FILTER ${list} INCLUDE REGEX "/${A_MATCH}[^/]*$")
    endif()
    if(A_EXCLUDE)
      list(FILTER ${list} EXCLUDE REGEX "/${A_EXCLUDE}[^/]*$")
    endif()
  endforeach()
  if(sources)
    add_library(${name} ${kind} ${sources} ${headers})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    dravvel_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# dravvel_app_subsystem(name [MATCH regex] [EXCLUDE regex] [DEPS ...]): one static library per
# application folder (or per part of one, see dravvel_library), whose headers are included
# relative to app/ ("shell/CStandard3DView.h"). DEPS are the subsystems and libraries it uses;
# they must point one way (see dravvel_check_app_cycles).
function(dravvel_app_subsystem name)
  cmake_parse_arguments(A "" "MATCH;EXCLUDE" "DEPS" ${ARGN})
  dravvel_library(${name} STATIC DIR "${CMAKE_CURRENT_SOURCE_DIR}" MATCH "${A_MATCH}" EXCLUDE "${A_EXCLUDE}"
                  DEPS ${A_DEPS})
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/app")
  else()
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/app")
  endif()
  set_property(GLOBAL APPEND PROPERTY DRAVVEL_APP_SUBSYSTEMS ${name})
endfunction()

# Stops the configuration when the subsystems' DEPS form a cycle. Static libraries may
# name each other both ways and still link, so the cycle would otherwise go unnoticed.
function(dravvel_check_app_cycles)
  get_property(subsystems GLOBAL PROPERTY DRAVVEL_APP_SUBSYSTEMS)
  foreach(start IN LISTS subsystems)
    # Walk everything reachable from start; reaching start again closes a cycle.
    set(stack ${start})
    set(seen "")
    while(stack)
      list(POP_BACK stack current)
      get_target_property(type ${current} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(deps ${current} INTERFACE_LINK_LIBRARIES)
      else()
        get_target_property(deps ${current} LINK_LIBRARIES)
      endif()
      foreach(dep IN LISTS deps)
        if(NOT dep IN_LIST subsystems)
          continue()
        endif()
        if(dep STREQUAL start)
          message(FATAL_ERROR "App subsystems depend on each other in a cycle through ${start} and ${current}")
        endif()
        if(NOT dep IN_LIST seen)
          list(APPEND seen ${dep})
          list(APPEND stack ${dep})
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()

# dravvel_test(name SOURCES ... DEPS ... [GUI]): a GoogleTest executable registered with ctest.
# GUI tests get a main that creates a QApplication only when tests really run.
function(dravvel_test name)
  cmake_parse_arguments(A "GUI" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_GUI)
    target_link_libraries(${name} PRIVATE dravvel_gui_test_main ${A_DEPS})
    target_compile_definitions(${name} PRIVATE QTEST_QPA_MOUSE_HANDLING)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main ${A_DEPS})
  endif()
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/app" "${PROJECT_SOURCE_DIR}/tests")
  dravvel_warnings(${name})
  gtest_discover_tests(${name} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES ENVIRONMENT "DRAVVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" DISCOVERY_TIMEOUT 60)
endfunction()

# dravvel_bench(name SOURCES ... DEPS ...): a Google Benchmark executable (not part of ctest).
function(dravvel_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${A_DEPS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/app")
  dravvel_warnings(${name})
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
macro(dravvel_add_subfolders)
  file(GLOB _children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${_child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt")
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()
