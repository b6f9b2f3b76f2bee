# What every Wayland part of the build shares: the scanner and the protocols'
# XML found once, and the one way protocol code is generated from the XML.
#
# SPARKS_WAYLAND (ON) builds the Wayland parts where their pieces are found;
# OFF leaves them out as if none were (the program for X11 alone, the idle
# watcher with its X11 and GNOME sources).
option(SPARKS_WAYLAND "Build the Wayland parts where their libraries and protocol files are found" ON)

# Sets SPARKS_WAYLAND_SCANNER (wayland-scanner) and SPARKS_WAYLAND_PROTOCOLS
# (wayland-protocols' folder of XML) in the caller's scope; empty where they
# are not found, or where SPARKS_WAYLAND is off.
macro(sparks_find_wayland_tools)
  set(SPARKS_WAYLAND_SCANNER "")
  set(SPARKS_WAYLAND_PROTOCOLS "")
  if(SPARKS_WAYLAND)
    find_package(PkgConfig)
    if(PKG_CONFIG_FOUND)
      pkg_get_variable(SPARKS_WAYLAND_PROTOCOLS wayland-protocols pkgdatadir)
      pkg_get_variable(SPARKS_WAYLAND_SCANNER wayland-scanner wayland_scanner)
    endif()
  endif()
endmacro()

# Client code for the protocol `name` from its description `xml`: the header
# and the private code, generated into `dir` at build time; both are appended
# to the list named `sources`.
function(sparks_wayland_protocol dir sources name xml)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(
    OUTPUT ${dir}/${name}-client-protocol.h ${dir}/${name}-protocol.c
    COMMAND ${SPARKS_WAYLAND_SCANNER} client-header ${xml} ${dir}/${name}-client-protocol.h
    COMMAND ${SPARKS_WAYLAND_SCANNER} private-code ${xml} ${dir}/${name}-protocol.c
    DEPENDS ${xml} VERBATIM)
  set(${sources} ${${sources}} ${dir}/${name}-protocol.c ${dir}/${name}-client-protocol.h PARENT_SCOPE)
endfunction()
