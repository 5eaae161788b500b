/* The smallest useful source: one complete declaration, ended by its semicolon. */
int x;
