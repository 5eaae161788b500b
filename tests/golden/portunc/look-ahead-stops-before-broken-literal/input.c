value
  
next = 1;
"open
