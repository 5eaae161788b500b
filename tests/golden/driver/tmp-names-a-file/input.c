/* One int declaration, with no platform-dependent name in it. */
int x;
