# Finds the system's nlohmann-json headers (header only) and stages them alone in the build
# tree, as the miniaudio header is: a cross build must not put the host's /usr/include on its
# path. The interface library `nlohmann_json` carries the staged folder.
find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp
  PATHS /usr/include /usr/local/include
  NO_CMAKE_FIND_ROOT_PATH
  DOC "Folder holding nlohmann/json.hpp (nlohmann-json3-dev)")
if(NOT NLOHMANN_JSON_INCLUDE_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (scripts/bootstrap.sh) or set NLOHMANN_JSON_INCLUDE_DIR")
endif()

set(_nlohmann_staged "${CMAKE_BINARY_DIR}/nlohmann-include")
file(COPY "${NLOHMANN_JSON_INCLUDE_DIR}/nlohmann" DESTINATION "${_nlohmann_staged}")

add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE "${_nlohmann_staged}")
