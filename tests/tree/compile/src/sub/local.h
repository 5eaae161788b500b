/* Declares local_value and initialises broken from in_header, for prog.c to include. */
extern int local_value;
int broken = in_header;
