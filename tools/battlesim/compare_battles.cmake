# Runs the headless battle runner's bundled battles in the data folder and fails unless each
# prints exactly its recorded lines. Arguments: PROGRAM, DATA, SCRIPTS and RECORDED (lists of the
# same length: a script of the data folder and the file of its recorded lines), PLAYED (where the
# lines of this build go, one file per battle with the recorded file's name).
list(LENGTH SCRIPTS count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    list(GET SCRIPTS ${i} script)
    list(GET RECORDED ${i} recorded)
    get_filename_component(name ${recorded} NAME)
    execute_process(
        COMMAND ${PROGRAM} ${script}
        WORKING_DIRECTORY ${DATA}
        OUTPUT_VARIABLE lines
        ERROR_QUIET
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "battlesim ${script} ended with ${result}")
    endif()
    file(READ ${recorded} expected)
    if(NOT lines STREQUAL expected)
        file(WRITE ${PLAYED}/${name}.differs "${lines}")
        message(FATAL_ERROR "The battle ${script} of this build differs from ${recorded}; "
                            "its lines are in ${PLAYED}/${name}.differs")
    endif()
    file(WRITE ${PLAYED}/${name} "${lines}")
endforeach()
