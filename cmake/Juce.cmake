# Finds JUCE 8: a system-wide package if one exists, otherwise the private
# prefix that tools/setup.sh builds from Debian's source package.
set(OSTREL_JUCE_VERSION 8.0.6)
if(NOT DEFINED OSTREL_JUCE_PREFIX)
    if(DEFINED ENV{OSTREL_JUCE_PREFIX})
        set(OSTREL_JUCE_PREFIX "$ENV{OSTREL_JUCE_PREFIX}")
    elseif(DEFINED ENV{XDG_CACHE_HOME})
        set(OSTREL_JUCE_PREFIX "$ENV{XDG_CACHE_HOME}/ostrel/juce-${OSTREL_JUCE_VERSION}")
    else()
        set(OSTREL_JUCE_PREFIX "$ENV{HOME}/.cache/ostrel/juce-${OSTREL_JUCE_VERSION}")
    endif()
endif()

find_package(JUCE ${OSTREL_JUCE_VERSION} CONFIG QUIET)
if(NOT JUCE_FOUND)
    find_package(JUCE ${OSTREL_JUCE_VERSION} CONFIG REQUIRED PATHS "${OSTREL_JUCE_PREFIX}" NO_DEFAULT_PATH)
endif()
message(STATUS "JUCE ${JUCE_VERSION} from ${JUCE_DIR}")

# Debian's repack of the framework drops its bundled codecs and image
# libraries; link the system ones wherever juce_audio_formats or juce_graphics
# end up in a target. The image libraries alone serve a target whose audio
# formats unit is built without the FLAC and Ogg Vorbis codecs (the plug-ins).
find_package(PkgConfig REQUIRED)
pkg_check_modules(OSTREL_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
pkg_check_modules(OSTREL_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    libpng libjpeg zlib flac vorbis vorbisenc vorbisfile ogg)
