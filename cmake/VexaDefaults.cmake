# Shared compile settings for every target of the project.
function(vexa_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(VEXA_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A static library made of every source file below one folder of src/core.
# Further arguments are the libraries the module builds on.
function(vexa_core_module name)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT _srcs)
    add_library(vexa_core_${name} INTERFACE)
    target_include_directories(vexa_core_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src/core)
    target_link_libraries(vexa_core_${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(vexa_core_${name} STATIC ${_srcs})
  target_link_libraries(vexa_core_${name} PUBLIC ${ARGN})
  target_include_directories(vexa_core_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src/core)
  set_target_properties(vexa_core_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(VEXA_SANITIZE)
    target_compile_options(vexa_core_${name} PUBLIC -fsanitize=address,undefined)
    target_link_options(vexa_core_${name} PUBLIC -fsanitize=address,undefined)
  endif()
  vexa_defaults(vexa_core_${name})
endfunction()

# A GoogleTest program made of every test file below one folder of tests/unit.
function(vexa_unit_tests name)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(unit_${name} ${_srcs})
  target_link_libraries(unit_${name} PRIVATE ${ARGN} vexa_test_support GTest::gtest GTest::gmock
                                             GTest::gtest_main)
  vexa_defaults(unit_${name})
  # The printer locks of the tests stay in the build (not the user's).
  gtest_discover_tests(unit_${name} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120
                       ENVIRONMENT "XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-runtime"
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
