# Stages and makes the npm packages and the Python wheels (run by LanguagePackages.cmake with
# cmake -P). Nothing is fetched: all are built from the sources and the two executables.
#   orlenda-recorder-VERSION.tgz                       the main npm package, no executable
#   orlenda-recorder-linux-x64-VERSION.tgz             its platform packages (os, cpu), each
#   orlenda-recorder-win32-x64-VERSION.tgz             an optional dependency at VERSION
#   orlenda_recorder-VERSION-py3-none-manylinux_2_N_x86_64.whl   one wheel per platform, N the
#   orlenda_recorder-VERSION-py3-none-win_amd64.whl              newest glibc symbol it needs
# STAMP is written last, naming the files made.
foreach(var SOURCE_DIR STAGE VERSION LINUX_EXE WINDOWS_EXE NPM PYTHON OUT_DIR STAMP OBJDUMP)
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

# The packages carry an executable that must start where nothing else is installed: it may
# need the C and C++ runtimes and nothing more.
execute_process(COMMAND "${OBJDUMP}" -p "${LINUX_EXE}" OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${dynamic}")
foreach(entry IN LISTS needed)
  string(REGEX REPLACE "NEEDED +" "" library "${entry}")
  if(NOT library MATCHES "^(libc|libm|libstdc\\+\\+|libgcc_s|ld-linux-x86-64|libpthread|libdl|librt)\\.so")
    message(FATAL_ERROR "${LINUX_EXE} needs ${library}: the packages' executable may need only "
      "the C and C++ runtimes (configure with ORLENDA_STATIC_CODECS=ON)")
  endif()
endforeach()
# The newest glibc symbol version it needs names its manylinux tag.
execute_process(COMMAND "${OBJDUMP}" -T "${LINUX_EXE}" OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "GLIBC_2\\.[0-9]+" glibc_versions "${symbols}")
set(glibc_minor 17)
foreach(entry IN LISTS glibc_versions)
  string(REGEX REPLACE "GLIBC_2\\." "" minor "${entry}")
  if(minor GREATER glibc_minor)
    set(glibc_minor ${minor})
  endif()
endforeach()
set(linux_wheel_platform "manylinux_2_${glibc_minor}_x86_64")

set(made "")

# The codecs linked into both executables: their Debian copyright files, license texts
# included, go with each platform's package.
function(put_licenses to)
  foreach(entry flac|libflac-dev opus|libopus0 libogg|libogg-dev)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 debian_package)
    file(MAKE_DIRECTORY "${to}")
    file(COPY_FILE "/usr/share/doc/${debian_package}/copyright" "${to}/${name}.txt")
  endforeach()
endfunction()

# npm: the main package with the project's version, its platform packages as optional
# dependencies at that version, and without the development dependencies.
set(node "${STAGE}/node")
file(REMOVE_RECURSE "${node}")
file(MAKE_DIRECTORY "${node}")
file(COPY "${SOURCE_DIR}/packages/node/lib" "${SOURCE_DIR}/packages/node/README.md"
  "${SOURCE_DIR}/packages/node/package.json" "${SOURCE_DIR}/LICENSE" DESTINATION "${node}")
execute_process(COMMAND "${NPM}" pkg set "version=${VERSION}"
  "optionalDependencies.orlenda-recorder-linux-x64=${VERSION}"
  "optionalDependencies.orlenda-recorder-win32-x64=${VERSION}"
  WORKING_DIRECTORY "${node}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${NPM}" pkg delete devDependencies WORKING_DIRECTORY "${node}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${NPM}" pack --silent --pack-destination "${OUT_DIR}"
  WORKING_DIRECTORY "${node}" COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
list(APPEND made "orlenda-recorder-${VERSION}.tgz")

# One npm package per platform: os and cpu make npm install it on that platform only.
foreach(entry "linux|x64|Linux x64|${LINUX_EXE}|orlenda-recorder|${STRIP}"
    "win32|x64|Windows x64|${WINDOWS_EXE}|orlenda-recorder.exe|${MINGW_STRIP}")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 OS)
  list(GET entry 1 CPU)
  list(GET entry 2 WHAT)
  list(GET entry 3 exe)
  list(GET entry 4 exe_name)
  list(GET entry 5 strip)
  set(NAME "orlenda-recorder-${OS}-${CPU}")
  set(stage "${STAGE}/${NAME}")
  file(REMOVE_RECURSE "${stage}")
  configure_file("${SOURCE_DIR}/packages/node/platform-package.json.in" "${stage}/package.json" @ONLY)
  configure_file("${SOURCE_DIR}/packages/node/platform-README.md.in" "${stage}/README.md" @ONLY)
  file(COPY "${SOURCE_DIR}/LICENSE" DESTINATION "${stage}")
  put_executable("${exe}" "${stage}/bin/${exe_name}" "${strip}")
  put_licenses("${stage}/licenses")
  if(OS STREQUAL "linux" AND LINUX_OVERLAY)  # the executable loads its overlay from beside itself
    put_executable("${LINUX_OVERLAY}" "${stage}/bin/orlenda-overlay-x11.so" "${STRIP}")
  endif()
  execute_process(COMMAND "${NPM}" pack --silent --pack-destination "${OUT_DIR}"
    WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
  list(APPEND made "${NAME}-${VERSION}.tgz")
endforeach()

# Python: one wheel per platform, each from a stage that holds that platform's executable
# alone; the version module written from the project's version; built without isolation,
# from Debian's setuptools and wheel (there is no index to fetch a build back-end from).
file(GLOB stale "${OUT_DIR}/orlenda_recorder-${VERSION}-py3-*.whl")
if(stale)
  file(REMOVE ${stale})
endif()
foreach(entry "linux-x64|${linux_wheel_platform}|${LINUX_EXE}|orlenda-recorder|${STRIP}"
    "win32-x64|win_amd64|${WINDOWS_EXE}|orlenda-recorder.exe|${MINGW_STRIP}")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 folder)
  list(GET entry 1 platform)
  list(GET entry 2 exe)
  list(GET entry 3 exe_name)
  list(GET entry 4 strip)
  set(python "${STAGE}/python-${folder}")
  file(REMOVE_RECURSE "${python}")
  file(MAKE_DIRECTORY "${python}")
  file(COPY "${SOURCE_DIR}/packages/python/orlenda_recorder" "${SOURCE_DIR}/packages/python/pyproject.toml"
    "${SOURCE_DIR}/packages/python/setup.py" "${SOURCE_DIR}/packages/python/README.md" "${SOURCE_DIR}/LICENSE"
    DESTINATION "${python}" PATTERN __pycache__ EXCLUDE)
  file(WRITE "${python}/orlenda_recorder/_version.py" "__version__ = \"${VERSION}\"\n")
  put_executable("${exe}" "${python}/orlenda_recorder/bin/${folder}/${exe_name}" "${strip}")
  put_licenses("${python}/orlenda_recorder/licenses")
  if(folder STREQUAL "linux-x64" AND LINUX_OVERLAY)
    put_executable("${LINUX_OVERLAY}" "${python}/orlenda_recorder/bin/linux-x64/orlenda-overlay-x11.so"
      "${STRIP}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "ORLENDA_WHEEL_PLATFORM=${platform}"
    "${PYTHON}" -m build --no-isolation --wheel --outdir "${OUT_DIR}" "${python}"
    WORKING_DIRECTORY "${python}" COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
  list(APPEND made "orlenda_recorder-${VERSION}-py3-none-${platform}.whl")
endforeach()

list(JOIN made "\n" made)
file(WRITE "${STAMP}" "${made}\n")
