# Fails when a source folder includes a header of a folder it may not use. The allowed
# uses below are the layers of src/: the archive and the toolkit layer use nothing of the
# program, the prints only those two, the windows' folders each other through the
# application that owns them (a debt: it keeps them one library), and only the front ends
# (qt, cli) use everything. A new use goes here on purpose, or not at all.
#
#   cmake -DSOURCE_DIR=<repo>/src -P CheckLayers.cmake
set(allowed_archive "")
set(allowed_ui "")
set(allowed_print archive ui)
set(allowed_help app ui)
set(allowed_app archive ui print card lists export help)
set(allowed_card archive ui print app lists export help)
set(allowed_lists archive ui print app card help)
set(allowed_export archive ui print app card lists help)

set(failures "")
foreach(folder archive ui print help app card lists export)
    file(GLOB files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(file ${files})
        file(STRINGS "${file}" includes REGEX "^#include \"[a-z]+/")
        foreach(line ${includes})
            string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" used "${line}")
            if(used STREQUAL folder)
                continue()
            endif()
            list(FIND allowed_${folder} "${used}" at)
            if(at EQUAL -1)
                file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
                list(APPEND failures "${name}: ${line} (${folder}/ may not use ${used}/)")
            endif()
        endforeach()
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "Includes across the layers:\n${text}")
endif()
message(STATUS "Every include keeps to its layer.")
