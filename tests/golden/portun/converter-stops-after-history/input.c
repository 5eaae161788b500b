int a = WIN32;
/* never closed
