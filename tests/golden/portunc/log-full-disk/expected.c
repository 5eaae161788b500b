/* One int declaration, which has no WIN32 alternative. */
int x;
