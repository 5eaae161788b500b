/* nothing here needs converting */
int answer = 42;
