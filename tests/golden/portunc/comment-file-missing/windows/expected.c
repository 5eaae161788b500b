/* Holds one line of words, not C, that mentions earlier output. */
an earlier output, kept
