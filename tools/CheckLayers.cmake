# Fails when a source folder includes a header of a folder it may not use. The allowed
# uses below are the layers of src/, and they have no cycle: the archive and the toolkit
# layer use nothing of the program, the prints only those two, the spreadsheet files
# (`sheets`, read by the import in card and written by the export) only the archive;
# `window` (the base of every window and the Program port they call) sits on the toolkit
# layer; then help, lists, card and export each use only the folders before them (card and
# export the sheets too), and app (the access and start windows) only help. A window of one folder reaches a window of a later one through the Program
# port, never by its header. Only `root` (the Application that implements the port and owns
# the screens) and the front ends (qt, cli) use everything. src/CMakeLists.txt links the
# same order, so a use that closes a cycle fails the link too. A new use goes here on
# purpose, or not at all.
#
#   cmake -DSOURCE_DIR=<repo>/src -P CheckLayers.cmake
set(allowed_archive "")
set(allowed_ui "")
set(allowed_print archive ui)
set(allowed_sheets archive)
set(allowed_window archive ui)
set(allowed_help archive ui window)
set(allowed_lists archive ui print window help)
set(allowed_card archive ui print sheets window help lists)
set(allowed_export archive ui print sheets window help lists)
set(allowed_app archive ui window help)
set(allowed_root archive ui print sheets window help lists card export app)

set(failures "")
foreach(folder archive ui print sheets window help lists card export app root)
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
