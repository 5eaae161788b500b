/* One plain int, needing no header and no platform guard. */
int x;
