/*
 * Conversion date: <DAY>
 * Original file  : input.c
 * 98/09/08  first port to Win32
 */
int a = WIN32;
