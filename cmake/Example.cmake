# The example archive: KNMI's Lelystad record (samples/lelystad, zipped as
# KNMI publishes it), imported at build time by the previsions-cli just
# built, so that its month files are always what this import writes. The
# build tree's copy is the one scripts/run opens (it is written to: the
# cache, the stated evenings); the installed copy is read-only and the
# archive window copies it into the user's folder before opening it.
set(PREVISIONS_EXAMPLE_ZIP ${PROJECT_SOURCE_DIR}/samples/lelystad/etmgeg_269.zip)
set(PREVISIONS_EXAMPLE_DIR ${PROJECT_BINARY_DIR}/exemple/Lelystad)
set(PREVISIONS_EXAMPLE_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/previsions/exemple-lelystad)
add_custom_command(OUTPUT ${PREVISIONS_EXAMPLE_DIR}/station.txt
    COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:previsions-cli> -DZIP=${PREVISIONS_EXAMPLE_ZIP}
            -DOUT=${PREVISIONS_EXAMPLE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/MakeExample.cmake
    DEPENDS previsions-cli ${PREVISIONS_EXAMPLE_ZIP} ${PROJECT_SOURCE_DIR}/cmake/MakeExample.cmake
    COMMENT "Making the example archive (Lelystad) from samples/lelystad"
    VERBATIM)
add_custom_target(previsions_example ALL DEPENDS ${PREVISIONS_EXAMPLE_DIR}/station.txt)
# The cache and the stated evenings the build tree's copy gains when it is
# opened are not part of the example.
install(DIRECTORY ${PREVISIONS_EXAMPLE_DIR}/ DESTINATION ${PREVISIONS_EXAMPLE_INSTALL_DIR}
    PATTERN .cache EXCLUDE PATTERN soirs.csv EXCLUDE)
