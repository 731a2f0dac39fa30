# The Debian package (scripts/package.sh): what `cmake --install` puts under /usr, with the
# run-time dependencies: the linked libraries found by dpkg-shlibdeps, the Qt platform
# plugins, the fonts for translated pages and the OCR language data; LibreOffice (Word to
# PDF) is recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pdf-translator)
set(CPACK_PACKAGE_VERSION ${PDFT_VERSION_TEXT})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "The PDF translator developers <maintainers@pdf-translator.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop PDF translator that keeps the layout of every page")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Opens a PDF document, shows it page by page and writes a second PDF in\n"
    "which every page keeps the layout of its source page but carries the\n"
    "translation: figures, tables and formulas are copied and each text block\n"
    "is rewritten in the target language at the largest size that fits. It\n"
    "also translates selections, recognises scanned pages (OCR), summarises\n"
    "pages with a language model and converts documents. Engines: Google web\n"
    "translation, DeepL, OpenAI, Gemini, Claude, DeepSeek, Ollama and OpenAI-\n"
    "compatible endpoints. Includes the command-line tool pdf-translator-cli.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/lib/pdf-translator)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-noto-cjk | fonts-nanum, tesseract-ocr-eng, tesseract-ocr-kor, fontconfig")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-writer-nogui, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# CPack's own maintainer scripts run ldconfig for any library under /usr/lib; the core in
# /usr/lib/pdf-translator is private, so the call is useless but harmless.
install(FILES ${PDFT_DATA_DIR}/debian/lintian-overrides DESTINATION share/lintian/overrides RENAME pdf-translator)
# Stripped binaries and fast compression keep building the package to seconds.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
