/* Text, not a C declaration, that calls itself earlier output. */
an earlier output, kept
