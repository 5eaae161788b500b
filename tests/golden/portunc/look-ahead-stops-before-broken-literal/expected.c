/* A bare name, a blank line, then an assignment to next. */
value
  
next = 1;
