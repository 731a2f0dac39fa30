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
set(CPACK_PACKAGE_DESCRIPTION
    "Opens a PDF document, shows it page by page and writes a second PDF in which every page keeps the layout of its source page but carries the translation: figures, tables and formulas are copied and each text block is rewritten in the target language at the largest size that fits. It also translates selections, recognises scanned pages (OCR), summarises pages with a language model and converts documents. Engines: Google web translation, DeepL, OpenAI, Gemini, Claude, DeepSeek, Ollama and OpenAI-compatible endpoints. Includes the command-line tool pdf-translator-cli.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/lib/pdf-translator)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-noto-cjk | fonts-nanum, tesseract-ocr-eng, tesseract-ocr-kor, fontconfig")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-writer-nogui, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# Stripped binaries and fast compression keep building the package to seconds.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
