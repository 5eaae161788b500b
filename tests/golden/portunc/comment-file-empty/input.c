/* Three separate int declarations, none using a platform-specific type. */
int x;
int y;
int z;
