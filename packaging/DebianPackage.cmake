# `cpack -G DEB` in the build folder packs the install rules of
# packaging/Install.cmake into ostrel-compressor_<version>_<arch>.deb for /usr.
# Its Depends come from the binaries themselves, through dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrel-compressor)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Ostrel)
set(CPACK_PACKAGE_CONTACT "${OSTREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo compressor with saturation - app, LV2 and VST3 plug-ins")
# Wrapped by hand: the control file keeps these lines as they are.
set(CPACK_PACKAGE_DESCRIPTION "Ostrel Compressor is a stereo-linked soft-knee compressor with a
programme-dependent automatic release, an oversampled saturation stage, a
latency-aligned dry/wet mix for parallel compression, automatic make-up gain
and a click-free bypass.
.
This package holds the desktop application (JACK or ALSA), the LV2 and VST3
plug-ins, and the ostrel-render command-line tool that runs the compressor
over audio files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework opens some libraries itself at run time, out of
# dpkg-shlibdeps' sight: the X11 client libraries no window opens without,
# and those that add cursors, screen layouts and JACK.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libjack-jackd2-0 | libjack-0.125")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2, lv2-host")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
