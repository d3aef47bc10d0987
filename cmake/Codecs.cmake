# The take's compressed formats: libFLAC, and libopus with libogg for Ogg Opus,
# as the interface library `orlenda_codecs`. Natively Debian's static libraries (or, with
# ORLENDA_STATIC_CODECS off, its shared ones), found through pkg-config; for Windows the
# static mingw-w64 builds that scripts/mingw-codecs.sh makes from
# Debian's source packages of the same versions, cached outside the source tree.
add_library(orlenda_codecs INTERFACE)
if(WIN32)
  set(ORLENDA_CODECS_DIR /var/cache/orlenda/mingw64-codecs CACHE PATH
    "Prefix of the cross-built static codec libraries (scripts/mingw-codecs.sh)")
  set(_codec_libs opus FLAC ogg)
  foreach(name ${_codec_libs})
    if(NOT EXISTS "${ORLENDA_CODECS_DIR}/lib/lib${name}.a")
      message(FATAL_ERROR "${ORLENDA_CODECS_DIR}/lib/lib${name}.a not found: run scripts/bootstrap.sh (scripts/mingw-codecs.sh) or set ORLENDA_CODECS_DIR")
    endif()
    target_link_libraries(orlenda_codecs INTERFACE "${ORLENDA_CODECS_DIR}/lib/lib${name}.a")
  endforeach()
  # opus is built with its hardening (_FORTIFY_SOURCE): its checked copies come from GCC's
  # libssp, linked in statically like the rest.
  target_link_libraries(orlenda_codecs INTERFACE ssp)
  target_include_directories(orlenda_codecs SYSTEM INTERFACE "${ORLENDA_CODECS_DIR}/include")
  # The static libFLAC, not its DLL's imports.
  target_compile_definitions(orlenda_codecs INTERFACE FLAC__NO_DLL)
  message(STATUS "Codecs: static, from ${ORLENDA_CODECS_DIR}")
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ORLENDA_CODEC_LIBS REQUIRED IMPORTED_TARGET flac opus ogg)
  # The executable that the packages carry must run where none of the codecs is installed:
  # by default they are linked in from Debian's static libraries (the -dev packages ship
  # them), so that it needs only the C and C++ runtimes.
  option(ORLENDA_STATIC_CODECS "Link libFLAC, libopus and libogg statically" ON)
  if(ORLENDA_STATIC_CODECS)
    set(_codec_archives "")
    foreach(name FLAC opus ogg)  # libFLAC uses libogg: the order matters to the linker
      find_library(ORLENDA_${name}_ARCHIVE NAMES lib${name}.a
        HINTS ${ORLENDA_CODEC_LIBS_LIBRARY_DIRS} REQUIRED)
      list(APPEND _codec_archives "${ORLENDA_${name}_ARCHIVE}")
    endforeach()
    target_link_libraries(orlenda_codecs INTERFACE ${_codec_archives} m)
    target_include_directories(orlenda_codecs SYSTEM INTERFACE ${ORLENDA_CODEC_LIBS_INCLUDE_DIRS})
    target_compile_options(orlenda_codecs INTERFACE ${ORLENDA_CODEC_LIBS_CFLAGS_OTHER})
  else()
    target_link_libraries(orlenda_codecs INTERFACE PkgConfig::ORLENDA_CODEC_LIBS)
  endif()
  message(STATUS "Codecs: flac ${ORLENDA_CODEC_LIBS_flac_VERSION}, opus ${ORLENDA_CODEC_LIBS_opus_VERSION}, ogg ${ORLENDA_CODEC_LIBS_ogg_VERSION}")
endif()
