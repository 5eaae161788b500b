int x; /* the input, which the log header would have emptied */
