/* A call to unlink stands at file level between a declaration and a return, so this is text to
   convert and not a unit that compiles. */
int n;
x = unlink(p);
return n;
