# The C++ runtime linked into an executable instead of loaded beside it: one shared library
# fewer to depend on, and less resident memory. The Windows toolchain links everything
# statically already; MSVC picks its runtime by other means.
function(orlenda_static_runtime target)
  if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
