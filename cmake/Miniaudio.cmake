# Finds the system's miniaudio header (0.11 series), stages it alone in the build tree (a
# cross build must not put the host's /usr/include on its path) and compiles the library's
# implementation once, as the static library `miniaudio`.
find_path(MINIAUDIO_INCLUDE_DIR miniaudio.h
  PATHS /usr/include /usr/local/include
  NO_CMAKE_FIND_ROOT_PATH
  DOC "Folder holding miniaudio.h (0.11 series)")
if(NOT MINIAUDIO_INCLUDE_DIR)
  message(FATAL_ERROR "miniaudio.h not found: install libminiaudio-dev (scripts/bootstrap.sh) or set MINIAUDIO_INCLUDE_DIR")
endif()

file(STRINGS "${MINIAUDIO_INCLUDE_DIR}/miniaudio.h" _ma_major REGEX "^#define MA_VERSION_MAJOR[ \t]+[0-9]+")
file(STRINGS "${MINIAUDIO_INCLUDE_DIR}/miniaudio.h" _ma_minor REGEX "^#define MA_VERSION_MINOR[ \t]+[0-9]+")
file(STRINGS "${MINIAUDIO_INCLUDE_DIR}/miniaudio.h" _ma_revision REGEX "^#define MA_VERSION_REVISION[ \t]+[0-9]+")
string(REGEX REPLACE ".*[ \t]([0-9]+)$" "\\1" _ma_major "${_ma_major}")
string(REGEX REPLACE ".*[ \t]([0-9]+)$" "\\1" _ma_minor "${_ma_minor}")
string(REGEX REPLACE ".*[ \t]([0-9]+)$" "\\1" _ma_revision "${_ma_revision}")
if(NOT _ma_major STREQUAL "0" OR NOT _ma_minor STREQUAL "11")
  message(FATAL_ERROR "miniaudio 0.11 is required; ${MINIAUDIO_INCLUDE_DIR}/miniaudio.h is ${_ma_major}.${_ma_minor}")
endif()
message(STATUS "miniaudio ${_ma_major}.${_ma_minor}.${_ma_revision} from ${MINIAUDIO_INCLUDE_DIR}")

set(_ma_staged "${CMAKE_BINARY_DIR}/miniaudio-include")
configure_file("${MINIAUDIO_INCLUDE_DIR}/miniaudio.h" "${_ma_staged}/miniaudio.h" COPYONLY)

add_library(miniaudio STATIC "${PROJECT_SOURCE_DIR}/capture/miniaudio_impl.c")
target_include_directories(miniaudio SYSTEM PUBLIC "${_ma_staged}")
target_include_directories(miniaudio PRIVATE "${PROJECT_SOURCE_DIR}")
find_package(Threads REQUIRED)
if(WIN32)
  target_link_libraries(miniaudio PUBLIC ole32)
else()
  target_link_libraries(miniaudio PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)
endif()
