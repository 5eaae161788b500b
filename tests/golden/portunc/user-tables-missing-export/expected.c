/* Holds one line of plain text rather than C code. */
an earlier output, kept
