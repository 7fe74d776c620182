# cmake -DBUILD=dir -DTARGET=t [-DEXPECT=regex] -P build_fails.cmake
# Builds TARGET in BUILD. With EXPECT: passes when that build fails and its
# output matches EXPECT, so that it failed for the reason the test is
# about. Without: passes when it builds.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${TARGET} -j 4
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REGEX MATCHALL "linkcheck: [^\n]*" said "${out}")
string(REPLACE ";" "\n" said "${said}")
if(NOT DEFINED EXPECT)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TARGET} did not build:\n${out}")
  endif()
  string(REGEX MATCHALL "${TARGET}: [^\n]*" said "${out}")
  string(REPLACE ";" "\n" said "${said}")
  message(STATUS "${TARGET} built:\n${said}")
  return()
endif()
if(rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} was built:\n${out}")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "${TARGET} did not build, but not for the reason expected (${EXPECT}):\n${out}")
endif()
message(STATUS "${TARGET} did not build:\n${said}")
