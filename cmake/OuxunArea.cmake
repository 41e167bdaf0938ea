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
  ouxun_moc_own_files(${name})
  target_link_libraries(${name} PRIVATE Qt6::Test ouxun_testsupport ouxun_resources ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "OUXUN_HOME=${CMAKE_BINARY_DIR}/test-home/${name};QT_QPA_PLATFORM=offscreen;TZ=Asia/Shanghai;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu;QT_LOGGING_RULES=qt.multimedia*=false"
    TIMEOUT 300)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# ouxun_moc_own_files(TARGET): a target whose meta-object code is only in .cpp files that include
# their own "<name>.moc" (a test's classes) gets that code from moc run on the file alone. The
# automatic moc reads every header the file includes, Qt's among them, which takes a couple of
# seconds per file and waits for the libraries the target links; the classes it needs are all in
# the file. Anything else that needs moc keeps the target on the automatic one.
function(ouxun_moc_own_files target)
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  set(_own)
  foreach(s IN LISTS _sources)
    get_filename_component(_path ${s} ABSOLUTE BASE_DIR ${_dir})
    if(NOT _path MATCHES "\\.(cpp|h)$" OR NOT EXISTS ${_path})
      continue()
    endif()
    file(STRINGS ${_path} _meta REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(NOT _meta)
      continue()
    endif()
    get_filename_component(_base ${_path} NAME_WE)
    file(STRINGS ${_path} _self REGEX "^#include \"${_base}\\.moc\"")
    if(NOT _path MATCHES "\\.cpp$" OR NOT _self)
      return() # a header or a file without its own .moc: the automatic moc handles the target
    endif()
    list(APPEND _own ${_path})
  endforeach()
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  foreach(_path IN LISTS _own)
    get_filename_component(_base ${_path} NAME_WE)
    add_custom_command(OUTPUT ${_out}/${_base}.moc
      COMMAND Qt6::moc --no-notes -o ${_out}/${_base}.moc ${_path}
      DEPENDS ${_path} Qt6::moc
      COMMENT "moc ${_base}.cpp" VERBATIM)
    set_source_files_properties(${_path} TARGET_DIRECTORY ${target} PROPERTIES
                                OBJECT_DEPENDS ${_out}/${_base}.moc)
    target_sources(${target} PRIVATE ${_out}/${_base}.moc)
  endforeach()
  target_include_directories(${target} PRIVATE ${_out})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()
