# One static library per layer, from the sources of one folder (not its
# subfolders). An empty layer is an interface library, so later layers can
# grow into it without touching this file.
function(tv_layer name)
  cmake_parse_arguments(L "" "DIR" "QT;DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${L_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${L_DIR}/*.h)
  set(qt_libs)
  foreach(component IN LISTS L_QT)
    list(APPEND qt_libs Qt6::${component})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_DEPS} ${qt_libs})
    if(NOT L_QT)
      # A core layer must stay Qt-free: the check header, included ahead of
      # every source, fails the build when Qt reaches the layer.
      target_compile_definitions(${name} PRIVATE TV_CORE_LAYER=1)
      target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/platform/core_layer_check.h)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_DEPS} ${qt_libs})
  endif()
  find_package(Threads REQUIRED)
  if(sources)
    target_link_libraries(${name} PUBLIC Threads::Threads)
  endif()
endfunction()

# One test program per folder of tests/, run under ctest. UI and render tests
# run on the offscreen platform in their own temporary program folder.
function(tv_test_folder name)
  cmake_parse_arguments(T "QT_MAIN" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${T_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock)
  if(NOT T_QT_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    TV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TV_PROGRAM_DIR="${TV_PROGRAM_DIR}"
    TV_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${T_DIR}/fixtures")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    DISCOVERY_TIMEOUT 60)
endfunction()
