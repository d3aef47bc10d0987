# An executable that may load the X11 overlay's module: it exports the one symbol the module
# takes from it, and builds the module with it.
function(orlenda_overlay_exports target)
  target_link_options(${target} PRIVATE
    "-Wl,--dynamic-list=${PROJECT_SOURCE_DIR}/overlay/overlay_exports_x11.list")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    "${PROJECT_SOURCE_DIR}/overlay/overlay_exports_x11.list")
  add_dependencies(${target} orlenda-overlay-x11)
endfunction()
