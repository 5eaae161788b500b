/* Returns the constant 42, whatever the program's state. */
int answer(void) { return 42; }
