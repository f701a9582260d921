# The libwebrtc backend: the only code that includes libwebrtc headers (Debian's libtgowt-dev).
# Debian built libtg_owt with DCHECKs on and class layouts depend on it: never NDEBUG here. The public
# headers include nothing of the stack, so the rest of the program builds without these settings.
file(GLOB RTC_LIBTGOWT_SRCS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_rtc_backend(libtgowt ${RTC_LIBTGOWT_SRCS})

# Data channels only, so the lean link line suffices: the package's CMake target would drag in
# ffmpeg, glib, X11 and the media codecs for nothing.
find_path(TG_OWT_INCLUDE_DIR api/peer_connection_interface.h PATH_SUFFIXES tg_owt REQUIRED)
find_library(TG_OWT_LIBRARY NAMES libtg_owt.a tg_owt REQUIRED)
find_library(SRTP2_LIBRARY srtp2 REQUIRED)
set(RTC_ABSL_LIBS)
foreach(lib strings strings_internal bad_optional_access bad_variant_access throw_delegate
            raw_logging_internal)
  find_library(ABSL_${lib}_LIBRARY absl_${lib} REQUIRED)
  list(APPEND RTC_ABSL_LIBS ${ABSL_${lib}_LIBRARY})
endforeach()

add_library(tg_owt_data STATIC IMPORTED)
set_target_properties(tg_owt_data PROPERTIES
  IMPORTED_LOCATION ${TG_OWT_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${TG_OWT_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES "${SRTP2_LIBRARY};OpenSSL::SSL;OpenSSL::Crypto;${RTC_ABSL_LIBS};Threads::Threads;${CMAKE_DL_LIBS}")

target_link_libraries(rtc_libtgowt PRIVATE tg_owt_data)
# The defines the stack's headers were built with (from the package's CMake targets).
target_compile_definitions(rtc_libtgowt PRIVATE
  WEBRTC_POSIX WEBRTC_LINUX WEBRTC_HAVE_SCTP WEBRTC_HAVE_DCSCTP WEBRTC_LIBRARY_IMPL
  WEBRTC_ENABLE_PROTOBUF=0 WEBRTC_NON_STATIC_TRACE_EVENT_HANDLERS=1 RTC_DISABLE_TRACE_EVENTS
  WEBRTC_APM_DEBUG_DUMP=0 NO_MAIN_THREAD_WRAPPING BWE_TEST_LOGGING_COMPILE_TIME_ENABLE=0)
target_compile_options(rtc_libtgowt PRIVATE -UNDEBUG)
