/* A lone int declaration, valid on UNIX and Win32 alike. */
int x;
