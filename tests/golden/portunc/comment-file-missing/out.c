/* Plain text in place of C code, calling itself earlier output. */
an earlier output, kept
