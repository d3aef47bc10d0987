# The recorder as a package for the app's own language, made by the native build's
# `packages` target (`cmake --build --preset linux --target packages`) beside the .deb:
#   orlenda-recorder-VERSION.tgz                    the npm package (npm pack)
#   orlenda_recorder-VERSION-py3-none-any.whl       the Python package (python3 -m build)
# Each holds the Linux x64 executable of this build (with its X11 overlay's module beside it,
# where it looks for it) and the Windows x64 one of the Windows build
# (ORLENDA_WINDOWS_BUILD_DIR), all stripped, and takes the version of project().
if(WIN32)
  return()
endif()

find_program(ORLENDA_NPM npm)
# Debian's interpreter, which has python3-build and python3-setuptools.
find_program(ORLENDA_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(ORLENDA_MINGW_STRIP x86_64-w64-mingw32-strip)

set(orlenda_windows_exe "${ORLENDA_WINDOWS_BUILD_DIR}/orlenda-recorder.exe")
set(ORLENDA_NODE_PACKAGE "${CMAKE_BINARY_DIR}/orlenda-recorder-${PROJECT_VERSION}.tgz")
set(ORLENDA_PYTHON_WHEEL "${CMAKE_BINARY_DIR}/orlenda_recorder-${PROJECT_VERSION}-py3-none-any.whl")
set(orlenda_stage "${CMAKE_BINARY_DIR}/language-packages")

file(GLOB orlenda_node_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/packages/node/lib/*"
  "${PROJECT_SOURCE_DIR}/packages/node/package.json" "${PROJECT_SOURCE_DIR}/packages/node/README.md")
file(GLOB orlenda_python_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/packages/python/orlenda_recorder/*"
  "${PROJECT_SOURCE_DIR}/packages/python/*.toml" "${PROJECT_SOURCE_DIR}/packages/python/*.py"
  "${PROJECT_SOURCE_DIR}/packages/python/README.md")

add_custom_command(
  OUTPUT "${ORLENDA_NODE_PACKAGE}" "${ORLENDA_PYTHON_WHEEL}"
  COMMAND "${CMAKE_COMMAND}"
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAGE=${orlenda_stage} -DVERSION=${PROJECT_VERSION}
    -DLINUX_EXE=$<TARGET_FILE:orlenda-recorder> -DWINDOWS_EXE=${orlenda_windows_exe}
    "-DLINUX_OVERLAY=$<$<TARGET_EXISTS:orlenda-overlay-x11>:$<TARGET_FILE:orlenda-overlay-x11>>"
    -DSTRIP=${CMAKE_STRIP} -DMINGW_STRIP=${ORLENDA_MINGW_STRIP}
    -DNPM=${ORLENDA_NPM} -DPYTHON=${ORLENDA_SYSTEM_PYTHON} -DOUT_DIR=${CMAKE_BINARY_DIR}
    -P "${PROJECT_SOURCE_DIR}/cmake/MakeLanguagePackages.cmake"
  DEPENDS orlenda-recorder $<$<TARGET_EXISTS:orlenda-overlay-x11>:orlenda-overlay-x11>
    "${PROJECT_SOURCE_DIR}/cmake/MakeLanguagePackages.cmake"
    ${orlenda_node_sources} ${orlenda_python_sources}
  COMMENT "Making the npm package and the Python wheel"
  VERBATIM)
add_custom_target(packages
  COMMAND "${CMAKE_CPACK_COMMAND}" --config "${CMAKE_BINARY_DIR}/CPackConfig.cmake"
  DEPENDS "${ORLENDA_NODE_PACKAGE}" "${ORLENDA_PYTHON_WHEEL}" orlenda-recorder
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
  COMMENT "Making the .deb, the npm package and the Python wheel"
  VERBATIM)
