# The WebRTC adapter: the only code that includes libwebrtc headers.
# Debian built libtg_owt with DCHECKs on and class layouts depend on it: never NDEBUG here.
file(GLOB RTC_SRCS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
if(NOT RTC_SRCS)
  set(RTC_SRCS ${CMAKE_CURRENT_SOURCE_DIR}/empty.cpp)
endif()
add_library(rtc STATIC ${RTC_SRCS})
target_include_directories(rtc PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(rtc PUBLIC Threads::Threads)
