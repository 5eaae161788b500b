/* A single initialised definition, with no call, directive or comment text around it. */
int answer = 42;
