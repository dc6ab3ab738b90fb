# Runs the headless battle runner's default battle in the data folder and fails unless it prints
# exactly the recorded lines. Arguments: PROGRAM, DATA, RECORDED, PLAYED (where the lines go).
execute_process(
    COMMAND ${PROGRAM}
    WORKING_DIRECTORY ${DATA}
    OUTPUT_VARIABLE lines
    ERROR_QUIET
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "battlesim ended with ${result}")
endif()
file(READ ${RECORDED} recorded)
if(NOT lines STREQUAL recorded)
    file(WRITE ${PLAYED}.differs "${lines}")
    message(FATAL_ERROR "The default battle of this build differs from ${RECORDED}; "
                        "its lines are in ${PLAYED}.differs")
endif()
file(WRITE ${PLAYED} "${lines}")
