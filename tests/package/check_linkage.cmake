# The game carries no HTTP, TLS or database library: ldd of the program (every library it loads,
# those of its libraries included) names none of them, nor, where the program carries its own
# C++ runtime, the shared one nor the maths library (its few functions are the game's own). The
# sending program that the game runs for a hall carries https.
#   cmake -DPROGRAM=zelmo -DSENDER=zelmo-send -DOWN_RUNTIME=ON|OFF -P check_linkage.cmake
function(loaded program out)
  execute_process(COMMAND ldd "${program}" OUTPUT_VARIABLE text ERROR_VARIABLE text
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ldd ${program} failed: ${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

loaded("${PROGRAM}" game)
set(unwanted libssl libcrypto libcpp-httplib libmicrohttpd libpq libsqlite3 libbrotli libz.so)
if(OWN_RUNTIME)
  list(APPEND unwanted libstdc++ libgcc_s libm.so)
endif()
foreach(name IN LISTS unwanted)
  string(FIND "${game}" "${name}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} loads ${name}:\n${game}")
  endif()
endforeach()
foreach(name libc.so libncursesw)
  string(FIND "${game}" "${name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "ldd names no ${name} for ${PROGRAM}: is it the game?\n${game}")
  endif()
endforeach()

loaded("${SENDER}" sender)
foreach(name libcpp-httplib libssl libcrypto)
  string(FIND "${sender}" "${name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SENDER} does not load ${name}, which https needs:\n${sender}")
  endif()
endforeach()
message(STATUS "${PROGRAM} loads no HTTP, TLS or database library; ${SENDER} carries https")
