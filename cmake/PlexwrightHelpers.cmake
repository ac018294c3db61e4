# Adds every immediate sub-folder of DIR that has a CMakeLists.txt (or DIR itself when it has one).
function(plexwright_add_subdirs dir)
  set(base ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  if(dir IN_LIST PLEXWRIGHT_SKIP_DIRS)
    return()
  endif()
  if(EXISTS ${base}/CMakeLists.txt)
    add_subdirectory(${dir})
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true ${base}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${child})
      # PLEXWRIGHT_SKIP_DIRS: folders left out of this build tree (e.g. "tests/app_project;app").
      if(rel IN_LIST PLEXWRIGHT_SKIP_DIRS)
        continue()
      endif()
      add_subdirectory(${rel})
    endif()
  endforeach()
endfunction()

# plexwright_add_gtest(NAME SOURCES ... LIBS ...): one GoogleTest executable registered with CTest.
function(plexwright_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    PLEXWRIGHT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PLEXWRIGHT_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    PLEXWRIGHT_BINARY_DIR="${PROJECT_BINARY_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "PLEXWRIGHT_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# plexwright_c_host(TARGET): a C program that links one of our C++ libraries. clang's UBSan puts its C++
# runtime only into programs linked as C++, so sanitizer builds with clang link such hosts that way.
function(plexwright_c_host target)
  if(PLEXWRIGHT_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  endif()
endfunction()

# plexwright_pc_prefix(VAR): the prefix= line's value for an installed .pc file. It is found from where
# the file is installed (three levels up under a multiarch libdir such as lib/x86_64-linux-gnu); under
# /usr it is /usr itself, so pkg-config leaves out the system's own include and library paths.
function(plexwright_pc_prefix var)
  file(RELATIVE_PATH up ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" up "${up}")
  set(prefix "\${pcfiledir}/${up}")
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(prefix "/usr")
  endif()
  set(${var} "${prefix}" PARENT_SCOPE)
endfunction()
