# Debian package: documents lintian wants, and the DEB generator's settings. Included from
# packaging/CMakeLists.txt before CPack.

# No mail host serves this project. The .invalid top-level domain is reserved never to
# resolve (RFC 2606), so the address says so openly; set a real one here when there is one.
set(FSC_DEB_MAINTAINER "floor-sensor-config maintainers <maintainers@floor-sensor-config.invalid>"
    CACHE STRING "Maintainer of the Debian package, 'name <address>'")

find_program(FSC_GZIP gzip REQUIRED)
set(fsc_doc_dir ${CMAKE_CURRENT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${fsc_doc_dir})

# Compressed at configure time, so that cpack works after building only the programs.
# -n keeps the name and time out of the header, as lintian asks.
function(fsc_configure_gzip input output)
    configure_file(${input} ${fsc_doc_dir}/${output} @ONLY)
    execute_process(COMMAND ${FSC_GZIP} -9nc ${fsc_doc_dir}/${output}
                    OUTPUT_FILE ${fsc_doc_dir}/${output}.gz COMMAND_ERROR_IS_FATAL ANY)
endfunction()

fsc_configure_gzip(man/floor-sensor-config.1.in floor-sensor-config.1)
fsc_configure_gzip(man/floor-sensor-sim.1.in floor-sensor-sim.1)
# The package's version has no Debian revision, which makes it native: its changelog is
# changelog.gz, not changelog.Debian.gz.
fsc_configure_gzip(changelog.in changelog)

install(FILES ${fsc_doc_dir}/floor-sensor-config.1.gz ${fsc_doc_dir}/floor-sensor-sim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES copyright ${fsc_doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The technicians' guide, which F1 opens (it is looked for there, from the program's folder).
install(FILES ${FSC_GUIDE_HTML} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FSC_DEB_MAINTAINER}")
# CPack puts the summary in front as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "floor-sensor-config is a desktop tool for elevator technicians. It is the
MODBUS RTU master of a floor sensor on a serial line, usually through a USB
to RS-485 adapter: it finds the sensor's baud rate and address, sets its
detection mode and type, builds and uploads the table that maps the shaft's
layers to the floors the elevator displays, polls the current floor, and
shows every frame on the line as hex. The window's texts are Chinese.

The package also holds floor-sensor-sim, a virtual sensor on a
pseudo-terminal, for trying the tool without an elevator.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps computes the libraries the programs link; it cannot see what Qt loads at
# run time: the platform plugins, and the fonts for the window's Chinese texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
