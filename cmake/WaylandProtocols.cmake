# Where the Wayland protocols' XML lives: WAYLAND_PROTOCOLS_DIR (wayland-protocols) and
# PLASMA_WAYLAND_PROTOCOLS_DIR (plasma-wayland-protocols).
#
# ostavel_wayland_client_protocol(TARGET XML)
# Generates the client header and the interface code of one Wayland protocol with
# wayland-scanner and adds both to TARGET; its sources include "<name>-client-protocol.h".
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_SCANNER OR NOT WAYLAND_PROTOCOLS_DIR)
    message(FATAL_ERROR "wayland-scanner and wayland-protocols are needed (scripts/deps.sh run)")
endif()
find_package(PlasmaWaylandProtocols REQUIRED CONFIG)

function(ostavel_wayland_client_protocol target xml)
    get_filename_component(name "${xml}" NAME_WE)
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols")
    set(header "${dir}/${name}-client-protocol.h")
    set(code "${dir}/${name}-protocol.c")
    add_custom_command(OUTPUT "${header}" "${code}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
        COMMAND "${WAYLAND_SCANNER}" client-header "${xml}" "${header}"
        COMMAND "${WAYLAND_SCANNER}" private-code "${xml}" "${code}"
        DEPENDS "${xml}"
        COMMENT "Generating the Wayland client code of ${name}"
        VERBATIM)
    target_sources(${target} PRIVATE "${header}" "${code}")
    target_include_directories(${target} PRIVATE "${dir}")
endfunction()
