# The WebRTC adapter: the public headers and the code every backend shares here, one folder per
# stack behind them. Each backend is a library rtc_<backend> with the same public headers; `rtc` is
# the one the program uses. The backend's own folder is on its include path, so the shared files
# reach its connection_core.hpp and channel_core.hpp.
set(RTC_BACKEND libtgowt CACHE STRING "The WebRTC stack behind the rtc library: libtgowt or pion")
set_property(CACHE RTC_BACKEND PROPERTY STRINGS libtgowt pion)
if(WIN32)
  set(RTC_BACKEND pion CACHE STRING "" FORCE)
endif()
set(RTC_DIR ${CMAKE_CURRENT_LIST_DIR})

function(add_rtc_backend name)
  add_library(rtc_${name} STATIC
    ${RTC_DIR}/data_channel.cpp ${RTC_DIR}/peer_connection.cpp ${RTC_DIR}/sdp_filter.cpp
    ${ARGN})
  target_include_directories(rtc_${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
    PRIVATE ${RTC_DIR}/${name})
  target_link_libraries(rtc_${name} PUBLIC Threads::Threads)
endfunction()

# libwebrtc cannot be built for Windows; Pion is always built, so its adapter is tested everywhere.
if(RTC_BACKEND STREQUAL "libtgowt")
  include(${RTC_DIR}/libtgowt/libtgowt.cmake)
endif()
include(${RTC_DIR}/pion/pion.cmake)
add_library(rtc ALIAS rtc_${RTC_BACKEND})
