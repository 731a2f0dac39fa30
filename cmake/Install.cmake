# Installation: `cmake --install build --prefix P` gives
#   P/bin/pdf-translator, P/bin/pdf-translator-cli  (RUNPATH $ORIGIN/../lib/pdf-translator)
#   P/lib/pdf-translator/libpdftcore.so             (the shared core, private to the program)
#   P/share/applications, metainfo, icons/hicolor   (menu entry, software-centre data, icon)
#   P/share/man/man1, P/share/doc/pdf-translator    (manual pages, README, Debian copyright)
# The program recognises that layout and then keeps its settings in the XDG folders.
set(PDFT_VERSION_TEXT "1.7b")
set(PDFT_APP_ID "org.pdftranslator.PdfTranslator")
set(PDFT_DATA_DIR ${CMAKE_SOURCE_DIR}/data)
set(PDFT_GEN_DIR ${CMAKE_BINARY_DIR}/data)

install(TARGETS pdf-translator-cli RUNTIME DESTINATION bin)
if(TARGET pdf-translator)
  install(TARGETS pdf-translator RUNTIME DESTINATION bin)
endif()
install(TARGETS pdftcore LIBRARY DESTINATION lib/pdf-translator)
# The core needs no search path of its own.
set_target_properties(pdftcore PROPERTIES INSTALL_RPATH "")

install(FILES ${PDFT_DATA_DIR}/pdf-translator.desktop DESTINATION share/applications)
install(FILES ${PDFT_DATA_DIR}/${PDFT_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${PDFT_DATA_DIR}/icons/pdf-translator.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
  install(FILES ${PDFT_DATA_DIR}/icons/pdf-translator-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME pdf-translator.png)
endforeach()

# Manual pages, compressed as Debian wants them: the tool's is written by the tool itself
# from its registered commands, so every command is in it.
set(PDFT_MAN_PAGES ${PDFT_GEN_DIR}/pdf-translator-cli.1.gz ${PDFT_GEN_DIR}/pdf-translator.1.gz
                   ${PDFT_GEN_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${PDFT_MAN_PAGES}
  COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:pdf-translator-cli> -DDATA=${PDFT_DATA_DIR} -DOUT=${PDFT_GEN_DIR}
          -P ${CMAKE_SOURCE_DIR}/cmake/ManPages.cmake
  DEPENDS pdf-translator-cli ${CMAKE_SOURCE_DIR}/cmake/ManPages.cmake ${PDFT_DATA_DIR}/man/pdf-translator.1
          ${PDFT_DATA_DIR}/debian/changelog
  COMMENT "Writing the manual pages"
  VERBATIM)
add_custom_target(pdft-man-pages ALL DEPENDS ${PDFT_MAN_PAGES})
install(FILES ${PDFT_GEN_DIR}/pdf-translator-cli.1.gz ${PDFT_GEN_DIR}/pdf-translator.1.gz DESTINATION share/man/man1)

# Documentation, with the copyright file in Debian's machine-readable form.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE PDFT_LICENSE_RAW)
string(REGEX REPLACE "[ \t\r]+\n" "\n" PDFT_LICENSE_RAW "${PDFT_LICENSE_RAW}")
string(REGEX REPLACE "\n\n" "\n.\n" LICENSE_TEXT "${PDFT_LICENSE_RAW}")
string(REGEX REPLACE "\n\n" "\n.\n" LICENSE_TEXT "${LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " LICENSE_TEXT "${LICENSE_TEXT}")
string(STRIP "${LICENSE_TEXT}" LICENSE_TEXT)
set(LICENSE_TEXT " ${LICENSE_TEXT}")
configure_file(${PDFT_DATA_DIR}/debian/copyright.in ${PDFT_GEN_DIR}/copyright @ONLY)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${PDFT_GEN_DIR}/copyright ${PDFT_GEN_DIR}/changelog.gz
        DESTINATION share/doc/pdf-translator)
# The help file the tool menu opens ("도움말"), where an installed copy looks for it.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/pdf-translator RENAME readme.txt)
