/* A single declaration; nothing in it depends on WIN32. */
int x;
