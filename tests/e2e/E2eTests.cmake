# End-to-end suites: Python scripts (standard library only) that start the real executables.
# The native build registers them for itself and, when the Windows build folder is given,
# for the Windows executables under Wine, so that one ctest run covers both builds.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ORLENDA_WINDOWS_BUILD_DIR "" CACHE PATH "Windows build folder whose executables are tested under Wine")
set(ORLENDA_ARTEFACTS "${CMAKE_BINARY_DIR}/artefacts")
file(MAKE_DIRECTORY "${ORLENDA_ARTEFACTS}")

# orlenda_e2e(NAME script PLATFORMS linux windows [LOCKS lock ...])
function(orlenda_e2e name)
  cmake_parse_arguments(E "" "SCRIPT" "PLATFORMS;LOCKS" ${ARGN})
  foreach(platform IN LISTS E_PLATFORMS)
    if(platform STREQUAL "linux")
      set(exe "$<TARGET_FILE:orlenda-recorder>")
      set(fault "$<TARGET_FILE:orlenda-fault-recorder>")
    elseif(ORLENDA_WINDOWS_BUILD_DIR)
      set(exe "${ORLENDA_WINDOWS_BUILD_DIR}/orlenda-recorder.exe")
      set(fault "${ORLENDA_WINDOWS_BUILD_DIR}/tests/orlenda-fault-recorder.exe")
    else()
      continue()
    endif()
    add_test(NAME ${platform}.e2e.${name}
      COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/e2e/${E_SCRIPT}" -v)
    set_tests_properties(${platform}.e2e.${name} PROPERTIES
      ENVIRONMENT "ORLENDA_PLATFORM=${platform};ORLENDA_EXE=${exe};ORLENDA_FAULT_EXE=${fault};ORLENDA_ARTEFACTS=${ORLENDA_ARTEFACTS}"
      TIMEOUT 600)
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
endif()

# Suites are registered below, one line each.
orlenda_e2e(protocol SCRIPT recorder_e2e.py PLATFORMS linux windows LOCKS audio)
orlenda_e2e(startup SCRIPT startup_e2e.py PLATFORMS linux windows)
orlenda_e2e(audio SCRIPT audio_e2e.py PLATFORMS linux windows LOCKS audio)
# The overlay suites run natively too when the native build has the X11 overlay.
set(overlay_platforms windows)
if(ORLENDA_OVERLAY_X11)
  set(overlay_platforms linux windows)
endif()
orlenda_e2e(screenshot SCRIPT overlay_screenshot_e2e.py PLATFORMS ${overlay_platforms} LOCKS display audio)
orlenda_e2e(overlay SCRIPT overlay_e2e.py PLATFORMS ${overlay_platforms} LOCKS display)
if(ORLENDA_OVERLAY_X11)
  orlenda_e2e(overlay-x11 SCRIPT overlay_x11_e2e.py PLATFORMS linux LOCKS display)
endif()
