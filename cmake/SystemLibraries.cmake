# Libraries the program opens itself on first use (platform/runtime/system_library.h) instead of
# linking them: their headers are used as usual, and the code is given the soname that linking
# would have recorded, so that it opens the very library it was compiled against.

# out: the soname of a shared library, given as its file, an imported library target, or an
# imported interface target that links one file (as pkg_check_modules makes them).
function(lindro_soname out library)
  set(file "")
  if(TARGET ${library})
    foreach(property IMPORTED_LOCATION IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION_RELWITHDEBINFO
                     IMPORTED_LOCATION_NOCONFIG)
      get_target_property(file ${library} ${property})
      if(file)
        break()
      endif()
    endforeach()
    if(NOT file)
      get_target_property(linked ${library} INTERFACE_LINK_LIBRARIES)
      foreach(entry IN LISTS linked)
        if(EXISTS "${entry}")
          set(file ${entry})
          break()
        endif()
      endforeach()
    endif()
  elseif(EXISTS "${library}")
    set(file ${library})
  endif()
  if(NOT file)
    message(FATAL_ERROR "${library}: no library file")
  endif()
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT dump MATCHES "SONAME +([^\n ]+)")
    message(FATAL_ERROR "${file}: no soname")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# The target compiles against the library's headers (those of a target, or the include folder
# given after the definition) and is told its soname in the definition given (name="soname"),
# without linking it.
function(lindro_use_on_first_use target scope library definition)
  lindro_soname(soname ${library})
  if(TARGET ${library})
    target_include_directories(${target} SYSTEM ${scope} $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  endif()
  target_compile_definitions(${target} ${scope} ${definition}="${soname}")
  target_link_libraries(${target} ${scope} platform_runtime)
endfunction()
