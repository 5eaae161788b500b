/* Holds one line of plain text rather than C code. */
the old output
