# Run by `cmake --install`: writes the desktop entry into share/applications with the installed
# program's full path in its Exec and TryExec keys.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE prefix)
set(program "${prefix}/bin/ferrolin")

# TryExec is a string: a backslash is written doubled.
string(REPLACE "\\" "\\\\" FERROLIN_TRY_EXEC "${program}")
# Exec is a command line: a path with a blank or a reserved character is quoted, with '"', '`',
# '$' and '\' escaped inside the quotes, and the string's own escaping (a doubled backslash) over
# that; a '%' is always doubled, as it would start a field code.
set(FERROLIN_EXEC "${program}")
string(REPLACE "%" "%%" FERROLIN_EXEC "${FERROLIN_EXEC}")
if(FERROLIN_EXEC MATCHES "[^A-Za-z0-9/._+%-]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" FERROLIN_EXEC "${FERROLIN_EXEC}")
  string(REPLACE "\\" "\\\\" FERROLIN_EXEC "${FERROLIN_EXEC}")
  set(FERROLIN_EXEC "\"${FERROLIN_EXEC}\"")
endif()

set(entry "$ENV{DESTDIR}${prefix}/share/applications/${FERROLIN_APP_ID}.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${FERROLIN_DESKTOP_ENTRY_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
