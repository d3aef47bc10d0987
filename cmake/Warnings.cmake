option(ORLENDA_WERROR "Treat compiler warnings as errors" ON)

# The project's warning level for one of its own targets (never for the audio library's code).
function(orlenda_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${ORLENDA_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${ORLENDA_WERROR}>:-Werror>)
  endif()
endfunction()
