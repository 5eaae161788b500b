/* Contains one sentence fragment about earlier output and no C code. */
an earlier output, kept
