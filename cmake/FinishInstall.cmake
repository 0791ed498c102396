# The last install rule: leaves what was installed the way Debian's own
# package tools leave it (dh_compress, dh_strip), whichever rule installed it:
# every manual page compressed with gzip -9n, and, in a stripped install (the
# package's), every program without the .comment and .note sections, which
# only name the tools that built it. Set by the rule that includes it:
# keldorscan_mandir and keldorscan_bindir (relative to the prefix) and
# keldorscan_strip (the strip program).
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

file(GLOB pages "${root}/${keldorscan_mandir}/man*/*")
foreach(page IN LISTS pages)
  if(page MATCHES "\\.gz$" OR IS_DIRECTORY "${page}")
    continue()
  endif()
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${page}")
  endif()
  message(STATUS "Compressed: ${page}.gz")
endforeach()

if(CMAKE_INSTALL_DO_STRIP)
  file(GLOB programs "${root}/${keldorscan_bindir}/*")
  foreach(program IN LISTS programs)
    file(READ "${program}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      continue()
    endif()
    execute_process(
      COMMAND "${keldorscan_strip}" --remove-section=.comment --remove-section=.note "${program}"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${keldorscan_strip} could not trim ${program}")
    endif()
  endforeach()
endif()
