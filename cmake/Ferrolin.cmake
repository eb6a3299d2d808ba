# Precompiled headers: the Qt Widgets headers that nearly every page, widget and test file reads,
# parsed once per target instead of once per file (and GoogleTest's for the tests).
set(FERROLIN_PCH_WIDGETS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QPointer>
  <QtCore/QTimer> <QtGui/QPainter> <QtGui/QFontMetrics> <QtWidgets/QApplication>
  <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QAbstractButton> <QtWidgets/QBoxLayout>
  <functional> <memory> <optional> <expected>)
# Qt Test stays out: its headers read macros that hold each test folder's own paths.
set(FERROLIN_PCH_TESTS <gtest/gtest.h>)

# The two hosts of the precompiled headers: every widget library reads the one built for
# ferrolin_pch_widgets, every test program the one built for ferrolin_pch_tests, so each is parsed
# once per build rather than once per target (and takes one file on disk rather than fifty).
function(_ferrolin_pch_host host tests)
  if(TARGET ${host})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/${host}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Host of the shared precompiled header.\n")
  endif()
  add_library(${host} STATIC ${source})
  target_link_libraries(${host} PRIVATE Qt6::Widgets)
  # Executables and static libraries are compiled alike, so both can read the same header.
  set_target_properties(${host} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_precompile_headers(${host} PRIVATE ${FERROLIN_PCH_WIDGETS})
  if(tests)
    target_link_libraries(${host} PRIVATE GTest::gtest)
    target_precompile_headers(${host} PRIVATE ${FERROLIN_PCH_TESTS})
  endif()
  # Some libraries ask for -pthread (which defines _REENTRANT): every reader is given it, as a
  # header read with other definitions than its host's is not used.
  target_compile_options(${host} PRIVATE -pthread)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${host} PRIVATE -fpch-preprocess)
  endif()
endfunction()

# ferrolin_precompile(<target> [TESTS])
function(ferrolin_precompile target)
  if(NOT FERROLIN_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  if(ARG_TESTS)
    set(host ferrolin_pch_tests)
  else()
    set(host ferrolin_pch_widgets)
  endif()
  _ferrolin_pch_host(${host} ${ARG_TESTS})
  target_precompile_headers(${target} REUSE_FROM ${host})
  target_compile_options(${target} PRIVATE -pthread)
  # ccache caches the files that read a precompiled header only when GCC hands it the header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
endfunction()

# A program or library records only the shared libraries it calls: a program that uses one engine
# maps that engine's libraries, not every library its neighbours name (Debian's linker records
# every library on the link line otherwise).
add_link_options(LINKER:--as-needed)

# ferrolin_module(NAME <name> [SOURCES ...] [LINK ...] [ENGINE ... ENGINE_LINK ...])
# One static library per source folder; LINK names the neighbours it may use. A folder that holds
# a page beside its engine gives the engine's files as ENGINE: they make ferrolin_<name>_engine,
# linked by the page library, which a benchmark or a test of the engine links alone (without Qt
# Widgets); ENGINE_LINK names the engine's own neighbours.
function(ferrolin_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;ENGINE;ENGINE_LINK" ${ARGN})
  if(ARG_ENGINE)
    set(engine_sources)
    foreach(source IN LISTS ARG_ENGINE)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND engine_sources ${source})
    endforeach()
    set(ARG_ENGINE ${engine_sources})
    add_library(ferrolin_${name}_engine STATIC ${ARG_ENGINE})
    target_include_directories(ferrolin_${name}_engine PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ferrolin_${name}_engine PUBLIC ${ARG_ENGINE_LINK})
    list(REMOVE_ITEM ARG_SOURCES ${ARG_ENGINE})
    list(APPEND ARG_LINK ferrolin_${name}_engine)
  endif()
  add_library(ferrolin_${name} STATIC ${ARG_SOURCES})
  target_include_directories(ferrolin_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(ferrolin_${name} PUBLIC ${ARG_LINK})
  if("Qt6::Widgets" IN_LIST ARG_LINK)
    ferrolin_precompile(ferrolin_${name})
  endif()
endfunction()

# ferrolin_test(NAME <name> SOURCES ... LINK ... [WITHOUT_MODULES] [WITHOUT_EACH_MODULE] [ON_X11])
# A GoogleTest program run by ctest with a temporary home (see tests/support/TestMain.cpp).
# WITHOUT_MODULES runs its tests named WithoutModules.* again as <name>_without_modules, where no
# module can be found (and only there). WITHOUT_EACH_MODULE runs the whole program again once per
# module of the build, as <name>_without_<module>, where that module alone is missing
# (FERROLIN_TEST_WITHOUT_MODULE names it). ON_X11 runs every run on a private X server of its own
# (tests/support/on-xvfb.sh) rather than offscreen.
# The time a test may take. Under the sanitizers every allocation records its whole call stack (the
# slow unwinding lets the leak suppressions see through system libraries built without frame
# pointers), which makes the tests that allocate most several times slower.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=address")
  set(FERROLIN_TEST_TIMEOUT 1800)
else()
  set(FERROLIN_TEST_TIMEOUT 300)
endif()

function(ferrolin_test name)
  cmake_parse_arguments(ARG "WITHOUT_MODULES;WITHOUT_EACH_MODULE;ON_X11" "" "SOURCES;LINK;LABELS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_link_libraries(test_${name} PRIVATE ferrolin_testsupport ${ARG_LINK})
  ferrolin_loads_modules(test_${name})
  ferrolin_precompile(test_${name} TESTS)
  set(command test_${name})
  if(ARG_ON_X11)
    set(command sh ${PROJECT_SOURCE_DIR}/tests/support/on-xvfb.sh $<TARGET_FILE:test_${name}>)
  endif()
  add_test(NAME ${name} COMMAND ${command})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FERROLIN_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output"
    TIMEOUT ${FERROLIN_TEST_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_WITHOUT_MODULES)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-WithoutModules.*")
    add_test(NAME ${name}_without_modules COMMAND test_${name})
    set_tests_properties(${name}_without_modules PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FERROLIN_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output;FERROLIN_TEST_MODULES=${CMAKE_CURRENT_BINARY_DIR}/no-modules;GTEST_FILTER=WithoutModules.*"
      TIMEOUT ${FERROLIN_TEST_TIMEOUT})
    if(ARG_LABELS)
      set_tests_properties(${name}_without_modules PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  endif()
  if(ARG_WITHOUT_EACH_MODULE)
    get_property(modules GLOBAL PROPERTY FERROLIN_LOADABLE_MODULES)
    foreach(module IN LISTS modules)
      add_test(NAME ${name}_without_${module} COMMAND ${command})
      set_tests_properties(${name}_without_${module} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FERROLIN_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output;FERROLIN_TEST_WITHOUT_MODULE=${module}"
        TIMEOUT ${FERROLIN_TEST_TIMEOUT})
      if(ARG_LABELS)
        set_tests_properties(${name}_without_${module} PROPERTIES LABELS "${ARG_LABELS}")
      endif()
    endforeach()
  endif()
endfunction()

# ferrolin_test_apart(<name> <entry> <filter> [AS_ANOTHER_USER])
# Runs the tests of the program of ferrolin_test(<name>) that the GoogleTest filter <filter>
# selects as a test of their own, <name>_<entry>, and leaves them out of <name>: the tests that
# take most of a program's time run apart, so that none comes near the time limit on a busy
# machine. A <filter> with a negative part ("A.*-A.B*") leaves what that part names to an entry
# set apart before it. With AS_ANOTHER_USER the entry runs without the superuser's rights (see
# tests/support/as-another-user.sh), for the tests of what a user may not read.
function(ferrolin_test_apart name entry filter)
  cmake_parse_arguments(ARG "AS_ANOTHER_USER" "" "" ${ARGN})
  get_test_property(${name} ENVIRONMENT environment)
  string(REGEX REPLACE "-.*$" "" selected "${filter}")
  set(excluded ${selected})
  foreach(item IN LISTS environment)
    if(item MATCHES "^GTEST_FILTER=-(.*)$")
      set(excluded "${CMAKE_MATCH_1}:${selected}")
    endif()
  endforeach()
  list(FILTER environment EXCLUDE REGEX "^GTEST_FILTER=")
  list(APPEND environment "GTEST_FILTER=-${excluded}")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
  if(ARG_AS_ANOTHER_USER)
    add_test(NAME ${name}_${entry}
      COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/as-another-user.sh $<TARGET_FILE:test_${name}>)
  else()
    add_test(NAME ${name}_${entry} COMMAND test_${name})
  endif()
  set_tests_properties(${name}_${entry} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FERROLIN_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output;GTEST_FILTER=${filter}"
    TIMEOUT ${FERROLIN_TEST_TIMEOUT})
endfunction()

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt.
macro(ferrolin_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# Every module of the program, built with the programs that load them (ferrolin_loads_modules).
add_custom_target(ferrolin_modules)

# Where `cmake --install` puts the program's own shared libraries and modules, below the prefix:
# a private folder, which ModuleLoader searches beside the program (../lib/ferrolin) and which the
# program and the libraries find each other in through their RPATH.
set(FERROLIN_INSTALL_LIBDIR lib/ferrolin)

# ferrolin_install_libraries(<target>...)
# Installs the program's own shared libraries into FERROLIN_INSTALL_LIBDIR, each finding the
# others beside it.
function(ferrolin_install_libraries)
  set_target_properties(${ARGN} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${ARGN} LIBRARY DESTINATION ${FERROLIN_INSTALL_LIBDIR})
endfunction()

# ferrolin_loadable_module(<name> SOURCES ... LINK ...)
# The module "libferrolin-<name>.so" in <build>/ferrolin-plugins, which the platform or an engine
# loads through ModuleLoader the first time it needs what the module links: a Qt plugin whose
# class implements one interface of ModuleInterface.h. Only its plugin entry is exported (its calls
# to its own functions stay inside it rather than reach the forwarders of the same name), and a
# symbol it lacks fails its build, not its loading. A static library it links must be built
# position-independent (POSITION_INDEPENDENT_CODE). This is the one place a module is made.
function(ferrolin_loadable_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  set(target ferrolin_module_${name})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE ${ARG_LINK} ferrolin_module_interface)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ferrolin-${name}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ferrolin-plugins
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    # moc reads the plugin id from the generated header.
    AUTOGEN_TARGET_DEPENDS ferrolin_plugin_abi)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  add_dependencies(ferrolin_modules ${target})
  set_property(GLOBAL APPEND PROPERTY FERROLIN_LOADABLE_MODULES ${name})
  ferrolin_install_libraries(${target})
endfunction()

# ferrolin_loads_modules(<target>)
# The target loads the heavy platform backends as modules when first used (see
# src/platform/CMakeLists.txt): building it builds them.
function(ferrolin_loads_modules target)
  add_dependencies(${target} ferrolin_modules)
endfunction()
