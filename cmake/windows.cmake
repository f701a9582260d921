# What the Windows build finds differently from the Linux one: the build machine's header-only
# libraries through a folder of their own, zlib from mingw's tree, libjpeg-turbo cross-built from
# Debian's source, GoogleTest compiled from Debian's source, and the tests' Wine prefixes.

# Boost and nlohmann/json are header-only and the same for every target, but their folder
# /usr/include must never be on a mingw command line (its glibc headers win over mingw's). A folder
# holding only links to those two is. No find_package(nlohmann_json): its config adds /usr/include.
set(HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(lib boost nlohmann)
  file(MAKE_DIRECTORY ${HOST_HEADERS})
  file(CREATE_LINK /usr/include/${lib} ${HOST_HEADERS}/${lib} SYMBOLIC)
endforeach()
add_library(host_headers INTERFACE)
target_include_directories(host_headers SYSTEM INTERFACE ${HOST_HEADERS})
add_library(nlohmann_json::nlohmann_json ALIAS host_headers)
add_library(Boost::headers ALIAS host_headers)

include(${CMAKE_CURRENT_LIST_DIR}/delay-load.cmake)

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# libjpeg-turbo: built once per build folder and source version (one to three minutes).
execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-jpeg-windows ${WINDOWS_DEPS_PREFIX} ${CMAKE_TOOLCHAIN_FILE}
  RESULT_VARIABLE jpeg_result)
if(NOT jpeg_result EQUAL 0)
  message(FATAL_ERROR "libjpeg-turbo for Windows could not be built (scripts/build-jpeg-windows)")
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)

# GoogleTest from the source libgtest-dev ships, compiled with the cross compilers.
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set(GTest_FOUND TRUE)
endif()

# Windows 10 and later (the Win32 calls the program makes are declared from this version on), wide
# text functions, no min/max macros over std::min/std::max, and mingw's localtime_r and gmtime_r.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        _POSIX_THREAD_SAFE_FUNCTIONS)

# Tests run under Wine through cmake/wine-run, each in its own copy of one prefix that the
# wine-prefix test makes at the start of each ctest run (see windows_tests_need_wine).
if(WINE64)
  set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/wine-run ${WINE64} ${WINE_PREFIX})
  add_test(NAME wine-prefix COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-prefix ${WINE64} ${WINE_PREFIX})
  set_tests_properties(wine-prefix PROPERTIES FIXTURES_SETUP wine)
endif()

# Every test of `dir` needs the prepared prefix.
function(windows_tests_need_wine dir)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  if(tests AND WINE64)
    set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()
