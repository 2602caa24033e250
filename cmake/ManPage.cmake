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

# help2man reads the main --help alone; each command's own help, named in
# the main one's list of commands, becomes a part of a COMMANDES section,
# kept as it is laid out.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed")
endif()
set(commands)
if(help MATCHES "\nCommandes[^\n]*:\n(( [^\n]*\n)*)")
    string(REGEX MATCHALL "(^|\n)  [a-z][a-z-]*" names "${CMAKE_MATCH_1}")
    foreach(name IN LISTS names)
        string(STRIP "${name}" name)
        list(APPEND commands ${name})
    endforeach()
endif()
set(sections "")
if(commands)
    string(APPEND sections "[COMMANDES]\n")
    foreach(command IN LISTS commands)
        execute_process(COMMAND ${PROGRAM} ${command} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "${PROGRAM} ${command} --help failed")
        endif()
        # Escaped for roff: a backslash is \e, a minus \-, and a line that
        # starts with a dot or a quote is no request; nor is one that starts
        # with [ or / a heading or a pattern of help2man's include file.
        string(REPLACE "\\" "\\e" text "${text}")
        string(REPLACE "-" "\\-" text "${text}")
        string(REGEX REPLACE "(^|\n)([.'/[])" "\\1\\\\&\\2" text "${text}")
        string(APPEND sections ".SS \"previsions\\-cli ${command}\"\n.nf\n${text}.fi\n")
    endforeach()
endif()
file(WRITE ${page}.commands.h2m "${sections}")

set(ENV{LOCPATH} ${LOCALES})
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
execute_process(
    COMMAND ${HELP2MAN} --locale=fr_FR.UTF-8 --no-info --section=1
        --include=${INCLUDE} --include=${page}.commands.h2m --output=${page}.tmp ${PROGRAM}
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
