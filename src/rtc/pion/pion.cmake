# The Pion backend: Pion (Go) as a C archive, from Debian's Go packages, under the adapter's C++.
find_program(GO_EXECUTABLE go REQUIRED)

# Debian's Go packages are built in GOPATH mode. They sit in folders named without the module's
# major version (…/pion/webrtc), while imports name it (…/pion/webrtc/v3): a GOPATH of our own
# links each such module path to its folder, ahead of Debian's tree.
set(GOCODE /usr/share/gocode/src)
set(PION_GOPATH ${CMAKE_BINARY_DIR}/pion-gopath)
file(GLOB GO_MODULE_FILES RELATIVE ${GOCODE} ${GOCODE}/*/*/*/go.mod)
foreach(mod ${GO_MODULE_FILES})
  file(STRINGS ${GOCODE}/${mod} module REGEX "^module " LIMIT_COUNT 1)
  string(REGEX REPLACE "^module +\"?([^\" ]+)\"?.*$" "\\1" module "${module}")
  get_filename_component(folder ${mod} DIRECTORY)
  if(NOT module STREQUAL folder)
    get_filename_component(parent ${PION_GOPATH}/src/${module} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${GOCODE}/${folder} ${PION_GOPATH}/src/${module} SYMBOLIC)
  endif()
endforeach()

set(PION_GO_ENV CGO_ENABLED=1 CC=${CMAKE_C_COMPILER})
if(WIN32)
  # Debian's golang.org/x/sys has no windows/ package; the Go sources' own vendored copy has, and
  # is the one Go's tools are built against. Its internal package comes along: Go lets only
  # packages under the same GOPATH folder import it.
  execute_process(COMMAND ${GO_EXECUTABLE} env GOROOT OUTPUT_VARIABLE GOROOT OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(X_SYS ${GOROOT}/src/cmd/vendor/golang.org/x/sys)
  if(NOT EXISTS ${X_SYS}/windows)
    message(FATAL_ERROR "${X_SYS}/windows is missing (the golang-1.19-src package has it)")
  endif()
  file(MAKE_DIRECTORY ${PION_GOPATH}/src/golang.org/x/sys)
  foreach(pkg windows internal)
    file(CREATE_LINK ${X_SYS}/${pkg} ${PION_GOPATH}/src/golang.org/x/sys/${pkg} SYMBOLIC)
  endforeach()
  list(APPEND PION_GO_ENV GOOS=windows GOARCH=amd64)
endif()

set(PION_GO_DIR ${CMAKE_CURRENT_BINARY_DIR}/rtc_pion_go)
set(PION_ARCHIVE ${PION_GO_DIR}/librtc_pion_go.a)
# The Go package has a folder of its own: go build would compile the C++ files next to it.
set(PION_GO_SRC ${CMAKE_CURRENT_LIST_DIR}/go)
file(GLOB PION_GO_SRCS CONFIGURE_DEPENDS ${PION_GO_SRC}/*.go ${PION_GO_SRC}/*.h)
add_custom_command(
  OUTPUT ${PION_ARCHIVE} ${PION_GO_DIR}/librtc_pion_go.h
  COMMAND ${CMAKE_COMMAND} -E env GO111MODULE=off GOFLAGS= "GOPATH=${PION_GOPATH}:/usr/share/gocode"
          GOCACHE=${CMAKE_BINARY_DIR}/go-cache ${PION_GO_ENV}
          ${GO_EXECUTABLE} build -buildmode=c-archive -trimpath -o ${PION_ARCHIVE} .
  WORKING_DIRECTORY ${PION_GO_SRC}
  DEPENDS ${PION_GO_SRCS}
  COMMENT "Building the Pion side of the WebRTC adapter (Go)"
  VERBATIM)
add_custom_target(rtc_pion_go DEPENDS ${PION_ARCHIVE})

file(GLOB RTC_PION_SRCS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_rtc_backend(pion ${RTC_PION_SRCS})
add_dependencies(rtc_pion rtc_pion_go)
target_include_directories(rtc_pion PRIVATE ${PION_GO_DIR} ${PION_GO_SRC})
target_link_libraries(rtc_pion PRIVATE ${PION_ARCHIVE} ${CMAKE_DL_LIBS})
if(WIN32)
  # What the Go run-time and Pion's network code call in Windows.
  target_link_libraries(rtc_pion PRIVATE ws2_32 winmm ntdll iphlpapi)
endif()
