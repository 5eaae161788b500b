/* Declares an int, then calls mkdir with no arguments. */
int a;
mkdir();
