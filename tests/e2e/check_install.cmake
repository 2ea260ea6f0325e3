# Installs the build into a scratch prefix and checks that the player gets the program, the
# manual page and the instructions.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
# The manual pages are compressed, as Debian keeps them and man reads them.
foreach(file bin/zelmo bin/zelmo-hall libexec/zelmo/zelmo-send ${MANDIR}/man6/zelmo.6.gz
    ${MANDIR}/man6/zelmo-hall.6.gz ${DATADIR}/zelmo/ZELMO.HLP)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# The installed game finds its sending program in ../libexec/zelmo: a send to a port where no
# hall listens is a hall that cannot be reached, not a sender that is missing.
file(WRITE "${PREFIX}/sent.cast" "not a recording\n")
execute_process(COMMAND "${PREFIX}/bin/zelmo" --hall http://127.0.0.1:1 --submit "${PREFIX}/sent.cast"
                OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT said MATCHES "cannot be reached; the recording is kept" OR said MATCHES "not installed")
  message(FATAL_ERROR "the installed game's send said: ${said}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
