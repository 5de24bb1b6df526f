# Writes the text of IN into OUT as a C++ raw string literal, for a source file to include.
file(READ ${IN} text)
file(WRITE ${OUT} "R\"embedded(${text})embedded\"\n")
