# Finds JUCE 8 in the private prefix that tools/setup.sh builds from Debian's
# source package with the patch series in framework/patches applied; the
# prefix and the version are named by framework/juce-prefix.sh alone.
set(ostrel_framework_dir "${CMAKE_CURRENT_LIST_DIR}/../framework")
file(GLOB ostrel_juce_patches "${ostrel_framework_dir}/patches/*.patch")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ostrel_juce_patches})

function(ostrel_read_framework_prefix variable)
    execute_process(COMMAND bash "${ostrel_framework_dir}/juce-prefix.sh" ${ARGN}
                    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(${variable} "${value}" PARENT_SCOPE)
endfunction()

ostrel_read_framework_prefix(OSTREL_JUCE_VERSION --version)
# Not cached: a changed patch set must switch to its own prefix on the next configure.
if(NOT OSTREL_JUCE_PREFIX)
    ostrel_read_framework_prefix(OSTREL_JUCE_PREFIX)
endif()

if(NOT EXISTS "${OSTREL_JUCE_PREFIX}/.complete")
    message(FATAL_ERROR "No JUCE ${OSTREL_JUCE_VERSION} built with the current patch set in "
                        "${OSTREL_JUCE_PREFIX}: run tools/setup.sh")
endif()
unset(JUCE_DIR CACHE)
find_package(JUCE ${OSTREL_JUCE_VERSION} CONFIG REQUIRED PATHS "${OSTREL_JUCE_PREFIX}" NO_DEFAULT_PATH)
message(STATUS "JUCE ${JUCE_VERSION} from ${JUCE_DIR}")

# Debian's repack of the framework drops its bundled codecs and image
# libraries; link the system ones wherever juce_audio_formats or juce_graphics
# end up in a target. The image libraries alone serve a target whose audio
# formats unit is built without the FLAC and Ogg Vorbis codecs (the plug-ins).
find_package(PkgConfig REQUIRED)
pkg_check_modules(OSTREL_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
pkg_check_modules(OSTREL_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    libpng libjpeg zlib flac vorbis vorbisenc vorbisfile ogg)
