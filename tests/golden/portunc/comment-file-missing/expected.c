/* One line of plain text, not C, describing itself as earlier output. */
an earlier output, kept
