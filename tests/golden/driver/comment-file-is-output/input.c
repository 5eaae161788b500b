/* A minimal C source: one file-scope declaration, with no call or directive. */
int x;
