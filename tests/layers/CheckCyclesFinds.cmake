# The cycle check run on a small tree with known rings: it must fail and name exactly
# them. a/One reaches itself through b/Two's header and c/Three's source file; d/Pair
# includes d/Mate by a name relative to its own folder; f/Tail leads into a ring without
# being on one, and e/Leaf (included by its own source file and by others, and including
# a header that is not in the tree) is on none.
#
#   cmake -DCHECK=<repo>/tools/CheckIncludeCycles.cmake -DFIXTURE=<this folder>/cycles -P CheckCyclesFinds.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
    message(FATAL_ERROR "The check passed a tree with rings:\n${out}${err}")
endif()
string(REGEX MATCHALL "[a-z]/[A-Za-z]+( -> [a-z]/[A-Za-z]+)+" rings "${err}")
set(expected "a/One -> b/Two -> c/Three -> a/One" "d/Mate -> d/Pair -> d/Mate")
if(NOT rings STREQUAL expected)
    message(FATAL_ERROR "Rings told: ${rings}\nexpected:   ${expected}\nThe check said:\n${err}")
endif()
message(STATUS "The check names the two rings of the tree and nothing else.")
