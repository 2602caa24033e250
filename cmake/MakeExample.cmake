# Makes the example archive from the shipped KNMI record (cmake -P, called by
# the build): CLI, ZIP and OUT are given with -D. The import says 1 when it
# leaves months out, which a record that begins mid-month always does: only
# a status above 1 is a failure here. Made in a folder beside OUT and renamed,
# so that an interrupted build never leaves half an archive.
# station.txt's import date is the build's SOURCE_DATE_EPOCH when it has
# one (a package build), else the day after the record's last, so that every
# build makes the same bytes.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
    set(epoch 1782432000) # 2026-06-26
endif()
file(REMOVE_RECURSE ${OUT}.en-cours)
execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch} ${CLI} import ${ZIP} --out ${OUT}.en-cours
    RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status MATCHES "^[01]$")
    message(FATAL_ERROR "the example archive could not be made from ${ZIP} (previsions-cli import: ${status})")
endif()
file(REMOVE_RECURSE ${OUT})
file(RENAME ${OUT}.en-cours ${OUT})
