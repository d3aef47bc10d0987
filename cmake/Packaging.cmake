# Release packages, made by `cmake --build --preset windows|linux --target package`:
#   Windows: orlenda-recorder-VERSION-win64.zip, the executable beside the README, the
#            license, the screenshot that the README shows and the protocol's schema;
#   Linux:   orlenda-recorder_VERSION_amd64.deb, installing /usr/bin/orlenda-recorder with
#            its documentation where Debian keeps it.
# VERSION is the project's version and nothing else.
set(CPACK_PACKAGE_NAME orlenda-recorder)
set(CPACK_PACKAGE_VENDOR "The Orlenda recorder developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "records one spoken passage for a dictation application")
# Lines of at most 80 characters: Debian shows them as they are.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A small program that a dictation application starts as a child process to\n"
  "record the microphone into a file: WAV (16-bit PCM), FLAC or Ogg Opus, mono,\n"
  "16 kHz. It reports the input level on standard output and ends when the\n"
  "parent writes STOP or CANCEL on its standard input; a session records many\n"
  "takes, and the take's audio can be streamed to the parent as it records.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  install(TARGETS orlenda-recorder RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  install(FILES docs/overlay.png DESTINATION docs)  # where the README's image link finds it
  install(FILES docs/protocol.schema.json DESTINATION docs)  # and its link to the schema
  # The codecs linked in: their Debian copyright files, license texts included.
  foreach(name flac opus libogg)
    install(FILES "${ORLENDA_CODECS_DIR}/licenses/${name}.copyright" DESTINATION licenses
      RENAME ${name}.txt)
  endforeach()

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "orlenda-recorder-${PROJECT_VERSION}-win64")
else()
  set(ORLENDA_PACKAGE_MAINTAINER
    "Orlenda recorder maintainers <maintainers@users.noreply.c-seed-ce321098.example>"
    CACHE STRING "The Debian package's Maintainer field")
  set(orlenda_doc_dir share/doc/orlenda-recorder)
  set(orlenda_staged "${CMAKE_BINARY_DIR}/package")

  # Debian wants the changelog and the manual page compressed with no time stamp inside, so
  # that the same sources give the same package. The date honours SOURCE_DATE_EPOCH.
  string(TIMESTAMP ORLENDA_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(cmake/debian/changelog.in "${orlenda_staged}/changelog" @ONLY)
  configure_file(docs/orlenda-recorder.1 "${orlenda_staged}/orlenda-recorder.1" COPYONLY)
  foreach(name changelog orlenda-recorder.1)
    execute_process(COMMAND gzip -9nc "${orlenda_staged}/${name}"
      OUTPUT_FILE "${orlenda_staged}/${name}.gz" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()

  install(TARGETS orlenda-recorder RUNTIME DESTINATION bin)
  if(ORLENDA_OVERLAY_X11)
    # Where the executable looks for its overlay's module: ../lib/orlenda-recorder/.
    install(TARGETS orlenda-overlay-x11 LIBRARY DESTINATION lib/orlenda-recorder
      PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  install(FILES "${orlenda_staged}/orlenda-recorder.1.gz" DESTINATION share/man/man1)
  install(FILES README.md cmake/debian/copyright "${orlenda_staged}/changelog.gz" DESTINATION ${orlenda_doc_dir})
  install(FILES docs/protocol.schema.json DESTINATION ${orlenda_doc_dir}/docs)
  if(ORLENDA_STATIC_CODECS)
    # The codecs linked in: their Debian copyright files, license texts included.
    foreach(entry flac|libflac-dev opus|libopus0 libogg|libogg-dev)
      string(REPLACE "|" ";" entry "${entry}")
      list(GET entry 0 name)
      list(GET entry 1 debian_package)
      install(FILES "/usr/share/doc/${debian_package}/copyright" DESTINATION ${orlenda_doc_dir}/licenses
        RENAME ${name}.txt)
    endforeach()
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORLENDA_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The audio library loads its back-ends' client libraries at run time, where dpkg-shlibdeps
  # cannot see them; without either one the recorder finds no capture device.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpulse0 | libasound2")
  if(ORLENDA_OVERLAY_X11)
    # The overlay's glyphs are set in DejaVu Sans and its labels in DejaVu Sans Condensed;
    # fontconfig finds stand-ins without them, and the labels' size keeps the defaults whole.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
      "${CPACK_DEBIAN_PACKAGE_RECOMMENDS}, fonts-dejavu-core, fonts-dejavu-extra")
  endif()
endif()

include(CPack)
