/* A single int, declared without any surrounding directive. */
int x;
