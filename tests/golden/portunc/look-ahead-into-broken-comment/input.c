int a;
value
  
/* never closed
