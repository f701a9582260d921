# System DLLs that are not among Windows' known DLLs (which it always takes from System32) are
# looked for in the program's own folder first when imported plainly: often Downloads, where a
# planted file of that name would load, elevated when the program is. These are linked
# delay-loaded instead: the first call loads the DLL, by then platform::init has limited the
# search to System32 (SetDefaultDllDirectories). The delay-import library is made from mingw's
# own import library (its names) with dlltool, once per build folder.
function(delay_loaded_library name)
  set(dir ${CMAKE_BINARY_DIR}/delay-load)
  set(lib ${dir}/lib${name}_delay.a)
  set(import /usr/${MINGW_TRIPLE}/lib/lib${name}.a)
  if(NOT EXISTS ${lib} OR ${import} IS_NEWER_THAN ${lib})
    file(MAKE_DIRECTORY ${dir})
    execute_process(COMMAND ${CMAKE_NM} ${import} OUTPUT_VARIABLE symbols RESULT_VARIABLE listed)
    string(REGEX MATCHALL "I __imp_[A-Za-z0-9_]+" imports "${symbols}")
    list(TRANSFORM imports REPLACE "^I __imp_" "")
    list(REMOVE_DUPLICATES imports)
    list(JOIN imports "\n" exports)
    file(WRITE ${dir}/${name}.def "LIBRARY ${name}.dll\nEXPORTS\n${exports}\n")
    execute_process(COMMAND ${CMAKE_DLLTOOL} -d ${dir}/${name}.def -y ${lib} -D ${name}.dll
                    RESULT_VARIABLE made)
    if(NOT listed EQUAL 0 OR NOT made EQUAL 0 OR NOT imports)
      message(FATAL_ERROR "no delay-import library for ${name}.dll (${import})")
    endif()
  endif()
  add_library(delay_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(delay_${name} PROPERTIES IMPORTED_LOCATION ${lib})
endfunction()

foreach(dll winhttp bcrypt mswsock)
  delay_loaded_library(${dll})
endforeach()
