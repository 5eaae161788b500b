/* Defines one initialized global, with no call or header beside it. */
int answer = 42;
