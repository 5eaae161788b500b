/* Just one declaration, with no preprocessor line around it. */
int x;
