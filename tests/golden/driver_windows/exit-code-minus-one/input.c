/* Consists of one int declaration without an initializer. */
int x;
