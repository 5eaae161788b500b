/* A single bare name, forming no complete C statement. */
x
