# Installs the build into a scratch prefix and checks that the player gets the program, the
# manual page and the instructions.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
# The manual pages are compressed, as Debian keeps them and man reads them.
foreach(file bin/zelmo bin/zelmo-hall ${MANDIR}/man6/zelmo.6.gz ${MANDIR}/man6/zelmo-hall.6.gz
    ${DATADIR}/zelmo/ZELMO.HLP)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
