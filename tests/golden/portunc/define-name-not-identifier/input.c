/* A bare identifier, without a type or a semicolon. */
x
