# How the program is installed and packaged: an application bundle on macOS; on Linux the
# executable with its private app library, the desktop entry, the icons and the AppStream
# metadata, and a Debian package made by `cpack -G DEB`.
include(GNUInstallDirs)

set(TAMSOREL_APP_ID "com.tamsorel.Tamsorel")
set(TAMSOREL_HOST_DIR ${PROJECT_SOURCE_DIR}/host)

if(APPLE)
  # The bundle: the executable, the app library in Frameworks, the icon, and a code signature
  # that carries the sandbox entitlements under the hardened runtime.
  set(TAMSOREL_CODESIGN_IDENTITY "-" CACHE STRING "Code-signing identity for the bundle (- signs ad hoc)")
  configure_file(${TAMSOREL_HOST_DIR}/mac/Info.plist.in ${PROJECT_BINARY_DIR}/host/Info.plist @ONLY)
  set(icon ${PROJECT_SOURCE_DIR}/assets/brand/Tamsorel.icns)
  target_sources(tamsorel PRIVATE ${icon})
  set_source_files_properties(${icon} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
  set_target_properties(tamsorel PROPERTIES
    MACOSX_BUNDLE TRUE
    OUTPUT_NAME Tamsorel
    MACOSX_BUNDLE_INFO_PLIST ${PROJECT_BINARY_DIR}/host/Info.plist
    BUILD_RPATH "@executable_path/../Frameworks"
    INSTALL_RPATH "@executable_path/../Frameworks")
  set_target_properties(App PROPERTIES INSTALL_NAME_DIR "@rpath" BUILD_WITH_INSTALL_NAME_DIR ON)
  add_custom_command(TARGET tamsorel POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_BUNDLE_CONTENT_DIR:tamsorel>/Frameworks"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:App>" "$<TARGET_BUNDLE_CONTENT_DIR:tamsorel>/Frameworks/"
    COMMAND codesign --force --options runtime --timestamp=none --sign "${TAMSOREL_CODESIGN_IDENTITY}"
            "$<TARGET_BUNDLE_CONTENT_DIR:tamsorel>/Frameworks/$<TARGET_FILE_NAME:App>"
    COMMAND codesign --force --options runtime --timestamp=none --sign "${TAMSOREL_CODESIGN_IDENTITY}"
            --entitlements "${TAMSOREL_HOST_DIR}/mac/Tamsorel.entitlements" "$<TARGET_BUNDLE_DIR:tamsorel>"
    VERBATIM)
  install(TARGETS tamsorel BUNDLE DESTINATION .)
else()
  # The app library is the program's own, not a system library: it lives in a folder of its
  # own and the executable finds it there.
  set(private_libdir ${CMAKE_INSTALL_LIBDIR}/tamsorel)
  set_target_properties(tamsorel PROPERTIES INSTALL_RPATH "$ORIGIN/../${private_libdir}")
  install(TARGETS tamsorel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS App LIBRARY DESTINATION ${private_libdir} NAMELINK_SKIP)

  install(FILES ${TAMSOREL_HOST_DIR}/linux/${TAMSOREL_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${TAMSOREL_HOST_DIR}/linux/${TAMSOREL_APP_ID}.metainfo.xml
                 ${PROJECT_BINARY_DIR}/host/${TAMSOREL_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/host/${TAMSOREL_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/brand/hicolor/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${TAMSOREL_APP_ID}.png)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME tamsorel)
set(CPACK_PACKAGE_VENDOR Tamsorel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop console for the agents of a live-chat service")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tamsorel signs an agent in, keeps the conversations of the service's chat box in one inbox, "
  "answers visitors with text, files and pictures, and plays a short alert sound and shows a "
  "desktop notification for every new chat and visitor message.")
set(CPACK_PACKAGE_CONTACT "Tamsorel <packages@tamsorel.invalid>" CACHE STRING "Maintainer of the packages")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Libraries are found by dpkg-shlibdeps; what is loaded at run time by name is listed here:
# GStreamer's player, converters and decoders (wav, mp3) and the sound servers' own players
# and sinks, tried first by the alert sounds.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}/app")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "pipewire-bin | pulseaudio-utils, gstreamer1.0-pipewire | gstreamer1.0-pulseaudio, gnome-keyring | kwalletmanager")
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")
include(CPack)
