# Renders the manual page as plain text with CR LF line ends, for the Win32 package.
# cmake -DMANUAL=skavn.1 -DOUTPUT=skavn.txt -P render_manual.cmake
find_program(MANDOC mandoc REQUIRED)
find_program(COL col REQUIRED)
execute_process(COMMAND ${MANDOC} -T ascii ${MANUAL} COMMAND ${COL} -bx
                OUTPUT_VARIABLE text RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot render ${MANUAL}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
