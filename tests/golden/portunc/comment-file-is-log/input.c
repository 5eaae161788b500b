/* A lone int with no include, call or macro around it. */
int x;
