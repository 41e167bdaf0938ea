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

# ouxun_test(NAME SOURCES... [LIBS ...] [LABELS ...] [DEFINES ...] [INCLUDES ...] [DEPENDS ...]):
# one Qt Test class run by ctest as NAME.
# The tests of a folder are built into one program, their files compiled a few to a translation unit:
# each test file pays far more for the Qt and app headers it includes, and for the code they make,
# than for its own lines, and one link serves them all. The program runs the test named by its first
# argument (the test file's name without ".cpp"; `-help` lists them), and ctest runs each test in a
# process of its own as before. A test file with a main() of its own is built on its own.
option(OUXUN_TEST_GROUPS "Build the tests of a folder into one program" ON)
if(NOT OUXUN_UNITY)
  set(OUXUN_TEST_GROUPS OFF) # a group's test files are told apart only in its translation units
endif()
function(ouxun_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;DEFINES;INCLUDES;DEPENDS" ${ARGN})
  set(_sources)
  set(_ownMain FALSE)
  foreach(s IN LISTS T_SOURCES)
    get_filename_component(_path ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND _sources ${_path})
    if(_path MATCHES "\\.cpp$")
      file(STRINGS ${_path} _main REGEX "^int main\\(")
      if(_main)
        set(_ownMain TRUE)
      endif()
    endif()
  endforeach()
  list(GET _sources 0 _first)
  get_filename_component(_key ${_first} NAME_WE)

  if(_ownMain OR NOT OUXUN_TEST_GROUPS)
    add_executable(${name} ${_sources})
    _ouxun_test_target(${name} "${T_LIBS}" "${T_DEFINES}" "${T_INCLUDES}" "${T_DEPENDS}")
    add_test(NAME ${name} COMMAND ${name})
  else()
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "[/ ]" "_" _group "${_rel}")
    get_directory_property(_known OUXUN_TEST_GROUP)
    if(NOT _known)
      set_directory_properties(PROPERTIES OUXUN_TEST_GROUP ${_group})
      cmake_language(DEFER CALL _ouxun_test_group)
    endif()
    foreach(p SOURCES LIBS DEFINES INCLUDES DEPENDS)
      if(p STREQUAL "SOURCES")
        set_property(DIRECTORY APPEND PROPERTY OUXUN_TEST_SOURCES ${_sources})
      else()
        set_property(DIRECTORY APPEND PROPERTY OUXUN_TEST_${p} ${T_${p}})
      endif()
    endforeach()
    add_test(NAME ${name} COMMAND ${_group} ${_key})
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "OUXUN_HOME=${CMAKE_BINARY_DIR}/test-home/${name};QT_QPA_PLATFORM=offscreen;TZ=Asia/Shanghai;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu;QT_LOGGING_RULES=qt.multimedia*=false"
    TIMEOUT 300)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

function(_ouxun_test_target target libs defines includes depends)
  target_link_libraries(${target} PRIVATE Qt6::Test ouxun_testsupport ouxun_resources ${libs})
  target_compile_definitions(${target} PRIVATE ${defines})
  target_include_directories(${target} PRIVATE ${includes})
  if(depends)
    add_dependencies(${target} ${depends})
  endif()
  ouxun_moc_own_files(${target})
endfunction()

# Made once the folder's CMakeLists.txt has been read: the program of all its tests.
function(_ouxun_test_group)
  get_directory_property(group OUXUN_TEST_GROUP)
  foreach(p SOURCES LIBS DEFINES INCLUDES DEPENDS)
    get_directory_property(_${p} OUXUN_TEST_${p})
    if(_${p})
      list(REMOVE_DUPLICATES _${p})
    endif()
  endforeach()
  add_executable(${group} ${_SOURCES})
  target_link_libraries(${group} PRIVATE ouxun_testmain)
  _ouxun_test_target(${group} "${_LIBS}" "${_DEFINES}" "${_INCLUDES}" "${_DEPENDS}")
  # Each test file declares its classes and helpers in the file itself, so a file included into a
  # shared translation unit is taken for a header by the compiler's check of internal types.
  target_compile_options(${group} PRIVATE -Wno-subobject-linkage)
  # Ahead of each test file: QTEST_MAIN and its kin list the test for the group's main().
  set_target_properties(${group} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4
                        UNITY_BUILD_CODE_BEFORE_INCLUDE "#include \"TestRegistry.h\"")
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
