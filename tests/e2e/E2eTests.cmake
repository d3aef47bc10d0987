# End-to-end suites: Python scripts (standard library only) that start the real executables.
# The native build registers them for itself and, when the Windows build folder is given,
# for the Windows executables under Wine, so that one ctest run covers both builds.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ORLENDA_WINDOWS_BUILD_DIR "" CACHE PATH "Windows build folder whose executables are tested under Wine")
set(ORLENDA_ARTEFACTS "${CMAKE_BINARY_DIR}/artefacts")
file(MAKE_DIRECTORY "${ORLENDA_ARTEFACTS}")

# orlenda_e2e(NAME SCRIPT script PLATFORMS linux windows [LOCKS lock ...] [ENV VAR=value ...])
function(orlenda_e2e name)
  cmake_parse_arguments(E "" "SCRIPT" "PLATFORMS;LOCKS;ENV" ${ARGN})
  foreach(platform IN LISTS E_PLATFORMS)
    if(platform STREQUAL "linux")
      set(exe "$<TARGET_FILE:orlenda-recorder>")
      set(fault "$<TARGET_FILE:orlenda-fault-recorder>")
      set(send "")
      set(hold "")
    elseif(ORLENDA_WINDOWS_BUILD_DIR)
      set(exe "${ORLENDA_WINDOWS_BUILD_DIR}/orlenda-recorder.exe")
      set(fault "${ORLENDA_WINDOWS_BUILD_DIR}/tests/orlenda-fault-recorder.exe")
      set(send "${ORLENDA_WINDOWS_BUILD_DIR}/tests/orlenda-send-message.exe")
      set(hold "${ORLENDA_WINDOWS_BUILD_DIR}/tests/orlenda-hold-file.exe")
    else()
      continue()
    endif()
    add_test(NAME ${platform}.e2e.${name}
      COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/e2e/${E_SCRIPT}" -v)
    set(env ORLENDA_PLATFORM=${platform} ORLENDA_EXE=${exe} ORLENDA_FAULT_EXE=${fault}
      ORLENDA_SEND_MESSAGE_EXE=${send} ORLENDA_HOLD_FILE_EXE=${hold} ORLENDA_ARTEFACTS=${ORLENDA_ARTEFACTS} ${E_ENV})
    set_tests_properties(${platform}.e2e.${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
    if(E_LOCKS)
      set_tests_properties(${platform}.e2e.${name} PROPERTIES RESOURCE_LOCK "${E_LOCKS}")
    endif()
  endforeach()
endfunction()

if(ORLENDA_WINDOWS_BUILD_DIR)
  # The cross-built unit tests, run under Wine.
  add_test(NAME windows.unit
    COMMAND /usr/lib/wine/wine64 "${ORLENDA_WINDOWS_BUILD_DIR}/tests/orlenda-unit-tests.exe" --gtest_brief=1)
  # No display: the overlay tests check the recorder's path without a window.
  set_tests_properties(windows.unit PROPERTIES ENVIRONMENT_MODIFICATION "DISPLAY=unset:")
  # The tests that need the overlay's window, on the display.
  add_test(NAME windows.unit.display
    COMMAND /usr/lib/wine/wine64 "${ORLENDA_WINDOWS_BUILD_DIR}/tests/orlenda-unit-tests.exe"
      --gtest_brief=1 --gtest_filter=OverlayOnDisplay.*:OverlayDpiChange.*)
  set_tests_properties(windows.unit.display PROPERTIES
    ENVIRONMENT "ORLENDA_REQUIRE_DISPLAY=1" RESOURCE_LOCK display)
endif()

# Suites are registered below, one line each. Every suite that records takes the audio lock:
# some suites mute the shared source, move the default or restart a sound server mid-take,
# and a take recorded meanwhile would hear it.
orlenda_e2e(protocol SCRIPT recorder_e2e.py PLATFORMS linux windows LOCKS audio)
orlenda_e2e(startup SCRIPT startup_e2e.py PLATFORMS linux windows LOCKS audio)
orlenda_e2e(api SCRIPT api_e2e.py PLATFORMS linux windows)
orlenda_e2e(audio SCRIPT audio_e2e.py PLATFORMS linux windows LOCKS audio)
orlenda_e2e(take SCRIPT take_e2e.py PLATFORMS linux windows LOCKS audio)
orlenda_e2e(session_take SCRIPT session_take_e2e.py PLATFORMS linux windows LOCKS audio)
orlenda_e2e(stream SCRIPT stream_e2e.py PLATFORMS linux windows LOCKS audio)
orlenda_e2e(speech-room SCRIPT speech_room_e2e.py PLATFORMS linux windows LOCKS audio)
# The overlay suites run natively too when the native build has the X11 overlay.
set(overlay_platforms windows)
if(ORLENDA_OVERLAY_X11)
  set(overlay_platforms linux windows)
endif()
orlenda_e2e(screenshot SCRIPT overlay_screenshot_e2e.py PLATFORMS ${overlay_platforms} LOCKS display audio)
orlenda_e2e(overlay SCRIPT overlay_e2e.py PLATFORMS ${overlay_platforms} LOCKS display audio)
if(ORLENDA_OVERLAY_X11)
  orlenda_e2e(overlay-x11 SCRIPT overlay_x11_e2e.py PLATFORMS linux LOCKS display audio)
endif()
orlenda_e2e(durability SCRIPT durability_e2e.py PLATFORMS linux windows LOCKS audio)
orlenda_e2e(shutdown SCRIPT shutdown_e2e.py PLATFORMS linux windows LOCKS audio)
orlenda_e2e(session SCRIPT session_e2e.py PLATFORMS windows LOCKS display audio)
orlenda_e2e(paths SCRIPT paths_e2e.py PLATFORMS linux windows LOCKS audio)
# The overlay again on a display at 150 % scale, in a Wine prefix of its own.
orlenda_e2e(screenshot-dpi144 SCRIPT overlay_screenshot_e2e.py PLATFORMS windows
  LOCKS display audio ENV ORLENDA_DPI=144)
orlenda_e2e(overlay-dpi144 SCRIPT overlay_e2e.py PLATFORMS windows LOCKS display audio
  ENV ORLENDA_DPI=144)
orlenda_e2e(devices SCRIPT devices_e2e.py PLATFORMS linux windows LOCKS audio)
orlenda_e2e(examples SCRIPT examples_e2e.py PLATFORMS linux windows LOCKS audio)

# The release packages, each made by its build's package target in a test of its own that
# the package suite requires, so that any run of the suite checks the current sources.
option(ORLENDA_PACKAGE_TESTS "Make and test the release packages (not for sanitizer builds)" ON)
if(ORLENDA_PACKAGE_TESTS)
  orlenda_e2e(package SCRIPT package_e2e.py PLATFORMS linux windows LOCKS display audio)
  set(orlenda_packages
    "linux|${CMAKE_BINARY_DIR}|orlenda-recorder_${PROJECT_VERSION}_amd64.deb"
    "windows|${ORLENDA_WINDOWS_BUILD_DIR}|orlenda-recorder-${PROJECT_VERSION}-win64.zip")
  foreach(entry IN LISTS orlenda_packages)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 platform)
    list(GET entry 1 build_dir)
    list(GET entry 2 file_name)
    if(NOT TEST ${platform}.e2e.package)
      continue()
    endif()
    add_test(NAME ${platform}.package.build
      COMMAND "${CMAKE_COMMAND}" --build "${build_dir}" --target package)
    set_tests_properties(${platform}.package.build PROPERTIES
      FIXTURES_SETUP ${platform}.package TIMEOUT 600)
    set_property(TEST ${platform}.e2e.package APPEND PROPERTY ENVIRONMENT
      "ORLENDA_PACKAGE=${build_dir}/${file_name}" "ORLENDA_VERSION=${PROJECT_VERSION}")
    if(platform STREQUAL "linux" AND ORLENDA_OVERLAY_X11)
      set_property(TEST linux.e2e.package APPEND PROPERTY ENVIRONMENT "ORLENDA_OVERLAY_MODULE=1")
    endif()
    set_tests_properties(${platform}.e2e.package PROPERTIES FIXTURES_REQUIRED ${platform}.package)
  endforeach()
endif()
orlenda_e2e(formats SCRIPT formats_e2e.py PLATFORMS linux windows LOCKS audio)

# The npm packages and the Python wheels, made by the native build's packages target in a test
# of their own, installed as an app installs them, and driven against the real recorder: the
# native one, and the Windows one under Wine through the same protocol tests.
if(ORLENDA_PACKAGE_TESTS AND TARGET packages)
  add_test(NAME linux.packages.build COMMAND "${CMAKE_COMMAND}" --build "${CMAKE_BINARY_DIR}" --target packages)
  # One build at a time in the native build folder: this target makes the .deb too.
  set_tests_properties(linux.packages.build PROPERTIES FIXTURES_SETUP language-packages TIMEOUT 600
    RESOURCE_LOCK native-build-folder)
  if(TEST linux.package.build)
    set_tests_properties(linux.package.build PROPERTIES RESOURCE_LOCK native-build-folder)
  endif()
  orlenda_e2e(packages-node SCRIPT ../packages/node_package_e2e.py PLATFORMS linux windows LOCKS audio)
  orlenda_e2e(packages-python SCRIPT ../packages/python_package_e2e.py PLATFORMS linux windows LOCKS audio)
  # The npm package's own Windows path, under Node for Windows in Wine.
  orlenda_e2e(packages-node-windows SCRIPT ../packages/node_windows_e2e.py PLATFORMS windows LOCKS audio)
  foreach(platform linux windows)
    foreach(suite packages-node packages-python packages-node-windows)
      if(TEST ${platform}.e2e.${suite})
        set_property(TEST ${platform}.e2e.${suite} APPEND PROPERTY ENVIRONMENT
          "ORLENDA_LANGUAGE_PACKAGES=${ORLENDA_LANGUAGE_PACKAGES}"
          "ORLENDA_VERSION=${PROJECT_VERSION}" "ORLENDA_WINDOWS_EXE=${ORLENDA_WINDOWS_BUILD_DIR}/orlenda-recorder.exe"
          "ORLENDA_SYSTEM_PYTHON=${ORLENDA_SYSTEM_PYTHON}")
        set_tests_properties(${platform}.e2e.${suite} PROPERTIES FIXTURES_REQUIRED language-packages)
      endif()
    endforeach()
  endforeach()
endif()
