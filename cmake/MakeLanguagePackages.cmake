# Stages and makes the npm package and the Python wheel (run by LanguagePackages.cmake with
# cmake -P). Nothing is fetched: both are built from the sources and the two executables.
foreach(var SOURCE_DIR STAGE VERSION LINUX_EXE WINDOWS_EXE NPM PYTHON OUT_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "MakeLanguagePackages: ${var} is not set (npm, python3 and the build's executables are needed)")
  endif()
endforeach()
if(NOT EXISTS "${WINDOWS_EXE}")
  message(FATAL_ERROR "The packages hold the Windows executable too: build it first "
    "(cmake --preset windows && cmake --build --preset windows); ${WINDOWS_EXE} is missing")
endif()

# Copies an executable into the package, stripped: the build's own keeps its debug data.
function(put_executable from to strip)
  get_filename_component(dir "${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${from}" "${to}")
  if(strip)
    execute_process(COMMAND "${strip}" --strip-all "${to}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(CHMOD "${to}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endfunction()

# npm: package.json with the project's version and without the development dependencies.
set(node "${STAGE}/node")
file(REMOVE_RECURSE "${node}")
file(MAKE_DIRECTORY "${node}")
file(COPY "${SOURCE_DIR}/packages/node/lib" "${SOURCE_DIR}/packages/node/README.md"
  "${SOURCE_DIR}/packages/node/package.json" "${SOURCE_DIR}/LICENSE" DESTINATION "${node}")
execute_process(COMMAND "${NPM}" pkg set "version=${VERSION}" WORKING_DIRECTORY "${node}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${NPM}" pkg delete devDependencies WORKING_DIRECTORY "${node}"
  COMMAND_ERROR_IS_FATAL ANY)
put_executable("${LINUX_EXE}" "${node}/bin/linux-x64/orlenda-recorder" "${STRIP}")
if(LINUX_OVERLAY)  # the executable loads its overlay from beside itself
  put_executable("${LINUX_OVERLAY}" "${node}/bin/linux-x64/orlenda-overlay-x11.so" "${STRIP}")
endif()
put_executable("${WINDOWS_EXE}" "${node}/bin/win32-x64/orlenda-recorder.exe" "${MINGW_STRIP}")
execute_process(COMMAND "${NPM}" pack --silent --pack-destination "${OUT_DIR}"
  WORKING_DIRECTORY "${node}" COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)

# Python: the version module written from the project's version; a wheel without isolation,
# from Debian's setuptools (there is no index to fetch a build back-end from).
set(python "${STAGE}/python")
file(REMOVE_RECURSE "${python}")
file(MAKE_DIRECTORY "${python}")
file(COPY "${SOURCE_DIR}/packages/python/orlenda_recorder" "${SOURCE_DIR}/packages/python/pyproject.toml"
  "${SOURCE_DIR}/packages/python/setup.py" "${SOURCE_DIR}/packages/python/README.md" "${SOURCE_DIR}/LICENSE"
  DESTINATION "${python}" PATTERN __pycache__ EXCLUDE)
file(WRITE "${python}/orlenda_recorder/_version.py" "__version__ = \"${VERSION}\"\n")
put_executable("${LINUX_EXE}" "${python}/orlenda_recorder/bin/linux-x64/orlenda-recorder" "${STRIP}")
if(LINUX_OVERLAY)
  put_executable("${LINUX_OVERLAY}" "${python}/orlenda_recorder/bin/linux-x64/orlenda-overlay-x11.so"
    "${STRIP}")
endif()
put_executable("${WINDOWS_EXE}" "${python}/orlenda_recorder/bin/win32-x64/orlenda-recorder.exe" "${MINGW_STRIP}")
execute_process(COMMAND "${PYTHON}" -m build --no-isolation --wheel --outdir "${OUT_DIR}" "${python}"
  WORKING_DIRECTORY "${python}" COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
