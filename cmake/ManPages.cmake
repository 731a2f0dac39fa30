# Writes the compressed manual pages and changelog into OUT: pdf-translator-cli.1.gz from the
# tool's own --man-page output (CLI), pdf-translator.1.gz and changelog.gz from DATA.
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CLI} --man-page OUTPUT_FILE ${OUT}/pdf-translator-cli.1 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pdf-translator-cli --man-page failed: ${rc}")
endif()
configure_file(${DATA}/man/pdf-translator.1 ${OUT}/pdf-translator.1 COPYONLY)
configure_file(${DATA}/debian/changelog ${OUT}/changelog COPYONLY)
foreach(name pdf-translator-cli.1 pdf-translator.1 changelog)
  # -n: no name or time stamp inside, so the same input gives the same bytes.
  execute_process(COMMAND gzip -9n -c ${OUT}/${name} OUTPUT_FILE ${OUT}/${name}.gz RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${name} failed: ${rc}")
  endif()
endforeach()
