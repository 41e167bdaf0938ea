# A precompiled header of Qt's test framework for the tests. Every test file includes it, and it
# brings the whole of Qt's core with it (about 240,000 lines with the widgets): parsing that is
# most of what compiling a test costs. Made once per build and reused by every test target.
# GCC only; GCC uses a precompiled header only where the macros it was made with are defined the
# same way, so the donor has exactly the module macros that every test has.
option(OUXUN_PCH "Precompile the Qt headers once and reuse them in every target" ON)

# Qt's test target defines each test's own source and build folders, which differ from target to
# target and would keep the tests' precompiled header from being used; no test looks files up by them.
if(OUXUN_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND TARGET Qt6::Test)
  set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
endif()

function(_ouxun_targets_below dir out)
  get_property(_t DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s IN LISTS _subs)
    _ouxun_targets_below(${s} _more)
    list(APPEND _t ${_more})
  endforeach()
  set(${out} ${_t} PARENT_SCOPE)
endfunction()

# A target whose only job is to make the precompiled header of `headers`.
function(_ouxun_pch_donor name)
  cmake_parse_arguments(D "" "" "HEADERS;MODULES;LINK" ${ARGN})
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch-donor.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  foreach(m IN LISTS D_MODULES)
    target_include_directories(${name} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::${m},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_compile_options(${name} PRIVATE -fPIC)
  if(D_LINK)
    target_link_libraries(${name} PRIVATE ${D_LINK})
  endif()
  target_precompile_headers(${name} PRIVATE ${D_HEADERS})
endfunction()

# Gives every test target (and the benchmarks, which are built with them) the precompiled header
# of the test framework: each test file is one translation unit, so each would parse it again.
function(ouxun_precompile_qt_headers)
  if(NOT OUXUN_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  _ouxun_pch_donor(ouxun_pch_test HEADERS <QtTest> <QSignalSpy> <QApplication> <QLabel> <QWidget>
                   <QPainter> <QMouseEvent> <QPixmap> <QImage>
                   LINK Qt6::Widgets Qt6::Network Qt6::Test)

  _ouxun_targets_below(${PROJECT_SOURCE_DIR} _targets)
  foreach(t IN LISTS _targets)
    if(t MATCHES "^ouxun_pch_")
      continue()
    endif()
    get_target_property(_type ${t} TYPE)
    if(NOT _type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(_libs ${t} LINK_LIBRARIES)
    if(_libs MATCHES "Qt6::Test|ouxun_testsupport|ouxun_e2esupport|ouxun_benchsupport")
      target_precompile_headers(${t} REUSE_FROM ouxun_pch_test)
      # A test's meta-object code is included by its own file, so the target's collected moc file
      # is all but empty: loading the header there would cost more than it compiles.
      get_target_property(_bin ${t} BINARY_DIR)
      set_source_files_properties(${_bin}/${t}_autogen/mocs_compilation.cpp
                                  TARGET_DIRECTORY ${t} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
