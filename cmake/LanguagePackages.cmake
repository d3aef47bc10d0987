# The recorder as packages for the app's own language, made by the native build's
# `packages` target (`cmake --build --preset linux --target packages`) beside the .deb: the
# main npm package, one npm package per platform, and one wheel per platform (the list is in
# MakeLanguagePackages.cmake, and the files made in language-packages.txt). The Linux x64
# ones hold the executable of this build (with its X11 overlay's module beside it, where it
# looks for it), the Windows x64 ones that of the Windows build (ORLENDA_WINDOWS_BUILD_DIR),
# all stripped; all take the version of project().
if(WIN32)
  return()
endif()

find_program(ORLENDA_NPM npm)
# Debian's interpreter, which has python3-build and python3-setuptools.
find_program(ORLENDA_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(ORLENDA_MINGW_STRIP x86_64-w64-mingw32-strip)
find_program(ORLENDA_OBJDUMP NAMES objdump)

set(orlenda_windows_exe "${ORLENDA_WINDOWS_BUILD_DIR}/orlenda-recorder.exe")
set(ORLENDA_NODE_PACKAGE "${CMAKE_BINARY_DIR}/orlenda-recorder-${PROJECT_VERSION}.tgz")
# The names of the files made, one a line: the Linux wheel's name depends on the executable.
set(ORLENDA_LANGUAGE_PACKAGES "${CMAKE_BINARY_DIR}/language-packages.txt")
set(orlenda_stage "${CMAKE_BINARY_DIR}/language-packages")

file(GLOB orlenda_node_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/packages/node/lib/*"
  "${PROJECT_SOURCE_DIR}/packages/node/*.in"
  "${PROJECT_SOURCE_DIR}/packages/node/package.json" "${PROJECT_SOURCE_DIR}/packages/node/README.md")
file(GLOB orlenda_python_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/packages/python/orlenda_recorder/*"
  "${PROJECT_SOURCE_DIR}/packages/python/*.toml" "${PROJECT_SOURCE_DIR}/packages/python/*.py"
  "${PROJECT_SOURCE_DIR}/packages/python/README.md")

add_custom_command(
  OUTPUT "${ORLENDA_LANGUAGE_PACKAGES}"
  COMMAND "${CMAKE_COMMAND}"
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAGE=${orlenda_stage} -DVERSION=${PROJECT_VERSION}
    -DLINUX_EXE=$<TARGET_FILE:orlenda-recorder> -DWINDOWS_EXE=${orlenda_windows_exe}
    "-DLINUX_OVERLAY=$<$<TARGET_EXISTS:orlenda-overlay-x11>:$<TARGET_FILE:orlenda-overlay-x11>>"
    -DSTRIP=${CMAKE_STRIP} -DMINGW_STRIP=${ORLENDA_MINGW_STRIP}
    -DNPM=${ORLENDA_NPM} -DPYTHON=${ORLENDA_SYSTEM_PYTHON} -DOUT_DIR=${CMAKE_BINARY_DIR}
    -DSTAMP=${ORLENDA_LANGUAGE_PACKAGES} -DOBJDUMP=${ORLENDA_OBJDUMP}
    -P "${PROJECT_SOURCE_DIR}/cmake/MakeLanguagePackages.cmake"
  DEPENDS orlenda-recorder $<$<TARGET_EXISTS:orlenda-overlay-x11>:orlenda-overlay-x11>
    "${PROJECT_SOURCE_DIR}/cmake/MakeLanguagePackages.cmake"
    ${orlenda_node_sources} ${orlenda_python_sources} "${orlenda_windows_exe}"
  COMMENT "Making the npm packages and the Python wheels"
  VERBATIM)
add_custom_target(packages
  COMMAND "${CMAKE_CPACK_COMMAND}" --config "${CMAKE_BINARY_DIR}/CPackConfig.cmake"
  DEPENDS "${ORLENDA_LANGUAGE_PACKAGES}" orlenda-recorder
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
  COMMENT "Making the .deb, the npm packages and the Python wheels"
  VERBATIM)
