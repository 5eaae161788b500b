/* Declares, without defining it, the variable that flags.c returns. */
extern int from_inc;
