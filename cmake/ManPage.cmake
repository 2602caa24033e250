# Writes the gzipped French manual page of previsions-cli (cmake -P).
# In: HELP2MAN, LOCALEDEF, PROGRAM, INCLUDE, EPOCH, LOCALES (a folder for the
# compiled locale), OUTPUT (…/previsions-cli.1.gz).
if(NOT EXISTS ${LOCALES}/fr_FR.UTF-8/LC_CTYPE)
    file(MAKE_DIRECTORY ${LOCALES})
    execute_process(COMMAND ${LOCALEDEF} -i fr_FR -f UTF-8 ${LOCALES}/fr_FR.UTF-8
        RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
    # localedef answers 1 for mere warnings; what matters is the locale made.
    if(NOT EXISTS ${LOCALES}/fr_FR.UTF-8/LC_CTYPE)
        message(FATAL_ERROR "localedef could not make the French locale (package locales): ${errors}")
    endif()
endif()

string(REGEX REPLACE "\\.gz$" "" page ${OUTPUT})
set(ENV{LOCPATH} ${LOCALES})
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
execute_process(
    COMMAND ${HELP2MAN} --locale=fr_FR.UTF-8 --no-info --section=1
        --include=${INCLUDE} --output=${page}.tmp ${PROGRAM}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
file(READ ${page}.tmp text)
# help2man falls back to English headings when the locale does not load.
if(NOT text MATCHES "\n\\.SH NOM\n")
    message(FATAL_ERROR "help2man wrote English headings: the French locale did not load")
endif()
file(RENAME ${page}.tmp ${page})
# -n: no name or time stamp inside, so the same page gives the same bytes.
execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
endif()
