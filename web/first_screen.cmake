# Writes the page's index.html: the page as web/page/index.html has it, with the game's first
# screen in the place of @FIRST_SCREEN@, as web/first_screen.cpp prints it under node.
# cmake -DNODE=... -DPROGRAM=zelmo_first_screen.js -DPAGE=index.html -DOUTPUT=... -P first_screen.cmake
execute_process(COMMAND "${NODE}" "${PROGRAM}" OUTPUT_VARIABLE screen RESULT_VARIABLE status)
string(STRIP "${screen}" screen)
if(NOT status EQUAL 0 OR NOT screen MATCHES "^{.*}$")
  message(FATAL_ERROR "${PROGRAM} drew no first screen (${status}): ${screen}")
endif()
file(READ "${PAGE}" page)
string(FIND "${page}" "@FIRST_SCREEN@" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no place for the first screen (@FIRST_SCREEN@)")
endif()
string(REPLACE "@FIRST_SCREEN@" "${screen}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
