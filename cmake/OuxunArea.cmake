# Libraries are compiled a few files to a translation unit: each file of ours includes much the
# same Qt headers, and parsing those once for several files is most of what this saves.
option(OUXUN_UNITY "Compile the libraries' sources several to a translation unit" ON)
function(ouxun_unity target)
  if(OUXUN_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# ouxun_area(NAME FOLDER [DEPS ...]): a static library of every .cpp directly inside FOLDER
# (relative to the source root). New files are picked up at the next build.
function(ouxun_area name folder)
  cmake_parse_arguments(A "" "" "DEPS;EXTRA" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.cpp" "${PROJECT_SOURCE_DIR}/${folder}/*.h")
  file(GLOB _cpp CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
  if(NOT _cpp)
    # Headers only, or nothing written there yet: an interface target keeps the dependants linking.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${_src} ${A_EXTRA})
  ouxun_unity(${name})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/${folder}")
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# ouxun_test(NAME SOURCES... LIBS ...): one Qt Test executable run by ctest.
function(ouxun_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ouxun_testsupport ouxun_resources ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "OUXUN_HOME=${CMAKE_BINARY_DIR}/test-home/${name};QT_QPA_PLATFORM=offscreen;TZ=Asia/Shanghai;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu;QT_LOGGING_RULES=qt.multimedia*=false"
    TIMEOUT 300)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
