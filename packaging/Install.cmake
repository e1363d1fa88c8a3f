# Installs the app, the renderer and the plug-in bundles where a Linux system
# looks for them, with the desktop entry, icons, AppStream data, man pages and
# documentation:  cmake --install build [--prefix DIR] [--strip]  (DESTDIR is
# honoured). packaging/DebianPackage.cmake packs the same files into a .deb.
# Sanitizer and fuzzing builds are for testing only and install nothing.
if(ostrel_sanitizer_flags)
    return()
endif()

set(CMAKE_INSTALL_DOCDIR "share/doc/ostrel-compressor" CACHE PATH "Documentation (DOCDIR)")
include(GNUInstallDirs)

# Not multiarch: hosts look in <prefix>/lib/lv2 and <prefix>/lib/vst3. Relative to
# the prefix, or absolute (such as $HOME/.lv2); strings, so a relative value stays so.
set(OSTREL_INSTALL_LV2DIR "lib/lv2" CACHE STRING "Folder for the LV2 bundle: relative to the prefix, or absolute")
set(OSTREL_INSTALL_VST3DIR "lib/vst3" CACHE STRING "Folder for the VST3 bundle: relative to the prefix, or absolute")
set(OSTREL_PACKAGE_MAINTAINER "Ostrel <packages@ostrel.audio>" CACHE STRING
    "Maintainer named in the package and its changelog")

set(ostrel_app_id audio.ostrel.compressor)
set(ostrel_package_sources "${CMAKE_CURRENT_SOURCE_DIR}/packaging/files")
set(ostrel_package_build "${CMAKE_CURRENT_BINARY_DIR}/package-files")
file(MAKE_DIRECTORY "${ostrel_package_build}")

# Strips an installed binary when the install asks for it (--strip, or the
# package build), with the options Debian's own packaging uses.
function(ostrel_strip_on_install path)
    if(NOT IS_ABSOLUTE "${path}")
        set(path "\${CMAKE_INSTALL_PREFIX}/${path}")
    endif()
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                    --strip-unneeded \"\$ENV{DESTDIR}${path}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endif()")
endfunction()

# Programs: no space in a command name.
install(PROGRAMS "$<TARGET_FILE:OstrelCompressor_Standalone>"
        DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME ostrel-compressor)
ostrel_strip_on_install("${CMAKE_INSTALL_BINDIR}/ostrel-compressor")
install(PROGRAMS "$<TARGET_FILE:ostrel-render>" DESTINATION "${CMAKE_INSTALL_BINDIR}")
ostrel_strip_on_install("${CMAKE_INSTALL_BINDIR}/ostrel-render")

# Plug-in bundles, named like the commands. Hosts know the LV2 by its URI and
# the VST3 by its class ID, not by folder; a VST3 bundle's binary must carry
# the bundle's own name.
set(ostrel_lv2_bundle "${OSTREL_INSTALL_LV2DIR}/ostrel-compressor.lv2")
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:OstrelCompressor_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>/"
        DESTINATION "${ostrel_lv2_bundle}")
ostrel_strip_on_install("${ostrel_lv2_bundle}/$<TARGET_FILE_NAME:OstrelCompressor_LV2>")

set(ostrel_vst3_bundle "${OSTREL_INSTALL_VST3DIR}/ostrel-compressor.vst3")
set(ostrel_vst3_binary_dir "${ostrel_vst3_bundle}/Contents/${JUCE_TARGET_ARCHITECTURE}-linux")
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:OstrelCompressor_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>/"
        DESTINATION "${ostrel_vst3_bundle}" PATTERN "*.so" EXCLUDE)
install(FILES "$<TARGET_FILE:OstrelCompressor_VST3>" DESTINATION "${ostrel_vst3_binary_dir}" RENAME ostrel-compressor.so)
ostrel_strip_on_install("${ostrel_vst3_binary_dir}/ostrel-compressor.so")

# Desktop menu entry, icons (drawn by tools/artwork) and AppStream data.
install(FILES "${ostrel_package_sources}/${ostrel_app_id}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${ostrel_package_sources}/${ostrel_app_id}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
file(GLOB ostrel_icons CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/assets/icons/icon-*.png")
foreach(icon IN LISTS ostrel_icons)
    string(REGEX REPLACE ".*icon-([0-9]+)\\.png$" "\\1" size "${icon}")
    install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME "${ostrel_app_id}.png")
endforeach()

# Man pages: the renderer's from its own --help, the app's written by hand.
# Compressed as Debian wants them; every man reader takes them so.
find_program(OSTREL_HELP2MAN help2man)
set(ostrel_man_pages "${ostrel_package_build}/ostrel-compressor.1.gz")
add_custom_command(OUTPUT "${ostrel_package_build}/ostrel-compressor.1.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${ostrel_package_sources}/ostrel-compressor.1" ostrel-compressor.1
    COMMAND gzip -9n -f ostrel-compressor.1
    DEPENDS "${ostrel_package_sources}/ostrel-compressor.1"
    WORKING_DIRECTORY "${ostrel_package_build}" VERBATIM)
if(OSTREL_HELP2MAN)
    list(APPEND ostrel_man_pages "${ostrel_package_build}/ostrel-render.1.gz")
    add_custom_command(OUTPUT "${ostrel_package_build}/ostrel-render.1.gz"
        COMMAND "${OSTREL_HELP2MAN}" --no-info --section=1 --version-string=${PROJECT_VERSION}
                "--name=run audio files through Ostrel Compressor"
                "--include=${ostrel_package_sources}/ostrel-render.h2m"
                --output=ostrel-render.1 "$<TARGET_FILE:ostrel-render>"
        COMMAND gzip -9n -f ostrel-render.1
        DEPENDS ostrel-render "${ostrel_package_sources}/ostrel-render.h2m"
        WORKING_DIRECTORY "${ostrel_package_build}" VERBATIM)
else()
    message(WARNING "help2man not found (tools/setup.sh installs it): ostrel-render's man page is not built")
endif()
install(FILES ${ostrel_man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# Documentation: the README, and the licence as a Debian copyright file.
file(READ "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE" licence)
string(STRIP "${licence}" licence)
# A licence paragraph: every line indented one space, blank lines as " .".
# Twice, as the matches of two blank lines in a row overlap.
string(REPLACE "\n" "\n " licence " ${licence}")
string(REGEX REPLACE "\n +\n" "\n .\n" licence "${licence}")
string(REGEX REPLACE "\n +\n" "\n .\n" licence "${licence}")
set(OSTREL_LICENCE_TEXT "${licence}")
configure_file("${ostrel_package_sources}/copyright.in" "${ostrel_package_build}/copyright" @ONLY)
configure_file("${ostrel_package_sources}/changelog.in" "${ostrel_package_build}/changelog" @ONLY)
add_custom_command(OUTPUT "${ostrel_package_build}/changelog.gz"
    COMMAND gzip -9n -f -k changelog
    DEPENDS "${ostrel_package_build}/changelog"
    WORKING_DIRECTORY "${ostrel_package_build}" VERBATIM)
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/README.md" "${ostrel_package_build}/copyright"
              "${ostrel_package_build}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

add_custom_target(ostrel_install_files ALL DEPENDS ${ostrel_man_pages} "${ostrel_package_build}/changelog.gz")

include(packaging/DebianPackage.cmake)
