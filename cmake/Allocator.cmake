# The heap allocator of our programs (the window, the command-line tool, the tests and the
# benchmarks): TCMalloc (Debian's libtcmalloc-minimal4) when it is installed. A document run
# allocates and frees page buffers, decoded images and font files by the hundred a page on
# several threads; measured on the pdfTeX manuals (bench_page_cost) it cuts a page's median
# by a fifth to a third (lm-info 46 -> 28 ms, its worst page 96 -> 48 ms; btxdoc 9.0 -> 7.0)
# and the page faults to a third, while a 1,000-page run stays flat (bench_document_memory:
# peak RSS 69 MiB against 64 MiB at 100 pages). glibc's own tunables (arenas, trim and
# mmap thresholds) gained a few per cent at most.
# The system allocator is used under the sanitizers (which bring their own) and when
# PDFT_ALLOCATOR is "system".
set(PDFT_ALLOCATOR "tcmalloc" CACHE STRING "Heap allocator of the programs: tcmalloc or system")
set(PDFT_ALLOCATOR_LIBRARY "")
if(PDFT_ALLOCATOR STREQUAL "tcmalloc" AND NOT PDFT_SANITIZE)
  # The run-time package carries only the versioned file; the link takes it by that name.
  find_library(PDFT_TCMALLOC_LIBRARY NAMES tcmalloc_minimal libtcmalloc_minimal.so.4)
  if(PDFT_TCMALLOC_LIBRARY)
    set(PDFT_ALLOCATOR_LIBRARY ${PDFT_TCMALLOC_LIBRARY})
  else()
    message(STATUS "TCMalloc not found (libtcmalloc-minimal4): the programs use the system allocator")
  endif()
endif()

# ATarget (an executable) takes its malloc, free, new and delete from the chosen allocator.
# Linked into the executable itself, it comes before the C library in the symbol search,
# from the process's first allocation on.
function(pdft_use_allocator ATarget)
  if(PDFT_ALLOCATOR_LIBRARY)
    target_link_libraries(${ATarget} PRIVATE -Wl,--push-state,--no-as-needed ${PDFT_ALLOCATOR_LIBRARY} -Wl,--pop-state)
  endif()
endfunction()
