/* A line of words, not C, that refers to earlier output. */
an earlier output, kept
