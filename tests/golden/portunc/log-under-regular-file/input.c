/* Declares one int and includes no header. */
int x;
